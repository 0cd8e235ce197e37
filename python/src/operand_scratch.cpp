/*
 * Lends the thread's kept values to one owner at a time; an owner nested inside it gets values of
 * its own.
 */
#include "operand_scratch.hpp"

namespace tessarilkex::python {
namespace {

thread_local OperandScratch::Kept kept;

}  // namespace

OperandScratch::OperandScratch() : values_(nullptr), kept_(nullptr) {
  Kept& thread = kept;
  if (!thread.taken) {
    thread.taken = true;
    values_ = &thread.values;
    kept_ = &thread;
  } else {
    values_ = &own_.emplace();
  }
}

OperandScratch::~OperandScratch() {
  if (kept_ == nullptr) return;
  for (mpz_class& value : *values_) {
    if (static_cast<std::uint64_t>(value.get_mpz_t()->_mp_alloc) * GMP_NUMB_BITS > kKeptBits) {
      // Swapping with an empty value frees the storage; assigning 0 would keep it allocated.
      mpz_class().swap(value);
    }
  }
  kept_->taken = false;
}

}  // namespace tessarilkex::python
