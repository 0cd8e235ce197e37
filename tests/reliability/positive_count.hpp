// Reading the drivers' count options and settings.
#pragma once

#include <charconv>
#include <cstddef>
#include <optional>
#include <string_view>

namespace reliability {

// `text` as a whole positive decimal count; nothing for anything else.
inline std::optional<std::size_t> positiveCount(std::string_view text) {
  std::size_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc{} || end != text.data() + text.size() || v == 0) return std::nullopt;
  return v;
}

}  // namespace reliability
