// Formats a shell line hands to the firmware's printf-like calls: the
// console's bounded formatter. Whatever the format, one call hands on at
// most the limit and the mark, in pieces of the stated size. The arguments
// are a few doubles and then pointers to a small zeroed buffer (read as
// integers, strings or %n's target); formats are kept to a few conversions
// so that every argument read is one that was passed.
#include <algorithm>
#include <cstdarg>
#include <cstring>
#include <string>

#include "FuzzHarness.h"
#include "vxworks/boundedFormat.h"

namespace {

// A conversion takes at most five argument slots: two '*' fields and a long
// double, aligned.
constexpr size_t kMostConversions = 6;

struct Outcome {
    size_t handed = 0;
    size_t largestPiece = 0;
    std::string tail;  // the last characters handed on
    int result = 0;
};

Outcome format(const char* text, ...)
{
    Outcome out;
    va_list args;
    va_start(args, text);
    out.result = formatInPieces(text, args, [&out](const char* piece, size_t length) {
        out.handed += length;
        out.largestPiece = std::max(out.largestPiece, length);
        out.tail.append(piece, length);
        out.tail.erase(0, out.tail.size() > 64 ? out.tail.size() - 64 : 0);
    });
    va_end(args);
    return out;
}

// The format up to its first NUL, cut before a conversion beyond the most.
std::string formatOf(const std::string& input)
{
    std::string text = input.substr(0, input.find('\0'));
    size_t percents = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && ++percents > kMostConversions) {
            text.resize(i);
            break;
        }
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text = formatOf(fuzz::bytesOf(data, size));
    alignas(16) char buffer[64] = {};
    void* p = buffer;
    const double d = 1.5;
    const Outcome out = format(text.c_str(), d, d, d, d, d, d, d, d, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p,
                               p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p, p);
    const std::string mark = kPrintCutMark;
    fuzz::check(out.handed <= kPrintLimit + mark.size(), "at most the limit and the mark");
    fuzz::check(out.largestPiece <= kPrintPiece, "pieces of at most the stated size");
    fuzz::check(out.result == -1 || static_cast<size_t>(out.result) == out.handed, "the count of what was handed on");
    fuzz::check(out.result == -1 || out.handed <= kPrintLimit || out.tail.ends_with(mark),
                "a cut text ends with the mark");
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    seeds.add("widest", "%2147483647d");
    seeds.add("most-digits", "%.2147483647f and %.2147483647Lf");
    seeds.add("from-arguments", "[%*.*s] [%-*d] [%.*e]");
    seeds.add("every-kind", "%d %i %u %x %X %o %c %s %p %e %f %g %a %hhd %hd %ld %lld %jd %zu %td");
    seeds.add("counts", "abc%n%5d%hhn%lln%%");
    seeds.add("as-written", "%1$d %*2$d %y %5k %");
    seeds.add("errors", "%m %20m %ls %lc");
}
