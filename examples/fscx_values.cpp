// The primitive on its own, built with pkg-config:
//   g++ -std=c++20 fscx_values.cpp $(pkg-config --cflags --libs tessarilkex)
// Exits 0 when the values match the known ones at s = 8.
#include <iostream>
#include <tessarilkex/fscx.hpp>

int main() {
  const mpz_class once = tessarilkex::fscx(1, 0, 8);
  const mpz_class back = tessarilkex::fscxRevolve(1, 0, 4, 8);  // period 4 at s = 8
  std::cout << "fscx(1, 0) = 0x" << once.get_str(16) << ", after 4 passes 0x" << back.get_str(16)
            << '\n';
  return once == 0xc1 && back == 1 ? 0 : 1;
}
