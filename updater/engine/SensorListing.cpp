/*
 * Turns one raw line of a sensor's folder listing into a ListedItem, or into nothing when the line
 * is no usable entry. ParseSensorListingLine cuts off three blank-separated fields, takes the size
 * from the first and treats the rest as the name, which must pass IsPlainFileName.
 */
#include "engine/SensorListing.h"

#include <limits>

#include "engine/TextCase.h"

namespace flashlane {

namespace {

constexpr std::string_view kHeader = "size          date       time       name";
constexpr std::string_view kRule = "--------       ------     ------    --------";
constexpr std::string_view kFolderMark = "<DIR>";
constexpr int kLeadingFields = 3;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t';
}

std::string_view TrimLeft(std::string_view text)
{
    while (!text.empty() && IsBlank(text.front())) {
        text.remove_prefix(1);
    }
    return text;
}

std::string_view Trim(std::string_view text)
{
    text = TrimLeft(text);
    while (!text.empty() && IsBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The leading digits of the size field; nothing when they pass 32 bits.
std::optional<int32_t> SizeOf(std::string_view field)
{
    int64_t size = 0;
    for (char c : field) {
        if (c < '0' || c > '9') {
            break;
        }
        // The limit is checked after each digit, so the 64-bit value cannot overflow however long
        // the field is. 2147483647 passes, 2147483648 does not; a field without leading digits
        // counts as 0.
        size = size * 10 + (c - '0');
        if (size > std::numeric_limits<int32_t>::max()) {
            return std::nullopt;
        }
    }
    return static_cast<int32_t>(size);
}

}  // namespace

bool IsPlainFileName(std::string_view name)
{
    if (name.empty() || name == "." || name == "..") {
        return false;
    }
    for (char c : name) {
        // Unsigned, so that bytes from 0x80 up are not taken for negative values and refused as
        // control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7f) {
            return false;
        }
    }
    return true;
}

std::optional<ListedItem> ParseSensorListingLine(std::string_view line)
{
    // Without this test both lines would parse as entries of size 0, the header as a file called
    // "NAME".
    if (EqualNoCase(line, kHeader) || EqualNoCase(line, kRule)) {
        return std::nullopt;
    }
    std::string_view rest = TrimLeft(line);
    std::string_view sizeField;
    int fields = 0;
    while (fields < kLeadingFields) {
        size_t blank = 0;
        while (blank < rest.size() && !IsBlank(rest[blank])) {
            ++blank;
        }
        // A field that runs to the end of the line is not counted, because no name can follow it.
        if (blank == rest.size()) {
            break;
        }
        if (fields == 0) {
            sizeField = rest.substr(0, blank);
        }
        rest = TrimLeft(rest.substr(blank));
        ++fields;
    }
    if (fields < kLeadingFields) {
        return std::nullopt;
    }
    const std::optional<int32_t> size = SizeOf(sizeField);
    if (!size) {
        return std::nullopt;
    }
    ListedItem item;
    item.size = *size;
    const std::string upper = ToUpper(rest);
    // For "512 JAN-01-2000 10:00:00 my logs <DIR>" the rest is "MY LOGS <DIR>": the name is what
    // stands before the mark, "MY LOGS", with its inner blank kept.
    const size_t mark = upper.find(kFolderMark);
    item.folder = mark != std::string::npos;
    item.name = std::string(Trim(std::string_view(upper).substr(0, item.folder ? mark : upper.size())));
    if (!IsPlainFileName(item.name)) {
        return std::nullopt;
    }
    return item;
}

}  // namespace flashlane
