// The client's reply reader.
#pragma once

#include <cstddef>

namespace tessaril::client {

inline constexpr std::size_t kReplyBufferSize = 4096;

// Reads from `fd` through a kReplyBufferSize buffer until a line feed has
// arrived, the stream ends or a read fails. A line longer than the buffer is
// read to its end: the full buffer is set aside and reading goes on. Bytes
// behind the first line feed are left unexamined, and nothing more is read.
// Reports nothing; sets no time limit.
void readFirstLine(int fd);

}  // namespace tessaril::client
