/*
 * Appends printf text to a string, turns tokens into numbers and copies text into fixed buffers;
 * out-of-range integers are clamped, and text that does not fit is refused rather than cut.
 */
#include "script/ScriptText.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vision/ImageProcessing/ROI/ROIGeometry.h"

namespace lmsx::scripttext {

void appendf(std::string& out, const char* format, ...)
{
    char local[128];
    va_list args;
    va_start(args, format);
    va_list again;
    // The first vsnprintf uses up args, so the second pass for long text needs its own copy.
    va_copy(again, args);
    const int n = std::vsnprintf(local, sizeof local, format, args);
    va_end(args);
    if (n < 0) {
        va_end(again);
        return;
    }
    if (static_cast<size_t>(n) < sizeof local) {
        out.append(local, static_cast<size_t>(n));
    } else {
        // The extra byte is for vsnprintf's terminator and is cut off again: 200 characters grow
        // out by 201, then shrink it by one.
        const size_t at = out.size();
        out.resize(at + static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data() + at, static_cast<size_t>(n) + 1, format, again);
        out.resize(at + static_cast<size_t>(n));
    }
    va_end(again);
}

int32_t toInt(std::string_view token)
{
    // A string_view need not end in a null, which strtoll requires.
    const std::string text(token);
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (value > INT32_MAX) {
        return INT32_MAX;
    }
    if (value < INT32_MIN) {
        return INT32_MIN;
    }
    return static_cast<int32_t>(value);
}

double toReal(std::string_view token)
{
    const std::string text(token);
    return std::strtod(text.c_str(), nullptr);
}

int32_t truncate(double value)
{
    return roi::toInt32(value);
}

bool copyBounded(std::string_view text, char* out, size_t outSize)
{
    if (out == nullptr || outSize == 0) {
        return false;
    }
    if (text.size() >= outSize) {
        out[0] = '\0';
        return false;
    }
    std::memcpy(out, text.data(), text.size());
    out[text.size()] = '\0';
    return true;
}

}  // namespace lmsx::scripttext
