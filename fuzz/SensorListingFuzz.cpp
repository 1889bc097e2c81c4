// Folder listings from the sensor's FTP server, as the updater parses them
// line by line. A taken line gives an upper-case name that stays inside the
// folder it is copied into and a size that is not negative.
#include <cctype>
#include <string>
#include <string_view>

#include "FuzzHarness.h"
#include "engine/SensorListing.h"
#include "vxworks/ftpProtocol.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            end = text.size();
        }
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (const auto item = flashlane::ParseSensorListingLine(line)) {
            const std::string& name = item->name;
            fuzz::check(!name.empty() && name != "." && name != "..", "a taken name names an entry");
            fuzz::check(name.find_first_of("/\\:") == std::string::npos, "a taken name stays in its folder");
            fuzz::check(item->size >= 0, "sizes are not negative");
            for (char c : item->name) {
                fuzz::check(!std::islower(static_cast<unsigned char>(c)), "names are upper case");
            }
            fuzz::check(item->name.find("<DIR>") == std::string::npos, "the folder mark is not part of a name");
        }
        start = end + 1;
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    seeds.add("volumes", *ftpListFolder("/"));
    std::string folder = *ftpListFolder("/");
    folder.resize(folder.find("\r\n", folder.find("\r\n") + 2) + 2);  // header and rule
    folder += ftpListLine(1234, 946728000, "lmsx.cam", false);
    folder += ftpListLine(512, 946728000, "InspRoot", true);
    folder += ftpListLine(0, 0, "Boot up.txt", false);
    folder += ftpListLine(4294967296ULL, 0, "huge.bin", false);
    seeds.add("folder", folder);
    seeds.add("odd", ftpListLine(7, 0, "..", true) + "total 3\r\n" + ftpListLine(1, 0, "a\\b", false));
}
