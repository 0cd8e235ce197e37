// One exchange between two parties at an agreeing size; exits 0 when both
// reach the same final value and the library linked is the version of the
// headers compiled against.
#include <iostream>
#include <optional>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/tessarilkex.hpp>
#include <tessarilkex/version.hpp>

int main() {
  using tessarilkex::TessarilKEx;
  std::cout << "tessarilkex " << tessarilkex::version() << " (headers " << TESSARILKEX_VERSION_MAJOR
            << '.' << TESSARILKEX_VERSION_MINOR << '.' << TESSARILKEX_VERSION_PATCH << ")\n";
  if (tessarilkex::version() != TESSARILKEX_VERSION_STRING) return 1;
  constexpr std::int64_t s = 256;
  constexpr std::int64_t p = 64;
  if (!tessarilkex::isAgreeingSize(s)) {
    std::cerr << "s = " << s << " is not an agreeing size\n";
    return 1;
  }
  auto alice = TessarilKEx::New(s, p);
  auto bob = TessarilKEx::New(s, p);
  bob.PeerD = alice.D();
  alice.PeerD = bob.D();
  alice.FA();
  bob.FA();
  const std::optional<mpz_class>& fa = alice.Final();
  std::cout << "ALICE " << fa->get_str(16) << "\nBOB   " << bob.Final()->get_str(16) << '\n';
  return fa == bob.Final() ? 0 : 1;
}
