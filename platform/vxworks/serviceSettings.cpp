/*
 * Reads a key=value text file below the volume's data root into a list in file order, and turns
 * single values into range-checked numbers. A value that fails the check yields the caller's
 * current one, so a bad line leaves a setting as it was.
 */
#include "vxworks/serviceSettings.h"

#include <cstdlib>
#include <fstream>

#include "vxworks/ioLib.h"

std::vector<std::pair<std::string, std::string>> serviceSettingsRead(const char* name)
{
    std::vector<std::pair<std::string, std::string>> settings;
    std::ifstream in(volumeDataRoot() + "/" + name);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        // Only the first '=' splits, so a value may hold more of them: "a=b=c" gives "a" and
        // "b=c".
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            settings.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    return settings;
}

uint16_t serviceSettingsPort(const std::string& text, uint16_t current)
{
    return static_cast<uint16_t>(serviceSettingsNumber(text, current, 0, 65535));
}

unsigned serviceSettingsNumber(const std::string& text, unsigned current, unsigned lowest, unsigned highest)
{
    // strtoul would take a sign or leading blanks: digits only.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos) {
        return current;
    }
    const unsigned long value = std::strtoul(text.c_str(), nullptr, 10);
    return value >= lowest && value <= highest ? static_cast<unsigned>(value) : current;
}
