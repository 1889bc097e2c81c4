// printf conversions taken one at a time, each with its fields bounded.
#include "vxworks/boundedFormat.h"

#include <sys/types.h>
#include <wchar.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

namespace {

static_assert(kPrintLimit == 65536, "the mark names the limit");

// A precision above this is formatted at it: still more digits than the
// limit shows, and more than any double or long double has before its
// expansion ends in zeros, so the characters shown are those asked for.
constexpr long kPrecisionCap = 2 * static_cast<long>(kPrintLimit);
// A width above this is formatted at it: a field padded to it still pads
// past the limit whatever its value (at most the precision cap and an
// exponent's digits), so the characters shown are those asked for.
constexpr long kWidthCap = 4 * static_cast<long>(kPrintLimit);

// Collects the text into pieces, counts it and cuts it at the limit.
class Pieces {
public:
    explicit Pieces(const PrintSink& sink) : sink_(sink) {}

    // Takes what fits below the limit; false once the text is cut.
    bool add(const char* text, size_t length)
    {
        if (cut_) {
            return false;
        }
        const size_t taken = std::min(length, room());
        append(text, taken);
        produced_ += taken;
        cut_ = taken < length;
        return !cut_;
    }
    size_t room() const { return kPrintLimit - produced_; }
    size_t produced() const { return produced_; }
    bool cut() const { return cut_; }

    // Hands on what is left, and the mark after a cut: the count handed on.
    int finish()
    {
        if (cut_) {
            append(kPrintCutMark, sizeof kPrintCutMark - 1);
        }
        flush();
        return static_cast<int>(handed_);
    }

private:
    void append(const char* text, size_t length)
    {
        while (length > 0) {
            const size_t n = std::min(length, sizeof piece_ - fill_);
            std::memcpy(piece_ + fill_, text, n);
            fill_ += n;
            text += n;
            length -= n;
            if (fill_ == sizeof piece_) {
                flush();
            }
        }
    }
    void flush()
    {
        if (fill_ > 0) {
            sink_(piece_, fill_);
            handed_ += fill_;
            fill_ = 0;
        }
    }

