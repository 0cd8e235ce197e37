/*
 * Registers both sizes as 64-bit flags; the caller's check is attached to s alone.
 */
#include "size_flags.hpp"

#include <utility>

namespace tessaril::printout {

void defineSizeFlags(FlagSet& flags, FlagSet::Int64Check sCheck) {
  flags.defineInt64("s", 256, "Size in bits of secret (fa,fa2)", std::move(sCheck));
  flags.defineInt64("p", 64, "Size in bits of shared public portion (b,b2)");
}

}  // namespace tessaril::printout
