// Running a long computation so that Ctrl-C stops it.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <chrono>
#include <future>
#include <stop_token>
#include <system_error>
#include <thread>
#include <type_traits>
#include <utility>

namespace tessarilkex::python {

// How often a waiting call looks for a signal: with the computation's own
// polling of its stop token (about every 100 ms), Ctrl-C raises
// KeyboardInterrupt well within a second.
inline constexpr std::chrono::milliseconds kSignalPoll{100};

// compute(stop) run on a thread of its own while this one, the GIL released,
// waits for it and takes the GIL back every kSignalPoll to run Python's
// signal handlers (PyErr_CheckSignals). When a handler raises
// (KeyboardInterrupt), stop is requested, the computation is waited for,
// and the handler's exception is thrown as error_already_set; otherwise
// compute's result or exception. compute must touch no Python object. Where
// no thread can be started, compute runs here, the GIL released, unstopped.
template <typename Compute>
auto interruptibly(Compute&& compute) {
  using Result = std::invoke_result_t<Compute&, std::stop_token>;
  std::stop_source stop;
  std::packaged_task<Result()> task([&] { return compute(stop.get_token()); });
  std::future<Result> done = task.get_future();
  std::thread worker;
  try {
    worker = std::thread(std::ref(task));
  } catch (const std::system_error&) {
    pybind11::gil_scoped_release released;
    task();
  }
  bool interrupted = false;
  if (worker.joinable()) {
    for (;;) {
      bool ready = false;
      {
        pybind11::gil_scoped_release released;
        ready = done.wait_for(kSignalPoll) == std::future_status::ready;
      }
      if (ready) break;
      if (PyErr_CheckSignals() != 0) {
        interrupted = true;
        stop.request_stop();
        break;
      }
    }
    pybind11::gil_scoped_release released;
    worker.join();
  }
  if (interrupted) throw pybind11::error_already_set();
  return done.get();
}

}  // namespace tessarilkex::python
