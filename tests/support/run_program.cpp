/*
 * Runs a program to its end through a ChildProcess: waits up to the limit, kills a run that
 * overstays, then copies what was written and the exit status into a ProgramResult. Input text
 * goes through a temporary file, which the child opens as its standard input. A std::runtime_error
 * on the way leaves the result at its defaults instead of reaching the caller.
 */
#include "run_program.hpp"

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <stdexcept>

#include "child_process.hpp"

namespace testsupport {

namespace {

// A file holding the text, removed when this goes away.
class InputFile {
 public:
  explicit InputFile(const std::string& text) {
    const char* dir = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkstemp overwrites the six X in place, so path_
    // then names the real file.
    path_ = std::string(dir && *dir ? dir : "/tmp") + "/program-input-XXXXXX";
    const int fd = ::mkstemp(path_.data());
    if (fd < 0) throw std::runtime_error("mkstemp failed");
    // write may take only part of the text, so each round resumes at `done`; empty text leaves an
    // empty file.
    for (std::size_t done = 0; done < text.size();) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      // A constructor that throws gets no destructor call, so the file is closed and removed here.
      if (n <= 0) {
        ::close(fd);
        ::unlink(path_.c_str());
        throw std::runtime_error("cannot write " + path_);
      }
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  ~InputFile() { ::unlink(path_.c_str()); }
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;

  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace

ProgramResult runProgram(const std::string& path, const std::string& argv0,
                         const std::vector<std::string>& args, std::chrono::milliseconds limit) {
  return runProgram(path, argv0, args, ProgramStreams{}, limit);
}

ProgramResult runProgram(const std::string& path, const std::string& argv0,
                         const std::vector<std::string>& args, const ProgramStreams& streams,
                         std::chrono::milliseconds limit) {
  ProgramResult result;
  std::vector<std::string> argv{argv0};
  argv.insert(argv.end(), args.begin(), args.end());
  try {
    std::optional<InputFile> input;
    ChildStreams childStreams;
    childStreams.output = streams.output;
    if (streams.input) childStreams.inputPath = input.emplace(*streams.input).path();
    ChildProcess child(path, argv, {}, childStreams);
    auto status = child.wait(limit);
    if (!status) {
      result.timedOut = true;
      child.kill(SIGKILL);
      // SIGKILL cannot be caught: the child is gone as soon as the kernel gets to it.
      status = child.wait(std::chrono::seconds(10));
    }
    result.out = child.out();
    result.err = child.err();
    // After a death by signal the status stays -1; output read before a timeout is still kept.
    if (status && WIFEXITED(*status)) result.status = WEXITSTATUS(*status);
  } catch (const std::runtime_error&) {
    // Not started: no output, and the status says so.
  }
  return result;
}

}  // namespace testsupport
