#include "operand_scratch.hpp"

#include <sys/resource.h>
#include <unistd.h>

namespace tessarilkex::python {
namespace {

thread_local OperandScratch::Kept kept;

// A sixteenth of the address space the process may have: of RLIMIT_AS when
// it is set, of the machine's memory otherwise.
std::uint64_t keptBoundBytes() {
  rlimit limit{};
  if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
    return static_cast<std::uint64_t>(limit.rlim_cur) / 16;
  }
  const long pages = sysconf(_SC_PHYS_PAGES);
  const long pageSize = sysconf(_SC_PAGESIZE);
  if (pages <= 0 || pageSize <= 0) return std::uint64_t{1} << 28;
  return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize) / 16;
}

std::uint64_t heldBits(const mpz_class& value) {
  return static_cast<std::uint64_t>(value.get_mpz_t()->_mp_alloc) * GMP_NUMB_BITS;
}

std::uint64_t usedBits(const mpz_class& value) {
  return static_cast<std::uint64_t>(mpz_size(value.get_mpz_t())) * GMP_NUMB_BITS;
}

}  // namespace

OperandScratch::OperandScratch() : values_(nullptr), kept_(nullptr) {
  Kept& thread = kept;
  if (!thread.taken) {
    thread.taken = true;
    values_ = &thread.values;
    kept_ = &thread;
    for (std::size_t i = 0; i < kCount; ++i) heldBefore_[i] = heldBits(thread.values[i]);
  } else {
    values_ = &own_.emplace();
  }
}

OperandScratch::~OperandScratch() {
  if (kept_ == nullptr) return;
  // The bound (two system calls) is looked at only for a value that grew in
  // this call: one kept from an earlier call was within it then.
  std::optional<std::uint64_t> bound;
  for (std::size_t i = 0; i < kCount; ++i) {
    mpz_class& value = (*values_)[i];
    const std::uint64_t held = heldBits(value);
    if (held <= kAlwaysKeptBits) continue;
    if (held > 2 * usedBits(value)) {
      mpz_class().swap(value);
      continue;
    }
    if (held > heldBefore_[i]) {
      if (!bound) bound = keptBoundBytes() * 8;
      if (held > *bound) mpz_class().swap(value);
    }
  }
  kept_->taken = false;
}

void OperandScratch::releaseKept() {
  Kept& thread = kept;
  if (thread.taken) return;
  for (mpz_class& value : thread.values) mpz_class().swap(value);
}

}  // namespace tessarilkex::python
