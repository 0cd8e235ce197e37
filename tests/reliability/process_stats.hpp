// What the kernel reports about another process of the same user.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace reliability {

// Resident set size in KiB (VmRSS); nothing when the process is gone.
std::optional<std::size_t> residentKiB(pid_t pid);

// Resident KiB by kind of mapping, from /proc/<pid>/smaps: "[heap]" (the
// main arena), "[stack]", "anonymous" (thread arenas, thread stacks, large
// allocations) and "files"; the largest first.
std::vector<std::pair<std::string, std::size_t>> residentByMapping(pid_t pid);

// The open descriptors of the process as "<fd> <target>" ("4 socket:[123]",
// "5 anon_inode:[eventpoll]", ...), in descriptor order; empty when it is gone.
std::vector<std::string> openDescriptors(pid_t pid);

}  // namespace reliability
