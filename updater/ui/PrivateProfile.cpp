/*
 * Reads and updates single values in INI-style text files, holding no state between calls. Both
 * public functions load the whole file, split it into lines and recognise headings and keys with
 * the same helpers, so a write finds a line by the same test as a read. A write first refuses
 * texts that a read would not return unchanged, then edits the list of lines and joins it again.
 * The result goes to a temporary file that is renamed over the old one.
 */
#include "ui/PrivateProfile.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <vector>

#include "engine/TextCase.h"

namespace flashlane {
namespace {

constexpr const char* kBlanks = " \t";

// Blanks inside the text stay: " a b " has its first non-blank at 1 and its last at 3, so three
// characters from 1 give "a b". The early return is needed because substr throws when it starts at
// npos.
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(kBlanks);
    if (first == std::string::npos) {
        return "";
    }
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

// One line of the file with its own line end kept, so that a rewrite leaves it as it was.
struct ProfileLine {
    std::string text;
    std::string end;
};

// Joining text and end of all lines gives the input back exactly: "a\r\nb" becomes "a" with CR LF
// and "b" with an empty end. A final line feed adds no empty line after it, and a CR without a
// line feed stays in the text.
std::vector<ProfileLine> SplitLines(const std::string& bytes)
{
    std::vector<ProfileLine> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        const size_t feed = bytes.find('\n', start);
        ProfileLine line;
        line.text = bytes.substr(start, feed == std::string::npos ? std::string::npos : feed - start);
        if (feed != std::string::npos) {
            // Built a character at a time: GCC 12 misreads a literal's copy here as overlapping.
            if (!line.text.empty() && line.text.back() == '\r') {
                line.text.pop_back();
                line.end.push_back('\r');
            }
            line.end.push_back('\n');
        }
        lines.push_back(line);
        start = feed == std::string::npos ? bytes.size() : feed + 1;
    }
    return lines;
}

// The section name of a "[name]" line.
std::optional<std::string> SectionName(const std::string& line)
{
    const std::string trimmed = Trim(line);
    if (trimmed.empty() || trimmed.front() != '[') {
        return std::nullopt;
    }
    // For "[ Main ] x" the bracket is at 7, so six characters from 1 are taken and trimmed to
    // "Main"; what follows the bracket is ignored. Without a closing bracket the rest of the line
    // is the name.
    const size_t close = trimmed.find(']');
    return Trim(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

bool IsKeyLine(const std::string& line, const std::string& key)
{
    // The first "=" ends the key, so a value may hold more of them: "a=b=c" is key "a" with value
    // "b=c".
    const size_t equals = line.find('=');
    return equals != std::string::npos && EqualNoCase(Trim(line.substr(0, equals)), key);
}

// Leaves bytes untouched when the file cannot be opened. An existing empty file counts as read.
bool ReadFile(const std::string& file, std::string& bytes)
{
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream all;
    all << in.rdbuf();
    bytes = all.str();
    return true;
}

bool ReplaceFile(const std::string& file, const std::string& bytes)
{
    // The temporary file lies beside the target, so the rename stays within one file system and
    // swaps the content in one step. mkstemp writes the name it chose into this string.
    std::string temporary = file + ".XXXXXX";
    const int fd = mkstemp(temporary.data());
    if (fd < 0) {
        return false;
    }
    // A short write counts as failure. The descriptor is closed before either result is tested, so
    // it does not leak, and on failure the old file keeps its content.
    const bool written = write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    const bool closed = close(fd) == 0;
    if (!written || !closed || std::rename(temporary.c_str(), file.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

bool HoldsLineBreak(const std::string& text)
{
    return text.find_first_of("\r\n") != std::string::npos;
}

// The reader takes blanks off the ends of every text, and one pair of
// enclosing quotes off a value: a text that has them would read back changed.
bool ReadsBackAsWritten(const std::string& text) { return Trim(text) == text; }

bool ValueReadsBackAsWritten(const std::string& value)
{
    return ReadsBackAsWritten(value) && !(value.size() >= 2 && value.front() == '"' && value.back() == '"');
}

}  // namespace

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, size_t size, const std::string& file)
{
    std::string value = defaultValue;
    std::string bytes;
    if (ReadFile(file, bytes)) {
        bool inSection = false;
        for (const ProfileLine& line : SplitLines(bytes)) {
            // Headings are tested first, so a line that begins with "[" is not taken for a key
            // even if it holds an "=".
            if (const auto name = SectionName(line.text)) {
                inSection = EqualNoCase(*name, section);
            } else if (inSection && IsKeyLine(line.text, key)) {
                value = Trim(line.text.substr(line.text.find('=') + 1));
                // Trimming comes before the quotes are removed, so blanks inside them survive. The
                // length test keeps a lone quote character from counting as a pair.
                if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                    value = value.substr(1, value.size() - 2);
                }
                break;
            }
        }
    }
    // The cut applies to the default too: size 5 leaves at most four characters, sizes 1 and 0
    // leave none.
    return value.substr(0, size == 0 ? 0 : size - 1);
}

bool WritePrivateProfileString(const std::string& section, const std::string& key, const std::string& value,
                               const std::string& file)
{
    if (HoldsLineBreak(section) || HoldsLineBreak(key) || HoldsLineBreak(value) ||
        key.find('=') != std::string::npos || key.rfind('[', 0) == 0 || section.find(']') != std::string::npos ||
        !ReadsBackAsWritten(section) || !ReadsBackAsWritten(key) || !ValueReadsBackAsWritten(value)) {
        return false;
    }
    std::string bytes;
    // A missing file leaves bytes empty, so the section and key below become its first lines.
    ReadFile(file, bytes);
    std::vector<ProfileLine> lines = SplitLines(bytes);
    const ProfileLine keyLine{key + "=" + value, "\r\n"};

    // Only the first section of that name counts, as for reading.
    std::optional<size_t> sectionEnd;  // the section's last non-blank line
    bool inSection = false;
    bool replaced = false;
    for (size_t i = 0; i < lines.size() && !replaced; ++i) {
        if (const auto name = SectionName(lines[i].text)) {
            if (sectionEnd) {
                break;
            }
            inSection = EqualNoCase(*name, section);
            if (inSection) {
                // Starting at the heading gives a section without keys a place for its first one.
                // For "[A]", "x=1", "", "[B]" the index moves on to 1, and the new line goes in
                // before the blank one.
                sectionEnd = i;
            }
        } else if (inSection && IsKeyLine(lines[i].text, key)) {
            // Only the text is replaced; the line keeps its own end, even an empty one.
            lines[i].text = keyLine.text;
            replaced = true;
        } else if (inSection && !Trim(lines[i].text).empty()) {
            sectionEnd = i;
        }
    }
    if (!replaced) {
        // The line the new one follows may be the file's last, without a line end.
        const size_t after = sectionEnd ? *sectionEnd : lines.size();
        if (after < lines.size() && lines[after].end.empty()) {
            lines[after].end = "\r\n";
        }
        if (sectionEnd) {
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after) + 1, keyLine);
        } else {
            // Without this the heading would run on from the last line, as in "x=1[Main]".
            if (!lines.empty() && lines.back().end.empty()) {
                lines.back().end = "\r\n";
            }
            lines.push_back({"[" + section + "]", "\r\n"});
            lines.push_back(keyLine);
        }
    }
    std::string result;
    for (const ProfileLine& line : lines) {
        result += line.text + line.end;
    }
    return ReplaceFile(file, result);
}

}  // namespace flashlane
