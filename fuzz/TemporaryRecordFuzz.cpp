// The updater's record of the temporaries it made, a file in the user's state
// folder that anything may have damaged. The input is the record: what is
// read stays within the bounds, names only absolute paths without NUL, and
// reads back the same once written again.
#include <string>
#include <vector>

#include "FuzzHarness.h"
#include "engine/TemporaryRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<flashlane::RecordedTemporary> entries =
        flashlane::ParseTemporaryRecord(fuzz::bytesOf(data, size));
    fuzz::check(entries.size() <= flashlane::kTemporaryRecordEntryLimit, "entries within the bound");
    for (const flashlane::RecordedTemporary& entry : entries) {
        fuzz::check(!entry.path.empty() && entry.path[0] == '/', "paths are absolute");
        fuzz::check(entry.path.size() <= flashlane::kTemporaryRecordPathLimit, "paths within the bound");
        fuzz::check(entry.path.find('\0') == std::string::npos, "paths hold no NUL");
    }
    const std::string written = flashlane::FormatTemporaryRecord(entries);
    if (written.size() <= flashlane::kTemporaryRecordSizeLimit) {
        fuzz::check(flashlane::ParseTemporaryRecord(written) == entries, "the record reads back as written");
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    using Kind = flashlane::RecordedTemporary::Kind;
    seeds.add("empty.txt", flashlane::FormatTemporaryRecord({}));
    seeds.add("record.txt",
              flashlane::FormatTemporaryRecord({
                  {Kind::kFile, 2049, 1234567, "/home/op/backups/SB20260101_1200.bk.tmp-AbC123"},
                  {Kind::kFolder, 2049, 1234570, "/home/op/backups/SB20260101_1200.bk.tmp-Qw3rTy"},
                  {Kind::kFolder, 43, 98765, "/home/op/.cache/flashlane/flashlane-work.tmp-x1Y2z3"},
                  {Kind::kFile, 18446744073709551615ULL, 1, "/media/op/USB STICK/100% line\n4.bk.tmp-a1B2c3"},
              }));
}
