/*
 * Builds the line in a local FixedText, then pushes it in one call.
 */
#include "notice.hpp"

namespace tessaril::server {

void writeNotice(LineQueue& lines, const PeerAddress& peer) noexcept {
  FixedText notice;
  notice.append("Client sent:");
  appendAddressText(notice, peer);
  lines.push(notice.endLine().view());
}

}  // namespace tessaril::server
