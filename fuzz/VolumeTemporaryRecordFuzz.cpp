// The record of temporaries in progress, read at the start after a crash:
// whatever it holds, only whole entries come out (with device and inode, or
// a name alone, a placeholder's always with its device and inode), within
// the bounds, and they read back the same once written again.
#include <string>

#include "FuzzHarness.h"
#include "vxworks/VolumeTemporaryRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<TemporaryRecordEntry> entries = temporaryRecordParse(fuzz::bytesOf(data, size));
    fuzz::check(entries.size() <= kTemporaryRecordMaxEntries, "no more entries than recorded");
    for (const TemporaryRecordEntry& entry : entries) {
        fuzz::check(!entry.name.empty() && entry.name.size() <= kTemporaryRecordMaxName &&
                        entry.name.find_first_of(std::string("\n\0", 2)) == std::string::npos,
                    "a whole name on one line");
        fuzz::check(entry.kind != TemporaryRecordEntry::Kind::NameOnly || (entry.device == 0 && entry.inode == 0),
                    "a name alone has no device or inode");
    }
    fuzz::check(temporaryRecordParse(temporaryRecordText(entries)) == entries, "the entries read back the same");
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    // As the record's writer leaves it: one write in progress, several on
    // every volume, one named before its temporary was made, one whose
    // commit holds its target's name with a placeholder, and a line a crash
    // cut short.
    const std::string one = temporaryRecordText({{"/Tffs0/.lmsx~0123456789abcdef.tmp", 2049, 131075}});
    seeds.add("one-write", one);
    seeds.add("volumes", temporaryRecordText({{"/Tffs0/InspRoot/.lmsx~00000000000000ff.tmp", 2049, 17},
                                              {"/RamDisk0/.lmsx~a000000000000001.tmp", 64768, 1},
                                              {"host:c/Software/.lmsx~fedcba9876543210.tmp", 2050, 99}}));
    seeds.add("named-before-made",
              temporaryRecordText({{"/Tffs0/.lmsx~0123456789abcdef.tmp", 2049, 131075},
                                   {"/RamDisk0/a b/.lmsx~0000000000000001.tmp", 0, 0,
                                    TemporaryRecordEntry::Kind::NameOnly}}));
    seeds.add("placeholder", temporaryRecordText({{"/Tffs0/a b/.lmsx~0123456789abcdef.tmp", 2049, 131075},
                                                  {"/Tffs0/a b/pcset 2.ini", 2049, 131076,
                                                   TemporaryRecordEntry::Kind::Placeholder}}));
    seeds.add("cut-short", one + one.substr(0, one.size() / 2));
}
