#pragma once
// The data-root settings files of the kernel's network services (the target
// shell's and the FTP server's): one `key=value` per line, CR LF or LF.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// The keys and values of the data-root file `name` in file order (a later
// line of a key is applied after an earlier one); none when it is missing.
std::vector<std::pair<std::string, std::string>> serviceSettingsRead(const char* name);

// `text` as a port number, or `current` when it is not one.
uint16_t serviceSettingsPort(const std::string& text, uint16_t current);

// The most sessions a service's "max-sessions=" takes: what one service can
// have in progress at once, the temporaries its writes hold included
// (vxworks/VolumeTemporaryRecord.h).
constexpr unsigned kServiceMaxSessions = 1000;

// `text` as a decimal number in [lowest, highest], or `current` when it is not one.
unsigned serviceSettingsNumber(const std::string& text, unsigned current, unsigned lowest, unsigned highest);
