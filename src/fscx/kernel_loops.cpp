/*
 * Tells whether a loop can run on this build and CPU, and picks one.
 */
#include "fscx/kernel_loops.hpp"

namespace tessarilkex::words {

bool hasLoop(Loop loop) {
  switch (loop) {
    case Loop::portable:
      return true;
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    case Loop::ssse3:
      return __builtin_cpu_supports("ssse3") != 0;
    case Loop::avx2:
      return __builtin_cpu_supports("avx2") != 0;
#else
    case Loop::ssse3:
    case Loop::avx2:
      break;
#endif
  }
  return false;
}

Loop bestLoop() {
  // AVX2 is asked first: CPUs with it also have SSSE3, so the other order would never reach it.
  if (hasLoop(Loop::avx2)) return Loop::avx2;
  if (hasLoop(Loop::ssse3)) return Loop::ssse3;
  return Loop::portable;
}

}  // namespace tessarilkex::words
