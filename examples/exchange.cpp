// One exchange between two parties at an agreeing size; exits 0 when both
// reach the same final value.
#include <iostream>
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
  // The final value is the last line of the text form.
  const auto fa = [](const TessarilKEx& h) {
    const auto text = h.String();
    return text.substr(text.rfind('\n') + 1);
  };
  std::cout << "ALICE " << fa(alice) << "\nBOB   " << fa(bob) << '\n';
  return fa(alice) == fa(bob) ? 0 : 1;
}
