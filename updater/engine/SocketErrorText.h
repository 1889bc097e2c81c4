#pragma once
// The socket library's error codes and their texts, for diagnostic traces:
// this platform's errno values are taken to the library's code where one
// corresponds, so that one table names both.
#include <cstddef>
#include <cstdint>
#include <string>

namespace flashlane {

// At most this many characters of a text (its destination holds 50 with the terminator).
constexpr size_t kSocketErrorTextMax = 49;
// The code of an errno value that no library code corresponds to.
constexpr int32_t kNoSocketErrorCode = -1;

// The socket library's code of an errno value (0 for 0), kNoSocketErrorCode
// when none corresponds.
int32_t SocketErrorCode(int errorNumber);
// The text of a library code, at most kSocketErrorTextMax characters;
// "unknown error" for a code the table lacks.
std::string SocketErrorText(int32_t code);

}  // namespace flashlane
