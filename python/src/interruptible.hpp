// Running a long computation so that Ctrl-C stops it.
#pragma once

#include <Python.h>
#include <pybind11/pybind11.h>

#include <stop_token>
#include <type_traits>

namespace tessarilkex::python {

namespace interruption {

// While alive on the main thread, with the GIL released: SIGINT, besides
// what the handler in place does (Python's, which marks the signal for its
// next check), requests stop of `source` within kPoll, through a thread that
// watches for it. Elsewhere, or where no handler function is in place or no
// thread can be started, it does nothing. Not reentrant across threads: the
// main thread alone installs it, one call at a time.
class Watch {
 public:
  // watched: whether to watch at all (the caller is Python's main thread,
  // where Python's handlers run, and SIGINT's raises KeyboardInterrupt).
  Watch(std::stop_source source, bool watched);
  ~Watch();
  Watch(const Watch&) = delete;
  Watch& operator=(const Watch&) = delete;

 private:
  struct State;
  State* state_;
};

}  // namespace interruption

// compute(stop) run here with the GIL released, stop requested when SIGINT
// comes meanwhile on the main thread and Python's SIGINT handler is its own (the computation looks
// at it about every 100 ms: the library's calls say how often). Then, with the GIL back, Python's
// signal handlers run (PyErr_CheckSignals): when one raises (KeyboardInterrupt), that is thrown as
// error_already_set, whatever compute gave; otherwise compute's result or exception. The
// computation stays on the calling thread, whose memory the library's room checks see (a thread of
// its own would allocate from an arena of its own). compute must touch no Python object.
template <typename Compute>
auto interruptibly(Compute&& compute) {
  using Result = std::invoke_result_t<Compute&, std::stop_token>;
  std::stop_source stop;
  // Stopped only where Ctrl-C raises KeyboardInterrupt: on the main thread,
  // with Python's own SIGINT handler (another handler, which may not raise,
  // runs after the call instead).
  const pybind11::module_ signal = pybind11::module_::import("signal");
  const bool watched =
      pybind11::module_::import("threading")
              .attr("main_thread")()
              .attr("ident")
              .cast<unsigned long>() == PyThread_get_thread_ident() &&
      signal.attr("getsignal")(signal.attr("SIGINT")).is(signal.attr("default_int_handler"));
  const auto checkSignals = [] {
    if (PyErr_CheckSignals() != 0) throw pybind11::error_already_set();
  };
  try {
    Result result = [&] {
      pybind11::gil_scoped_release released;
      const interruption::Watch watch(stop, watched);
      return compute(stop.get_token());
    }();
    checkSignals();
    return result;
  } catch (const pybind11::error_already_set&) {
    throw;
  } catch (...) {
    // Stopped, or failed: a KeyboardInterrupt meanwhile comes first.
    checkSignals();
    throw;
  }
}

}  // namespace tessarilkex::python
