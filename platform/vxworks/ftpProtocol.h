#pragma once
// The FTP server's text side, apart from sockets so that it can be tested and
// fuzzed alone: command lines, sensor names from client paths, PORT
// addresses and the sensor's folder listing.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Longest command line taken; a longer one is refused whole.
constexpr size_t kFtpMaxLine = 1024;

// The volumes the server serves, as the listing of "/" names them.
inline constexpr const char* kFtpVolumes[] = {"Tffs0", "RamDisk0"};

struct FtpCommand {
    std::string verb;     // upper case, letters only
    std::string argument; // after one blank, as sent (may be empty)
};

// One command line without its line end. Telnet commands in it (the
// interrupt and Synch clients send before ABOR) are dropped; every other
// byte 255 stays as sent, a doubled one as one (vxworks/telnetText.h).
// Nothing for an empty or overlong line, a verb that is not 3 or 4 letters,
// or control characters.
std::optional<FtpCommand> ftpParseCommand(const std::string& line);

// The sensor name ("/Tffs0/a/b") of a client path, absolute or relative to
// the current folder (itself a sensor name or "/"). "/" stands for the list
// of volumes. Nothing when the path names a component "..", has a colon or
// leaves /Tffs0 and /RamDisk0; "." and empty components are dropped and the
// volume's name is given its own spelling (case-blind).
std::optional<std::string> ftpSensorPath(const std::string& current, const std::string& path);

// "h1,h2,h3,h4,p1,p2" of PORT: address and port in host order.
struct FtpHostPort {
    uint32_t address = 0;
    uint16_t port = 0;
};
std::optional<FtpHostPort> ftpParseHostPort(const std::string& argument);

// The sensor's listing of a folder (a sensor name), lines ending in CR LF: a
// header, a rule, then "size date time name" per entry, "<DIR>" after a
// folder's name. Nothing when the folder does not exist.
std::optional<std::string> ftpListFolder(const std::string& folder);
// The names alone in a folder, one a line ending in CR LF, in the listing's
// order: for clients that cannot read the sensor's listing (NLST). Nothing
// when the folder does not exist.
std::optional<std::string> ftpNameList(const std::string& folder);
// One listing line; mtime in seconds since the epoch, shown in local time.
std::string ftpListLine(uint64_t size, int64_t mtime, const std::string& name, bool folder);
