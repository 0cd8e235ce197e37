// Placeholder: the default exchange, no options yet.
#include <tessarilkex/tessarilkex.hpp>

#include <iostream>

int main() {
  using tessarilkex::TessarilKEx;
  std::cout << "s=256 p=64\n";
  auto alice = TessarilKEx::New(256, 64);
  auto bob = TessarilKEx::New(256, 64);
  std::cout << "ALICE:\n" << alice << "\nBOB:\n" << bob << '\n';
  bob.PeerD = alice.D();
  alice.PeerD = bob.D();
  alice.FA();
  std::cout << alice << '\n';
  bob.FA();
  std::cout << bob << '\n';
}
