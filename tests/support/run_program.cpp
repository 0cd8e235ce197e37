#include "run_program.hpp"

#include <signal.h>
#include <sys/wait.h>

#include <stdexcept>

#include "child_process.hpp"

namespace testsupport {

ProgramResult runProgram(const std::string& path, const std::string& argv0,
                         const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  ProgramResult result;
  std::vector<std::string> argv{argv0};
  argv.insert(argv.end(), args.begin(), args.end());
  try {
    ChildProcess child(path, argv);
    auto status = child.wait(limit);
    if (!status) {
      result.timedOut = true;
      child.kill(SIGKILL);
      // SIGKILL cannot be caught: the child is gone as soon as the kernel gets to it.
      status = child.wait(std::chrono::seconds(10));
    }
    result.out = child.out();
    result.err = child.err();
    if (status && WIFEXITED(*status)) result.status = WEXITSTATUS(*status);
  } catch (const std::runtime_error&) {
    // Not started: no output, and the status says so.
  }
  return result;
}

}  // namespace testsupport
