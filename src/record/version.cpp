#include <tessarilkex/version.hpp>

namespace tessarilkex {

std::string_view version() noexcept {
  return TESSARILKEX_VERSION_STRING;
}

}  // namespace tessarilkex
