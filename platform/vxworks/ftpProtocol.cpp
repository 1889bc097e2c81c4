/*
 * Turns what an FTP client sends into checked values and builds the folder texts sent back. A raw
 * line becomes a verb and an argument; the argument can then be read as a sensor path or as the
 * address and port of PORT. Input that breaks a rule gives nullopt, not a corrected guess. Both
 * listings draw on one folder reader, so they show the same entries in the same order. No state is
 * kept between calls: the current folder comes in as a parameter.
 */
#include "vxworks/ftpProtocol.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <vector>

#include "vxworks/ioLib.h"
#include "vxworks/telnetText.h"

namespace {

const char kHeader[] = "size          date       time       name\r\n";
const char kRule[] = "--------       ------     ------    --------\r\n";

// Splits at either kind of slash and drops empty and "." parts, so "a//./b\c" gives a, b, c. A
// ".." stays in the result for the caller to refuse.
std::vector<std::string> components(const std::string& path)
{
    std::vector<std::string> parts;
    std::string part;
    // The added slash ends the last part, which would otherwise never be pushed.
    for (char c : path + "/") {
        if (c == '/' || c == '\\') {
            if (!part.empty() && part != ".") {
                parts.push_back(part);
            }
            part.clear();
        } else {
            part += c;
        }
    }
    return parts;
}

// 0..255 from a decimal field of PORT.
std::optional<unsigned> byteField(const std::string& text)
{
    // The checks come before std::stoul, which throws on text without digits or a number out of
    // range. Leading zeros pass: "007" is 7.
    if (text.empty() || text.size() > 3 || !std::all_of(text.begin(), text.end(), ::isdigit)) {
        return std::nullopt;
    }
    const unsigned long value = std::stoul(text);
    if (value > 255) {
        return std::nullopt;
    }
    return static_cast<unsigned>(value);
}

} // namespace

std::optional<FtpCommand> ftpParseCommand(const std::string& raw)
{
    if (raw.empty() || raw.size() > kFtpMaxLine) {
        return std::nullopt;
    }
    const std::string line = telnetTextOf(raw);
    for (char c : line) {
        // The cast keeps bytes from 0x80 up: as a signed char they would be negative and refused
        // as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) {
            return std::nullopt;
        }
    }
    size_t blank = line.find(' ');
    FtpCommand command;
    command.verb = line.substr(0, blank);
    if (command.verb.size() < 3 || command.verb.size() > 4 ||
        !std::all_of(command.verb.begin(), command.verb.end(), ::isalpha)) {
        return std::nullopt;
    }
    std::transform(command.verb.begin(), command.verb.end(), command.verb.begin(), ::toupper);
    if (blank != std::string::npos) {
        // Only the first blank separates; further ones belong to the argument, as a file name may
        // contain or begin with them.
        command.argument = line.substr(blank + 1);
    }
    return command;
}

std::optional<std::string> ftpSensorPath(const std::string& current, const std::string& path)
{
    if (path.find(':') != std::string::npos) {
        return std::nullopt;
    }
    bool absolute = !path.empty() && (path[0] == '/' || path[0] == '\\');
    // An empty path gives the current folder.
    std::vector<std::string> parts = components(absolute ? path : current + "/" + path);
    if (parts.empty()) {
        return std::string("/");
    }
    // Refused wherever it stands, even where the path would stay inside the volume, as in
    // "a/../b".
    if (std::find(parts.begin(), parts.end(), "..") != parts.end()) {
        return std::nullopt;
    }
    const char* const* volume = std::find_if(std::begin(kFtpVolumes), std::end(kFtpVolumes), [&](const char* name) {
        return strcasecmp(name, parts[0].c_str()) == 0;
    });
    if (volume == std::end(kFtpVolumes)) {
        return std::nullopt;
    }
    // The volume takes the table's spelling whatever case the client used; the later parts keep
    // the client's.
    std::string name = std::string("/") + *volume;
    for (size_t i = 1; i < parts.size(); ++i) {
        name += "/" + parts[i];
    }
    return name;
}

