/*
 * Puts the candidates through one test in order of preference; the test also rejects negative
 * numbers, so an unknown last or own falls through to the next.
 */
#include "start_cpu.hpp"

#include <algorithm>

namespace tessaril::server {

int startCpu(int last, int own, const std::vector<int>& cpus, const std::vector<int>& taken) {
  const auto free = [&taken](int cpu) {
    return cpu >= 0 && std::find(taken.begin(), taken.end(), cpu) == taken.end();
  };
  if (free(last)) return last;
  if (free(own)) return own;
  const auto first = std::find_if(cpus.begin(), cpus.end(), free);
  return first == cpus.end() ? -1 : *first;
}

}  // namespace tessaril::server
