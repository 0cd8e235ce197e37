// The options -s and -p of the programs that take an exchange's sizes
// (Tessaril, tessaril-analyze): their names, defaults and help texts, once.
#pragma once

#include "flags.hpp"

namespace tessaril::printout {

/// Defines -s (default 256) and -p (default 64) with their help texts on
/// flags; sCheck refuses the values of s the program cannot take.
/// Cost: two definitions. Reads no argument.
void defineSizeFlags(FlagSet& flags, FlagSet::Int64Check sCheck);

}  // namespace tessaril::printout
