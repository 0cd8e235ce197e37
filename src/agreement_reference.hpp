// The agreement condition checked map by map: slow and obviously right. The
// fast decision in agreement.cpp is tested against it; nothing else calls it.
#pragma once

#include <cstdint>

namespace tessarilkex::reference {

// fscxRevolve(x, y, s) is L^s·x ^ (L^1 ^ ... ^ L^s)·y, so the parties agree
// for every draw when it gives back every unit vector as the first operand
// and sends every unit vector to 0 as the second. s <= 1: true, every value
// being 0. Cost: 2s calls of fscxRevolve with s passes.
bool isAgreeingSize(std::int64_t s);

// L^s is the identity: fscxRevolve(e, 0, s, s) gives back every unit vector
// e. s <= 1: true. Cost: s calls of fscxRevolve with s passes.
bool revolvesToIdentity(std::int64_t s);

}  // namespace tessarilkex::reference
