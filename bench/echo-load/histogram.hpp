// Latency histogram with log-linear buckets: exact below 64 ns, then 64
// buckets per power of two, so any percentile is within 1/64 (1.6 %) of the
// true sample while recording costs one increment and the memory is fixed.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace echoload {

class Histogram {
 public:
  void record(std::uint64_t nanoseconds) {
    ++buckets_[bucketOf(nanoseconds)];
    ++count_;
    if (nanoseconds > max_) max_ = nanoseconds;
  }

  void merge(const Histogram& other);

  std::uint64_t count() const { return count_; }
  std::uint64_t max() const { return max_; }

  // The value below which the fraction q (0..1] of the samples lie, as the
  // middle of its bucket and never above the largest sample; 0 when empty.
  std::uint64_t percentile(double q) const;

 private:
  static constexpr unsigned subBits = 6;
  static constexpr unsigned sub = 1u << subBits;
  static constexpr unsigned bucketCount = sub + (64 - subBits) * sub;

  static unsigned bucketOf(std::uint64_t v) {
    if (v < sub) return static_cast<unsigned>(v);
    const unsigned exponent = static_cast<unsigned>(std::bit_width(v)) - 1;  // >= subBits
    const unsigned shift = exponent - subBits;
    return sub + shift * sub + static_cast<unsigned>((v >> shift) - sub);
  }

  std::array<std::uint64_t, bucketCount> buckets_{};
  std::uint64_t count_ = 0;
  std::uint64_t max_ = 0;
};

}  // namespace echoload
