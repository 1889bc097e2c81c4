#pragma once
// Text helpers shared by the script model's sources (not part of its face):
// printf into a growing string, and the C library's number conversions on a
// token cut out of a line, without their undefined behaviour on overflow.
#include <cstdint>
#include <string>
#include <string_view>

namespace lmsx::scripttext {

// Appends the printf text to out.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));

// atoi of the token: leading white space, a sign, digits; saturates at the
// 32-bit range; 0 when no digit follows.
int32_t toInt(std::string_view token);

// atof of the token (0 when it holds no number).
double toReal(std::string_view token);

// Truncation toward zero that saturates at the 32-bit range (NaN gives 0).
int32_t truncate(double value);

// Copies the text with its terminator into out (outSize bytes); false, with
// out empty when there is room for that, when it does not fit.
bool copyBounded(std::string_view text, char* out, size_t outSize);

}  // namespace lmsx::scripttext
