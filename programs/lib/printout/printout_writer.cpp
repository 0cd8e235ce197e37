/*
 * Streams the parts of a printout, each ended by a line feed; writeSizes, writeCreated, then
 * writeAgreed for ALICE and for BOB give the lines in their order.
 */
#include "printout_writer.hpp"

#include "printout_layout.hpp"

namespace tessaril::printout {

void writeSizes(std::ostream& out, std::int64_t s, std::int64_t p) {
  out << "s=" << s << " p=" << p << '\n';
}

void writeCreated(std::ostream& out, const tessarilkex::TessarilKEx& alice,
                  const tessarilkex::TessarilKEx& bob) {
  out << kAliceLabel << '\n' << alice << '\n';
  out << kBobLabel << '\n' << bob << '\n';
}

void writeAgreed(std::ostream& out, const tessarilkex::TessarilKEx& party) {
  out << party << '\n';
}

}  // namespace tessaril::printout
