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
        const size_t equals = line.find('=');
        if (equals != std::string::npos) {
            settings.emplace_back(line.substr(0, equals), line.substr(equals + 1));
        }
    }
    return settings;
}

uint16_t serviceSettingsPort(const std::string& text, uint16_t current)
{
    char* end = nullptr;
    const unsigned long port = std::strtoul(text.c_str(), &end, 10);
    return end != text.c_str() && *end == '\0' && port <= 65535 ? static_cast<uint16_t>(port) : current;
}
