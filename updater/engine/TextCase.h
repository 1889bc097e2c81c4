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

}  // namespace flashlane
