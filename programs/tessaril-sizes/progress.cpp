/*
 * Draws a single status line on standard error, redrawing it in place and erasing it on request;
 * shown_ makes clear do nothing unless a line is up.
 */
#include "progress.hpp"

#include <unistd.h>

#include <cstdio>

namespace tessaril {

Progress::Progress(std::string program, std::int64_t limit)
    : program_(std::move(program)),
      limit_(limit),
      terminal_(::isatty(STDERR_FILENO) == 1),
      next_(Clock::now() + std::chrono::milliseconds(200)) {}

void Progress::update(std::int64_t reached) {
  if (!terminal_) return;
  const auto now = Clock::now();
  if (now < next_) return;
  next_ = now + std::chrono::milliseconds(200);
  // The carriage return overwrites the previous line, and the closing escape erases whatever a
  // longer one left.
  std::fprintf(stderr, "\r%s: s = %lld of %lld\033[K", program_.c_str(),
               static_cast<long long>(reached), static_cast<long long>(limit_));
  std::fflush(stderr);
  shown_ = true;
}

void Progress::clear() {
  if (!shown_) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  shown_ = false;
}

}  // namespace tessaril
