/*
 * Adds histograms together and finds a percentile by summing buckets from the lowest up until the
 * wanted rank is reached.
 */
#include "histogram.hpp"

#include <cmath>

namespace echoload {

void Histogram::merge(const Histogram& other) {
  for (unsigned i = 0; i < bucketCount; ++i) buckets_[i] += other.buckets_[i];
  count_ += other.count_;
  if (other.max_ > max_) max_ = other.max_;
}

std::uint64_t Histogram::percentile(double q) const {
  if (count_ == 0) return 0;
  auto rank = static_cast<std::uint64_t>(std::ceil(q * static_cast<double>(count_)));
  if (rank < 1) rank = 1;
  if (rank > count_) rank = count_;
  std::uint64_t seen = 0;
  for (unsigned i = 0; i < bucketCount; ++i) {
    seen += buckets_[i];
    if (seen < rank) continue;
    if (i < sub) return i;
    const unsigned shift = (i - sub) / sub;
    // Undoes bucketOf: 200 was stored in bucket 164, which gives shift 1, low (64 + 36) << 1 = 200
    // and middle 201.
    const std::uint64_t low = (std::uint64_t{sub} + (i - sub) % sub) << shift;
    const std::uint64_t middle = low + ((std::uint64_t{1} << shift) >> 1);
    return middle < max_ ? middle : max_;
  }
  return max_;
}

}  // namespace echoload
