/*
 * Builds the complete line before pushing it, so the queue receives one entry.
 */
#include "notice.hpp"

#include <string>

namespace server {

void writeNotice(LineQueue& lines, const PeerAddress& peer) {
  std::string notice = "Client sent:";
  notice.append(addressText(peer)).append("\n");
  lines.push(notice);
}

}  // namespace server
