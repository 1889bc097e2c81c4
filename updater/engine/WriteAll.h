#pragma once
// A whole write to a file descriptor, past writes a signal interrupted.
#include <cstddef>

namespace flashlane {

// Writes length bytes to the descriptor: the count written, short of length
// when a write failed (errno then says why; EIO for a write that took
// nothing).
size_t WriteAll(int descriptor, const char* bytes, size_t length);

}  // namespace flashlane
