#pragma once
// The sensor's FTP folder listing as its server writes it: a header line, a
// rule line, then "size date time name" per entry with "<DIR>" after a
// folder's name. The FTP client passes the lines through raw; this is the
// one parser of them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace flashlane {

struct ListedItem {
    std::string name;  // upper case, as the engine keeps sensor names
    int32_t size = 0;
    bool folder = false;
};

// A name that may be joined to a folder on either side: not empty, not
// "." or "..", no separator, colon or control character.
bool IsPlainFileName(std::string_view name);

// One listing line (without its line end). Nothing for the header and rule
// lines, a line of fewer than three fields, "." and "..", a size that does
// not fit 32 bits, and a name that is empty or could leave its folder on
// the PC (a separator, a colon or a control character).
std::optional<ListedItem> ParseSensorListingLine(std::string_view line);

}  // namespace flashlane
