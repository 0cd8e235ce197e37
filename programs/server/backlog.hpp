// The length of the listener's queue of pending connections.
#pragma once

#include <string_view>

namespace tessaril::server {

inline constexpr int kMaxBacklog = 65535;
inline constexpr int kFallbackBacklog = 128;

// The backlog the kernel setting `text` asks for: its first field as a decimal
// number, capped at kMaxBacklog; kFallbackBacklog when the text holds no
// positive number. Never fails.
int backlogFromSetting(std::string_view text);

// backlogFromSetting of /proc/sys/net/core/somaxconn, kFallbackBacklog when it
// cannot be read. Reads the file once per call.
int systemBacklog();

}  // namespace tessaril::server
