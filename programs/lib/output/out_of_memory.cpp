/*
 * Writes the report in two pieces, because joining them could itself need memory.
 */
#include "out_of_memory.hpp"

#include <cstdio>

namespace tessaril {

int reportOutOfMemory(std::string_view program) {
  std::fwrite(program.data(), 1, program.size(), stderr);
  std::fputs(": out of memory\n", stderr);
  return 1;
}

}  // namespace tessaril
