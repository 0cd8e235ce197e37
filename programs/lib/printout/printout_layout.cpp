/*
 * Builds the refusal text for an s above the bound; the bound itself passes.
 */
#include "printout_layout.hpp"

namespace tessaril::printout {

std::optional<std::string> beyondSecretBound(std::int64_t s) {
  if (s <= kMaxSecretBits) return std::nullopt;
  return "exceeds the supported maximum of " + std::to_string(kMaxSecretBits) + " bits";
}

}  // namespace tessaril::printout
