/*
 * Takes memory and descriptor figures for a process from its entries under /proc, reading them
 * afresh on each call with no state kept between calls. The two memory readers scan text line by
 * line for resident sizes, one for the total and one summed by kind of mapping. The descriptor
 * reader lists a directory of links instead. An entry that cannot be opened yields an empty
 * result, not an exception.
 */
#include "process_stats.hpp"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>
#include <utility>

namespace reliability {

std::optional<std::size_t> residentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (!line.starts_with("VmRSS:")) continue;
    const std::size_t digits = line.find_first_of("0123456789");
    if (digits == std::string::npos) return std::nullopt;
    std::size_t kib = 0;
    std::from_chars(line.data() + digits, line.data() + line.size(), kib);
    return kib;
  }
  return std::nullopt;
}

std::vector<std::pair<std::string, std::size_t>> residentByMapping(pid_t pid) {
  std::map<std::string, std::size_t> kib;
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::string line;
  std::string kind;
  while (std::getline(smaps, line)) {
    // Belongs to the mapping whose header was read last, since `kind` carries over from it.
    if (line.starts_with("Rss:")) {
      const std::size_t digits = line.find_first_of("0123456789");
      std::size_t n = 0;
      if (digits != std::string::npos)
        std::from_chars(line.data() + digits, line.data() + line.size(), n);
      kib[kind] += n;
      continue;
    }
    // A mapping's header: "start-end perms offset dev inode [name]".
    const std::size_t dash = line.find('-');
    // Drops field lines such as "Size: 4 kB". A header like "7f00-7f20 r--p" passes, its first
    // dash (at 4) coming before its first space (at 9).
    if (dash == std::string::npos || dash == 0 || line.find(' ') < dash) continue;
    const std::size_t name = line.find_first_of("/[", line.find(' '));
    if (name == std::string::npos) {
      kind = "anonymous";
    } else if (line[name] == '/') {
      kind = "files";
    } else {
      kind = line.substr(name);
    }
  }
  std::vector<std::pair<std::string, std::size_t>> sorted(kib.begin(), kib.end());
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  return sorted;
}

std::vector<std::string> openDescriptors(pid_t pid) {
  namespace fs = std::filesystem;
  std::vector<std::pair<int, std::string>> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
    const std::string name = entry.path().filename();
    int fd = -1;
    std::from_chars(name.data(), name.data() + name.size(), fd);
    // A descriptor may close between the listing and this call; it is then kept with "?" as its
    // target.
    std::error_code linkError;
    const fs::path target = fs::read_symlink(entry.path(), linkError);
    found.emplace_back(fd, linkError ? std::string("?") : target.string());
  }
  // Sorted as numbers before formatting, since as text "10" would come before "9".
  std::sort(found.begin(), found.end());
  std::vector<std::string> targets;
  for (auto& [fd, target] : found) targets.push_back(std::to_string(fd) + " " + target);
  return targets;
}

}  // namespace reliability