std::optional<FtpHostPort> ftpParseHostPort(const std::string& argument)
{
    std::vector<unsigned> fields;
    size_t start = 0;
    while (fields.size() < 6) {
        size_t comma = argument.find(',', start);
        std::optional<unsigned> field = byteField(argument.substr(start, comma - start));
        // The comma must be missing after the sixth field and only there, so five or seven fields
        // are refused.
        if (!field || (comma == std::string::npos) != (fields.size() == 5)) {
            return std::nullopt;
        }
        fields.push_back(*field);
        start = comma + 1;
    }
    FtpHostPort result;
    // The first field is the highest byte. For "10,0,0,5,4,1" the address is 0x0A000005 and the
    // port 4 * 256 + 1 = 1025.
    result.address = fields[0] << 24 | fields[1] << 16 | fields[2] << 8 | fields[3];
    result.port = static_cast<uint16_t>(fields[4] << 8 | fields[5]);
    if (result.port == 0) {
        return std::nullopt;
    }
    return result;
}

std::string ftpListLine(uint64_t size, int64_t mtime, const std::string& name, bool folder)
{
    static const char* const months[] = {"JAN", "FEB", "MAR", "APR", "MAY", "JUN",
                                         "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"};
    time_t seconds = static_cast<time_t>(mtime);
    struct tm local {};
    localtime_r(&seconds, &local);
    char line[128];
    std::snprintf(line, sizeof line, "%8llu    %s-%02d-%04d  %02d:%02d:%02d  ", static_cast<unsigned long long>(size),
                  months[local.tm_mon % 12], local.tm_mday, local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec);
    // The name is joined outside the fixed buffer, so a long one is not cut.
    std::string text = line + name;
    if (folder) {
        // Pads the name to 18 columns: 5 characters get 13 blanks, 18 or more get one.
        text += std::string(name.size() < 18 ? 18 - name.size() : 1, ' ') + "<DIR>";
    }
    return text + "\r\n";
}

namespace {

struct FolderEntry {
    std::string name;
    bool folder;
    uint64_t size;
    int64_t mtime;
};

// A folder's entries in name order ("/" holds the volumes); entries the
// volume mapping refuses (links out of the volume or to nothing) are left out.
std::optional<std::vector<FolderEntry>> folderEntries(const std::string& folder)
{
    std::vector<FolderEntry> entries;
    if (folder == "/") {
        for (const char* volume : kFtpVolumes) {
            entries.push_back({volume, true, 512, 0});
        }
        return entries;
    }
    DIR* dir = ioOpendir(folder.c_str());
    if (dir == nullptr) {
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..") {
            names.push_back(name);
        }
    }
    // The names are gathered first, so the folder is no longer open while each entry is looked up.
    closedir(dir);
    // readdir promises no order. This one goes by character code, so "B" comes before "a".
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        struct stat st {};
        if (ioStat((folder + "/" + name).c_str(), &st) != 0) {
            continue;
        }
        bool isFolder = S_ISDIR(st.st_mode);
        entries.push_back({name, isFolder, isFolder ? 512 : static_cast<uint64_t>(st.st_size), st.st_mtime});
    }
    return entries;
}

} // namespace

// nullopt means the folder could not be opened; an empty one still gives the two heading lines.
std::optional<std::string> ftpListFolder(const std::string& folder)
{
    std::optional<std::vector<FolderEntry>> entries = folderEntries(folder);
    if (!entries) {
        return std::nullopt;
    }
    std::string text = std::string(kHeader) + kRule;
    for (const FolderEntry& entry : *entries) {
        text += ftpListLine(entry.size, entry.mtime, entry.name, entry.folder);
    }
    return text;
}

// Bare names without heading or folder mark; an empty folder gives an empty text, not nullopt.
std::optional<std::string> ftpNameList(const std::string& folder)
{
    std::optional<std::vector<FolderEntry>> entries = folderEntries(folder);
    if (!entries) {
        return std::nullopt;
    }
    std::string text;
    for (const FolderEntry& entry : *entries) {
        text += entry.name + "\r\n";
    }
    return text;
}
