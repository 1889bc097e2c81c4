#pragma once
// printf formatting for the console with a bound on what one call takes:
// the text goes out in pieces, as a serial console takes it, never built
// whole, and one call produces at most kPrintLimit characters. A longer
// text is cut there and ends with kPrintCutMark. Fields are bounded before
// the C library formats them: a width or precision asked for (digits or an
// argument) above a cap is formatted at the cap, which lies beyond the
// limit, so a field that large is cut in any case and the C library never
// holds more than the cap. Formats and arguments are those of printf, with
// one exception: positional conversions ("%1$d") are printed as written and
// take no argument.
#include <cstdarg>
#include <cstddef>
#include <functional>

// Characters one call produces at most, before the mark.
constexpr size_t kPrintLimit = 64 * 1024;
// Ends a text cut at kPrintLimit.
constexpr const char kPrintCutMark[] = "\n*** output cut at 65536 characters ***\n";
// The size of the pieces handed on: a text no longer goes out in one piece.
constexpr size_t kPrintPiece = 4096;

// Receives the text in order, one piece at a time.
using PrintSink = std::function<void(const char* text, size_t length)>;

// Formats as vsnprintf does and hands the text to sink in pieces. The number
// of characters handed on (a mark included), or -1 when a conversion fails
// (as for a wide character that has no multibyte form): the text after the
// last piece handed on is then dropped. format is not null.
int formatInPieces(const char* format, va_list args, const PrintSink& sink);
