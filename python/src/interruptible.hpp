// Running a long computation so that Ctrl-C stops it.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <future>
#include <memory>
#include <stop_token>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace tessarilkex::python {

// How often a waiting call looks for a signal.
inline constexpr std::chrono::milliseconds kSignalPoll{100};

// compute(stop) run on a thread of its own while this one, the GIL released,
// waits for it and takes the GIL back every kSignalPoll to run Python's
// signal handlers (PyErr_CheckSignals). When a handler raises
// (KeyboardInterrupt), stop is requested and the handler's exception is
// thrown as error_already_set at once: the computation, which owns
// everything it reads (compute is moved to its thread), ends on its own at
// its next look at stop, however long its current step takes. Otherwise
// compute's result or exception. compute must touch no Python object. Where
// no thread can be started, compute runs here, the GIL released, unstopped.
template <typename Compute>
auto interruptibly(Compute compute) {
  using Result = std::invoke_result_t<Compute&, std::stop_token>;
  struct Shared {
    Compute compute;
    std::stop_source stop;
    std::packaged_task<Result()> task;
  };
  auto shared = std::make_shared<Shared>(Shared{std::move(compute), {}, {}});
  shared->task = std::packaged_task<Result()>(
      [state = shared.get()] { return state->compute(state->stop.get_token()); });
  std::future<Result> done = shared->task.get_future();
  std::thread worker;
  try {
    // The thread holds the shared state until it ends.
    worker = std::thread([shared] { shared->task(); });
  } catch (const std::system_error&) {
    pybind11::gil_scoped_release released;
    shared->task();
    return done.get();
  }
  for (;;) {
    bool ready = false;
    {
      pybind11::gil_scoped_release released;
      ready = done.wait_for(kSignalPoll) == std::future_status::ready;
    }
    if (ready) break;
    if (PyErr_CheckSignals() != 0) {
      shared->stop.request_stop();
      worker.detach();
      throw pybind11::error_already_set();
    }
  }
  {
    pybind11::gil_scoped_release released;
    worker.join();
  }
  return done.get();
}

}  // namespace tessarilkex::python
