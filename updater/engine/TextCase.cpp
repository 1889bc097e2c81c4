/*
 * Compares and converts text character by character, the prefix and suffix tests being an equality
 * test on a cut of matching length.
 */
#include "engine/TextCase.h"

#include <algorithm>
#include <cctype>
#include <iterator>

namespace flashlane {

namespace {

char UpperAscii(char c)
{
    // toupper is undefined for negative values other than EOF, and char may be signed.
    return static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
}

}  // namespace

bool EqualNoCase(std::string_view a, std::string_view b)
{
    // The sizes come first, as std::equal reads b as far as a reaches.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return UpperAscii(x) == UpperAscii(y); });
}

std::string ToUpper(std::string_view text)
{
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), UpperAscii);
    return upper;
}

bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix)
{
    // Without the size test the unsigned subtraction would wrap for a suffix longer than the text.
    return text.size() >= suffix.size() && EqualNoCase(text.substr(text.size() - suffix.size()), suffix);
}

std::string SingleLine(std::string_view text)
{
    std::string line;
    line.reserve(text.size());
    std::copy_if(text.begin(), text.end(), std::back_inserter(line), [](char c) { return c != '\r' && c != '\n'; });
    return line;
}

}  // namespace flashlane
