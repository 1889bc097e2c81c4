#pragma once
// Letter-case rules of the updater: sensor and media file names, keys and
// product texts in some lookups are compared without regard to case (ASCII).
#include <string>
#include <string_view>

namespace flashlane {

bool EqualNoCase(std::string_view a, std::string_view b);
std::string ToUpper(std::string_view text);
// True when text starts with prefix, letter case ignored.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// True when text ends with suffix, letter case ignored.
bool EndsWithNoCase(std::string_view text, std::string_view suffix);
// The text without CR and LF: a sensor's text written as an INI value stays
// on its line and adds no key of its own.
std::string SingleLine(std::string_view text);

}  // namespace flashlane
