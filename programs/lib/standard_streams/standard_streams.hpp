// Descriptors 0, 1 and 2 held by something, before anything else opens one.
#pragma once

namespace tessaril::standard_streams {

// Opens /dev/null on each of descriptors 0, 1 and 2 that is closed (read-only
// for 0, write-only for 1 and 2), so that no socket, pipe or event queue the
// program opens later lands on one of them and receives its standard output
// or error. Call first thing in main, before any other descriptor is opened.
// Cost: three fcntl calls and an open for each closed one. Never fails: a
// descriptor that /dev/null cannot be opened on stays closed.
void openMissing();

}  // namespace tessaril::standard_streams
