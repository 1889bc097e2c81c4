#pragma once
// INI files read and written one value per call, as the Windows
// private-profile functions do: sections and keys are found without regard to
// letter case, lines end in CR LF, and a write changes only the line of its
// key, so the file stays byte for byte what the program wrote.
#include <cstddef>
#include <string>

namespace flashlane {

// The value of key in section, blanks around it and one pair of enclosing
// quotes removed, cut to size - 1 characters; the default when the file, the
// section or the key is missing.
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, size_t size, const std::string& file);

// Sets key in section to value: replaces the key's line, or adds the line
// after the section's last non-blank line, or adds the section at the end of
// the file (creating it). The file is replaced through a temporary file.
// False when the file cannot be written, when a text holds a line break
// (or the key an "=", the section a "]"), which would change other keys, or
// when it would read back changed: blanks at either end of a text, a value
// enclosed in quotes, a key that begins with "[" (its line reads as a
// section).
bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& file);

}  // namespace flashlane
