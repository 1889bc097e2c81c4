// The updater's settings file, which the operator may edit: the input is the
// file. Every setting the updater reads comes back within its limit, and a
// setting written reads back as written while the others keep their values.
#include <cstdio>
#include <iterator>
#include <string>

#include "FuzzHarness.h"
#include "ui/PrivateProfile.h"

namespace {

struct ProfileSetting {
    const char* section;
    const char* key;
    const char* written;
};

// The settings the updater keeps, with a value of the form it writes.
constexpr ProfileSetting kProfileSettings[] = {
    {"Backup", "SavePath", "/home/op/backups/"},
    {"Restore", "BrowsePath", "/home/op/backups/line 4.bk"},
    {"General", "IPAddress", "192.168.0.10"},
    {"FlashRun", "CreateBackup", "0"},
};
constexpr size_t kProfileLimit = 512;

std::string profilePath() { return fuzz::dataRoot() + "/Flashlane.ini"; }

std::string readSetting(const ProfileSetting& setting)
{
    return flashlane::GetPrivateProfileString(setting.section, setting.key, "\x01unset", kProfileLimit,
                                              profilePath());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    storagetest::writeHostFile(profilePath(), fuzz::bytesOf(data, size));
    std::string before[std::size(kProfileSettings)];
    for (size_t i = 0; i < std::size(kProfileSettings); ++i) {
        before[i] = readSetting(kProfileSettings[i]);
        fuzz::check(before[i].size() < kProfileLimit, "a value is cut to its limit");
    }
    for (size_t i = 0; i < std::size(kProfileSettings); ++i) {
        const ProfileSetting& setting = kProfileSettings[i];
        fuzz::check(flashlane::WritePrivateProfileString(setting.section, setting.key, setting.written, profilePath()),
                    "a setting writes");
        before[i] = setting.written;
        for (size_t j = 0; j < std::size(kProfileSettings); ++j) {
            fuzz::check(readSetting(kProfileSettings[j]) == before[j],
                        "the written setting reads back and the others keep theirs");
        }
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    std::remove(profilePath().c_str());
    for (const ProfileSetting& setting : kProfileSettings) {
        check(flashlane::WritePrivateProfileString(setting.section, setting.key, setting.written, profilePath()),
              "seed setting written");
        seeds.add(std::string("upto-") + setting.key + ".ini", storagetest::readHostFile(profilePath()));
    }
    // Forms an operator's editor leaves: other line ends, blanks, quotes,
    // comments, letter case, a last line without its end.
    seeds.add("edited.ini", "; kept\n[restore]\r\n BrowsePath = \"/a b/c.bk\"  \r\n\r\n[FlashRun]\nCreateBackup=1");
    seeds.add("twice.ini", "[General]\r\nOther=1\r\n[Backup]\r\n[GENERAL]\r\nIPAddress=10.0.0.2\r\n");
}