    const PrintSink& sink_;
    char piece_[kPrintPiece];
    size_t fill_ = 0;
    size_t produced_ = 0;  // characters of the text, the cut-off ones not counted
    size_t handed_ = 0;    // characters handed on, the mark included
    bool cut_ = false;
};

// One conversion as written: %[flags][width][.precision][length]type.
// Its flags and length modifier are views into the format.
struct Conversion {
    std::string_view flags;
    long width = 0;  // 0: none
    bool widthFromArgument = false;
    long precision = -1;  // -1: none
    bool precisionFromArgument = false;
    std::string_view length;
    char type = '\0';
    bool valid = false;  // false: printed as written
};

// Digits as a count, saturating: any count above the caps is as good.
long digitsAt(const char*& p)
{
    long value = 0;
    while (*p >= '0' && *p <= '9') {
        value = std::min<long>(value * 10 + (*p - '0'), INT_MAX);
        ++p;
    }
    return value;
}

// A field from the format: digits or '*'. False for a positional one.
bool fieldAt(const char*& p, long* value, bool* fromArgument)
{
    if (*p == '*') {
        *fromArgument = true;
        ++p;
        const char* digits = p;
        digitsAt(p);
        return !(p > digits && *p == '$');
    }
    const char* digits = p;
    const long n = digitsAt(p);
    if (p > digits) {
        *value = n;
    }
    return *p != '$';
}

// Parses the conversion after a '%' at p; p ends after it.
Conversion conversionAt(const char*& p)
{
    Conversion c;
    const char* flags = p;
    while (*p != '\0' && std::strchr("-+ #0'I", *p) != nullptr) {
        ++p;
    }
    c.flags = std::string_view(flags, static_cast<size_t>(p - flags));
    if (!fieldAt(p, &c.width, &c.widthFromArgument)) {
        return c;
    }
    if (*p == '.') {
        ++p;
        c.precision = 0;
        if (!fieldAt(p, &c.precision, &c.precisionFromArgument)) {
            return c;
        }
    }
    const char* length = p;
    if ((p[0] == 'h' && p[1] == 'h') || (p[0] == 'l' && p[1] == 'l')) {
        p += 2;
    } else if (*p != '\0' && std::strchr("hlLqjzZt", *p) != nullptr) {
        ++p;
    }
    c.length = std::string_view(length, static_cast<size_t>(p - length));
    if (*p == '\0' || std::strchr("diouxXbBeEfFgGaAcCsSpnm%", *p) == nullptr) {
        return c;
    }
    c.type = *p++;
    c.valid = true;
    return c;
}

// The conversion's own format, its fields given as bounded numbers.
std::string boundedSpec(const Conversion& c, long width, long precision)
{
    std::string spec = "%";
    spec += c.flags;
    if (width < 0) {
        spec += '-';  // a negative width from an argument left-justifies
        width = -width;
    }
    if (width > 0) {
        spec += std::to_string(std::min(width, kWidthCap));
    }
    if (precision >= 0) {
        spec += '.';
        spec += std::to_string(std::min(precision, kPrecisionCap));
    }
    spec += c.length;
    spec += c.type;
    return spec;
}

// Formats one value with its bounded spec; false when the C library fails.
template <typename Value>
bool addFormatted(Pieces& out, const std::string& spec, Value value)
{
    char local[256];
    const int n = std::snprintf(local, sizeof local, spec.c_str(), value);
    if (n < 0) {
        return false;
    }
    if (static_cast<size_t>(n) < sizeof local) {
        out.add(local, static_cast<size_t>(n));
        return true;
    }
    // Only what the limit still shows is kept: add() takes no more than room()
    // of the n characters, and cuts the text when n is more.
    std::string large(std::min(static_cast<size_t>(n), out.room()) + 1, '\0');
    std::snprintf(large.data(), large.size(), spec.c_str(), value);
    out.add(large.data(), static_cast<size_t>(n));
    return true;
}

bool isLength(const Conversion& c, const char* length)
{
    return c.length == length;
}

template <typename Signed, typename Unsigned>
bool addInteger(Pieces& out, const Conversion& c, const std::string& spec, va_list* args)
{
    if (std::strchr("di", c.type) != nullptr) {
        return addFormatted(out, spec, va_arg(*args, Signed));
    }
    return addFormatted(out, spec, va_arg(*args, Unsigned));
}

bool addIntegerConversion(Pieces& out, const Conversion& c, const std::string& spec, va_list* args)
{
    if (isLength(c, "l")) {
        return addInteger<long, unsigned long>(out, c, spec, args);
    }
    if (isLength(c, "ll") || isLength(c, "q") || isLength(c, "L")) {
        return addInteger<long long, unsigned long long>(out, c, spec, args);
    }
    if (isLength(c, "j")) {
        return addInteger<intmax_t, uintmax_t>(out, c, spec, args);
    }
    if (isLength(c, "z") || isLength(c, "Z")) {
        return addInteger<ssize_t, size_t>(out, c, spec, args);
    }
    if (isLength(c, "t")) {
        return addInteger<ptrdiff_t, ptrdiff_t>(out, c, spec, args);
    }
    return addInteger<int, unsigned>(out, c, spec, args);  // hh and h arrive promoted
}

// %n: the count so far, stored as its length modifier says.
void storeCount(const Conversion& c, size_t count, va_list* args)
{
    if (isLength(c, "hh")) {
        *va_arg(*args, signed char*) = static_cast<signed char>(count);
    } else if (isLength(c, "h")) {
        *va_arg(*args, short*) = static_cast<short>(count);
    } else if (isLength(c, "l")) {
        *va_arg(*args, long*) = static_cast<long>(count);
    } else if (isLength(c, "ll") || isLength(c, "q") || isLength(c, "L")) {
        *va_arg(*args, long long*) = static_cast<long long>(count);
    } else if (isLength(c, "j")) {
        *va_arg(*args, intmax_t*) = static_cast<intmax_t>(count);
    } else if (isLength(c, "z") || isLength(c, "Z")) {
        *va_arg(*args, ssize_t*) = static_cast<ssize_t>(count);
    } else if (isLength(c, "t")) {
        *va_arg(*args, ptrdiff_t*) = static_cast<ptrdiff_t>(count);
    } else {
        *va_arg(*args, int*) = static_cast<int>(count);
    }
}

// Takes the conversion's arguments and adds its text; false when it failed.
bool addConversion(Pieces& out, const Conversion& c, va_list* args, int savedErrno)
{
    long width = c.widthFromArgument ? va_arg(*args, int) : c.width;
    long precision = c.precisionFromArgument ? va_arg(*args, int) : c.precision;
    if (c.precisionFromArgument && precision < 0) {
        precision = -1;  // a negative precision counts as none
    }
    const std::string spec = boundedSpec(c, width, precision);
    switch (c.type) {
    case '%':
        out.add("%", 1);
        return true;
    case 'n':
        storeCount(c, out.produced(), args);
        return true;
    case 'm':
        errno = savedErrno;  // the caller's error, not one of the pieces'
        return addFormatted(out, spec, 0);
    case 'e':
    case 'E':
    case 'f':
    case 'F':
    case 'g':
    case 'G':
    case 'a':
    case 'A':
        return isLength(c, "L") ? addFormatted(out, spec, va_arg(*args, long double))
                                : addFormatted(out, spec, va_arg(*args, double));
    case 'c':
        return isLength(c, "l") ? addFormatted(out, spec, va_arg(*args, wint_t))
                                : addFormatted(out, spec, va_arg(*args, int));
    case 'C':
        return addFormatted(out, spec, va_arg(*args, wint_t));
    case 's':
        return isLength(c, "l") ? addFormatted(out, spec, va_arg(*args, const wchar_t*))
                                : addFormatted(out, spec, va_arg(*args, const char*));
    case 'S':
        return addFormatted(out, spec, va_arg(*args, const wchar_t*));
    case 'p':
        return addFormatted(out, spec, va_arg(*args, void*));
    default:
        return addIntegerConversion(out, c, spec, args);
    }
}

}  // namespace

int formatInPieces(const char* format, va_list args, const PrintSink& sink)
{
    const int savedErrno = errno;
    va_list taken;
    va_copy(taken, args);
    Pieces out(sink);
    const char* p = format;
    bool failed = false;
    while (*p != '\0' && !out.cut() && !failed) {
        const char* percent = std::strchr(p, '%');
        const char* literalEnd = percent != nullptr ? percent : p + std::strlen(p);
        out.add(p, static_cast<size_t>(literalEnd - p));
        if (percent == nullptr) {
            break;
        }
        p = percent + 1;
        const Conversion c = conversionAt(p);
        if (c.valid) {
            failed = !addConversion(out, c, &taken, savedErrno);
        } else {
            out.add(percent, static_cast<size_t>(p - percent));
        }
    }
    va_end(taken);
    errno = savedErrno;
    if (failed) {
        return -1;
    }
    return out.finish();
}
