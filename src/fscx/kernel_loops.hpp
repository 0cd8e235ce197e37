// The loops each FSCX kernel is built in, and which of them this CPU runs.
// Internal to the library.
//
// One way of choosing: every kernel whose loop comes in several instruction
// sets compiles each in a function of its own (target attributes) and picks
// one per call with bestLoop(), which asks the CPU through
// __builtin_cpu_supports. Not target_clones, the other way GCC offers: its
// clones are picked by an ifunc resolver that the dynamic loader runs
// before the sanitizers' runtimes are up (ThreadSanitizer's crashes there),
// so sanitized builds had to drop the clones and never ran the vector
// loops; a clone is the same source built for another target, which cannot
// hold the AVX2 loop's hand-written form; and the resolver cannot be told
// to take a given loop, so tests could not run each loop on one machine.
// An explicit choice has none of these limits, and costs a load and a
// branch per call (__builtin_cpu_supports reads a word that libgcc fills
// once at start-up).
#pragma once

namespace tessarilkex::words {

// portable: generic vectors built for the build's own target (SSE2 on any
// x86-64, NEON on arm64). ssse3: the same source built for SSSE3, whose byte
// shuffle the bit reversal uses (x86-64 only). avx2: the hand-written AVX2
// forms (x86-64 only).
enum class Loop { portable, ssse3, avx2 };

// Whether this build and this CPU have the loop (portable always does).
// Cost: a load and a compare.
bool hasLoop(Loop loop);

// The fastest loop this CPU has for a kernel that has every loop.
Loop bestLoop();

}  // namespace tessarilkex::words
