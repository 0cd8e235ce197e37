// Standard output that remembers why a write failed.
//
// A program's printout is its result: when standard output is full
// (>/dev/full), closed (>&-) or otherwise refuses bytes, the program must say
// so and fail rather than end with status 0 having written nothing.
// CheckedStdout is an std::ostream on descriptor 1 that keeps the first
// write error; finish() flushes and turns that error into one line on
// standard error and exit status 1.
#pragma once

#include <array>
#include <ostream>
#include <streambuf>
#include <string_view>

namespace tessaril {

class CheckedStdout {
 public:
  CheckedStdout();
  CheckedStdout(const CheckedStdout&) = delete;
  CheckedStdout& operator=(const CheckedStdout&) = delete;

  // Buffered; nothing reaches descriptor 1 before a flush (std::flush,
  // std::endl) or finish(). Once a write has failed, later output is dropped.
  std::ostream& stream() { return stream_; }

  // Flushes. Returns 0 when every byte was written; otherwise writes
  // "<program>: write error: <reason>" (the reason of the first failed write,
  // e.g. "No space left on device") to standard error and returns 1, the
  // program's exit status. Cost: one write call per 64 KiB still buffered.
  int finish(std::string_view program);

 private:
  class Buffer : public std::streambuf {
   public:
    Buffer();
    int error() const { return error_; }

   protected:
    int_type overflow(int_type c) override;
    int sync() override;
    std::streamsize xsputn(const char* data, std::streamsize count) override;

   private:
    // Writes the buffered bytes; false (and error_ set) when a write fails.
    bool drain();
    // Writes all of [data, data + count) to descriptor 1, retrying partial
    // writes and interruptions; on failure records errno once.
    bool writeAll(const char* data, std::size_t count);

    std::array<char, std::size_t{64} * 1024> buffer_;
    int error_ = 0;
  };

  Buffer buffer_;
  std::ostream stream_;
};

}  // namespace tessaril
