// The record of the temporaries in progress: what its writer writes its
// parser reads back, a damaged record yields only whole entries, and the
// record holds a write's entry from its temporary's creation to its end,
// with many tasks writing at once.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "vxworks/ReplaceTemporary.h"
#include "vxworks/VolumeTemporaryRecord.h"
#include "vxworks/tests/TempDataRoot.h"

namespace {

namespace fs = std::filesystem;

std::string recordText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(TemporaryRecordText, ReadsBackWhatItsWriterWrote)
{
    const std::vector<TemporaryRecordEntry> entries = {
        {"/Tffs0/.lmsx~0123456789abcdef.tmp", 2049, 131075},
        {"host:c/Software/a b/.lmsx~fedcba9876543210.tmp", 0, 18446744073709551615u},
        {"/RamDisk0/InspRoot\\.lmsx~0000000000000000.tmp", 64768, 1},
    };
    EXPECT_EQ(temporaryRecordParse(temporaryRecordText(entries)), entries);
}

// Whatever a crash or a hand left in the record, only whole entries are read.
TEST(TemporaryRecordText, ReadsOnlyWholeEntriesOfADamagedRecord)
{
    const TemporaryRecordEntry whole{"/Tffs0/.lmsx~0123456789abcdef.tmp", 1, 2};
    const std::string line = temporaryRecordText({whole});
    const struct {
        const char* what;
        std::string text;
        size_t entries;
    } cases[] = {
        {"empty", "", 0},
        {"a line cut short", line.substr(0, line.size() - 1), 0},
        {"a line without its name", "1 2\n" + line, 1},
        {"an empty name", "1 2 \n" + line, 1},
        {"a number out of range", "18446744073709551616 2 /Tffs0/x\n" + line, 1},
        {"a number with a sign", "-1 2 /Tffs0/x\n+1 2 /Tffs0/x\n" + line, 1},
        {"a number with letters", "1x 2 /Tffs0/x\n" + line, 1},
        {"a name with a control character", "1 2 /Tffs0/a\rb\n1 2 /Tffs0/\x7f\n" + line, 1},
        {"a name too long", "1 2 /Tffs0/" + std::string(1100, 'n') + "\n" + line, 1},
        {"zero bytes", std::string(5, '\0') + "\n" + line, 1},
        {"more entries than are recorded", [&] {
             std::string many;
             for (size_t i = 0; i < kTemporaryRecordMaxEntries + 10; ++i) {
                 many += line;
             }
             return many;
         }(), kTemporaryRecordMaxEntries},
        {"more bytes than are read", std::string(kTemporaryRecordMaxBytes, '\n') + line, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<TemporaryRecordEntry> read = temporaryRecordParse(c.text);
        EXPECT_EQ(read.size(), c.entries);
        for (const TemporaryRecordEntry& entry : read) {
            EXPECT_EQ(entry, whole);
        }
    }
}

// From a temporary's creation until its commit or discard, the record names
// it with its device and inode; with nothing in progress there is no record.
TEST(TemporaryRecord, HoldsEachTemporaryInProgress)
{
    TempDataRoot root;
    const fs::path record = fs::path(root.path()) / ".temporaries";
    std::vector<std::unique_ptr<ReplaceTemporary>> files;
    for (const char* target : {"/Tffs0/a.ini", "/RamDisk0/b.ins", "host:c.out"}) {
        files.push_back(std::make_unique<ReplaceTemporary>(target, "wb"));
        ASSERT_NE(files.back()->stream(), nullptr) << target;
    }
    std::vector<TemporaryRecordEntry> expected;
    for (const auto& file : files) {
        struct stat st {};
        ASSERT_EQ(fstat(fileno(file->stream()), &st), 0);
        expected.push_back({file->name(), static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)});
    }
    EXPECT_EQ(temporaryRecordParse(recordText(record)), expected);
    EXPECT_TRUE(files[1]->commit(true));
    files[0]->discard();
    EXPECT_EQ(temporaryRecordParse(recordText(record)), std::vector<TemporaryRecordEntry>{expected[2]});
    files.clear();
    EXPECT_FALSE(fs::exists(record));
}

// Entries from many tasks at once: every one goes in and out whole, and
// with all of them out there is no record.
TEST(TemporaryRecord, ManyTasksRecordAtOnce)
{
    TempDataRoot root;
    constexpr int kTasks = 8;
    constexpr int kEntries = 100;
    std::vector<std::thread> tasks;
    for (int t = 0; t < kTasks; ++t) {
        tasks.emplace_back([t] {
            struct stat st {};
            st.st_dev = static_cast<dev_t>(t);
            for (int i = 0; i < kEntries; ++i) {
                st.st_ino = static_cast<ino_t>(i);
                const std::string name = "/Tffs0/.lmsx~" + std::to_string(t) + "-" + std::to_string(i) + ".tmp";
                temporaryRecordAdd(name, st);
                if (i % 2 == 1) {
                    temporaryRecordDrop(name, st);
                    st.st_ino = static_cast<ino_t>(i - 1);
                    temporaryRecordDrop("/Tffs0/.lmsx~" + std::to_string(t) + "-" + std::to_string(i - 1) + ".tmp", st);
                }
            }
        });
    }
    for (std::thread& task : tasks) {
        task.join();
    }
    EXPECT_FALSE(fs::exists(fs::path(root.path()) / ".temporaries"));
    ReplaceTemporary file("/Tffs0/last.ini", "wb");
    ASSERT_NE(file.stream(), nullptr);
    EXPECT_EQ(temporaryRecordParse(recordText(fs::path(root.path()) / ".temporaries")).size(), 1u);
}

}  // namespace
