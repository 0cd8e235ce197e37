// One exchange between two parties at an agreeing size; exits 0 when both
// reach the same final value.
#include <iostream>
#include <optional>
#include <tessarilkex/agreement.hpp>
#include <tessarilkex/tessarilkex.hpp>

int main() {
  using tessarilkex::TessarilKEx;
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
