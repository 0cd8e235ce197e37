// The room checks before NTL's polynomials, M4RI's matrix and a basis ask
// the allocator that will serve them, so memory the heap holds free counts.
#include <gtest/gtest.h>
#include <malloc.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <new>
#include <string>

#include "room_for_values.hpp"
#include "sanitizer_build.hpp"

namespace tessarilkex {
namespace {

rlim_t mappedBytes() {
  std::ifstream statm("/proc/self/statm");
  rlim_t pages = 0;
  statm >> pages;
  return pages * static_cast<rlim_t>(sysconf(_SC_PAGESIZE));
}

// In a child: 64 MiB freed inside the heap (kept there by a block after it
// and no trimming), then an address-space limit 8 MiB above what is mapped.
// 48 MiB fit in what the heap holds; 200 MiB fit nowhere. Exit status 0 when
// the check passed, 1 when it refused.
int checkInChild(void (*check)()) {
  const pid_t child = fork();
  if (child == 0) {
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    void* volatile freed = std::malloc(64 << 20);
    void* volatile guard = std::malloc(64);
    if (freed == nullptr || guard == nullptr) _exit(3);
    std::free(freed);
    const rlim_t bytes = mappedBytes() + (rlim_t{8} << 20);
    const rlimit limit{bytes, bytes};
    if (setrlimit(RLIMIT_AS, &limit) != 0) _exit(3);
    try {
      check();
      _exit(0);
    } catch (const std::bad_alloc&) {
      _exit(1);
    }
  }
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(RoomCheck, CountsWhatTheHeapHoldsFreeAndRefusesWhatFitsNowhere) {
  if (tessaril::sanitizers::kShadowMemory)
    GTEST_SKIP() << "sanitizers reserve their shadow memory inside RLIMIT_AS";
  struct Case {
    const char* what;
    void (*check)();
    int status;
  };
  for (const Case& c : {
           Case{"48 MiB", [] { room::checkRoomForBytes(std::uint64_t{48} << 20); }, 0},
           Case{"a basis of 48 MiB",
                [] { room::requireRoomForBasis(4096, (std::uint64_t{48} << 20) / 600); }, 0},
           Case{"48 MiB of values", [] { room::checkRoomForValues(std::uint64_t{48} << 23, 1); },
                0},
           Case{"200 MiB", [] { room::checkRoomForBytes(std::uint64_t{200} << 20); }, 1},
           Case{"a basis of 200 MiB",
                [] { room::requireRoomForBasis(4096, (std::uint64_t{200} << 20) / 600); }, 1},
       })
    EXPECT_EQ(checkInChild(c.check), c.status) << c.what;
}

// Sizes whose bytes pass what any process can have are refused by the
// count alone.
TEST(RoomCheck, RefusesCountsPastTheAddressSpace) {
  EXPECT_THROW(room::checkRoomForBytes(std::uint64_t{1} << 48), std::bad_alloc);
  EXPECT_THROW(room::checkRoomForBytes(UINT64_MAX), std::bad_alloc);
  EXPECT_THROW(room::requireRoomForBasis(1 << 20, std::uint64_t{1} << 40), std::bad_alloc);
  EXPECT_THROW(room::requireRoomForBasis(64, UINT64_MAX), std::bad_alloc);
  EXPECT_NO_THROW(room::checkRoomForBytes(0));
}

}  // namespace
}  // namespace tessarilkex
