// INI files on the flash volume, which users and the updater edit. The input
// is read as an INI file; what was read must be found by its names, and must
// save and read again to the same sections and entries.
#include <cstring>

#include "FuzzHarness.h"
#include "boot/modloader/INIFile.h"
#include "vxworks/console.h"

using namespace lmsx;

namespace {

constexpr const char* kFile = "/Tffs0/fuzz.ini";

void checkSame(INIFile& a, INIFile& b)
{
    fuzz::check(a.GetTotalSections() == b.GetTotalSections(), "section count kept");
    for (int32_t s = 0; s < a.GetTotalSections(); ++s) {
        INISection* x = a.GetSection(s);
        INISection* y = b.GetSection(s);
        fuzz::check(std::strcmp(x->GetSectionID(), y->GetSectionID()) == 0, "section name kept");
        fuzz::check(x->GetTotalEntries() == y->GetTotalEntries(), "entry count kept");
        for (int32_t e = 0; e < x->GetTotalEntries(); ++e) {
            fuzz::check(std::strcmp(x->GetEntry(e)->GetKeyID(), y->GetEntry(e)->GetKeyID()) == 0, "key kept");
            fuzz::check(std::strcmp(x->GetEntry(e)->GetValue(), y->GetEntry(e)->GetValue()) == 0, "value kept");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ConsoleCapture quiet;
    fuzz::dataRoot();
    INIFile ini;
    ini.CreateNewFile(kFile);
    ini.LoadFile(fuzz::openBytes(fuzz::bytesOf(data, size)));

    // Lookups by name find a section or entry of that name, ignoring case.
    for (int32_t s = 0; s < ini.GetTotalSections(); ++s) {
        INISection* section = ini.GetSection(s);
        INISection* found = ini.GetSection(section->GetSectionID());
        fuzz::check(found != nullptr && DoCaseInsensitiveStringsMatch(found->GetSectionID(), section->GetSectionID()),
                    "section found by its name");
        for (int32_t e = 0; e < section->GetTotalEntries(); ++e) {
            const char* key = section->GetEntry(e)->GetKeyID();
            INIEntry* entry = section->GetEntry(key);
            fuzz::check(entry != nullptr && DoCaseInsensitiveStringsMatch(entry->GetKeyID(), key),
                        "entry found by its key");
        }
    }

    fuzz::check(ini.SaveFile(), "a read document saves");
    INIFile again;
    fuzz::check(again.LoadFile(kFile), "a saved document reads");
    checkSame(ini, again);
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    fuzz::dataRoot();
    auto saved = [](INIFile& ini) {
        ini.SaveFile();
        return storagetest::readHostFile(storagetest::hostPath(kFile));
    };

    INIFile settings;
    settings.CreateNewFile(kFile);
    settings.AddEntry("Network", "Address", "192.168.0.10");
    settings.AddEntry("Network", "Mask", "255.255.255.0");
    settings.AddEntry("Display", "Title", "Line 3 [left] = spare");
    settings.AddEntry("display", "path", "/Tffs0/a b.txt");
    seeds.add("settings.ini", saved(settings));

    INIFile single;
    single.CreateNewFile(kFile);
    single.AddSection("Only");
    seeds.add("empty-section.ini", saved(single));
}
