/// @file
/// @brief `TESSARILKEX_API` marks the calls libtessarilkex exports.
///
/// The library is built with hidden visibility, so whatever a public header
/// does not mark stays inside the shared library; a static library is
/// unaffected.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
/// Gives a declaration default visibility, so the shared library exports it.
#define TESSARILKEX_API __attribute__((visibility("default")))
#else
/// Gives a declaration default visibility, so the shared library exports it.
#define TESSARILKEX_API
#endif
