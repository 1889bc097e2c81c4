// File names the firmware is given from outside (FTP, the shell, the PC's
// file commands), mapped onto the volumes. Whatever the name, a resolved
// path stays inside a volume folder of the data root.
#include <filesystem>
#include <string>

#include "FuzzHarness.h"
#include "vxworks/ioLib.h"

namespace {

// A few existing folders and files, so that the case-blind lookup has
// something to match.
const std::string& populatedRoot()
{
    static const std::string root = [] {
        const std::string path = fuzz::dataRoot();
        std::filesystem::create_directories(path + "/Tffs0/Inspections");
        std::filesystem::create_directories(path + "/host/c/Images");
        storagetest::writeHostFile(path + "/Tffs0/lmsx.cam", "");
        storagetest::writeHostFile(path + "/Tffs0/Inspections/Cap.ins", "");
        storagetest::writeHostFile(path + "/RamDisk0/fuzz.ins", "");
        return path;
    }();
    return root;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& root = populatedRoot();
    const std::string name = fuzz::bytesOf(data, size);
    const auto path = volumeResolve(name.c_str());
    if (!path) {
        return 0;
    }
    bool inVolume = false;
    for (const char* volume : {"/Tffs0", "/RamDisk0", "/host"}) {
        const std::string folder = root + volume;
        inVolume = inVolume || (startsWith(*path, folder) && (path->size() == folder.size() || (*path)[folder.size()] == '/'));
    }
    fuzz::check(inVolume, "resolved inside a volume");
    const std::string inside = *path + "/";
    fuzz::check(inside.find("/../") == std::string::npos && inside.find("/./") == std::string::npos,
                "no dot components left");
    struct stat st;
    ioStat(name.c_str(), &st);
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    // Names as the firmware and its clients write them.
    seeds.add("camera-file", "/Tffs0/lmsx.cam");
    seeds.add("relative", "uptime.log");
    seeds.add("ram-disk", "/RamDisk0/Fuzz.ins");
    seeds.add("host-drive", "host:c:/Images/part 1.bmp");
    seeds.add("mixed-case", "/tffs0/INSPECTIONS\\cap.INS");
    seeds.add("climbing", "/Tffs0/Inspections/../../RamDisk0/x");
}
