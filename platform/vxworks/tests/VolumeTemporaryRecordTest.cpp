// The record of the temporaries in progress: what its writer writes its
// parser reads back, a damaged record yields only whole entries, and the
// record holds a write's entry from before its temporary's creation to its
// end, with many tasks writing at once, up to its bound, and a commit's
// placeholder from its making to its rename; the start removes only what it
// records as ours, whenever the writer was killed, and is neither held up
// nor stopped by anything standing at the record's name.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "vxworks/ReplaceTemporary.h"
#include "vxworks/VolumeTemporaryRecord.h"
#include "vxworks/atomicReplace.h"
#include "vxworks/console.h"
#include "vxworks/tests/SimulatedRenameFileSystem.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/tests/TemporariesIn.h"

namespace {

namespace fs = std::filesystem;
using RecordKind = TemporaryRecordEntry::Kind;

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
        {"/Tffs0/- -/.lmsx~00000000000000ff.tmp", 0, 0, RecordKind::NameOnly},
        {"/Tffs0/placeholder 1 2/pcset.ini", 2049, 17, RecordKind::Placeholder},
        {"host:c/- - x", 0, 0, RecordKind::Placeholder},
    };
    EXPECT_EQ(temporaryRecordParse(temporaryRecordText(entries)), entries);
}

// A record the previous versions left (device and inode on every line, or
// a name alone) is read as it was meant; an entry that has only its name,
// and a placeholder's, are written so.
TEST(TemporaryRecordText, ReadsThePreviousVersionsRecord)
{
    const std::string previous = "2049 131075 /Tffs0/.lmsx~0123456789abcdef.tmp\n"
                                 "64768 1 /RamDisk0/a b/.lmsx~fedcba9876543210.tmp\n"
                                 "- - /Tffs0/.lmsx~00000000000000ff.tmp\n";
    EXPECT_EQ(temporaryRecordParse(previous),
              (std::vector<TemporaryRecordEntry>{{"/Tffs0/.lmsx~0123456789abcdef.tmp", 2049, 131075},
                                                 {"/RamDisk0/a b/.lmsx~fedcba9876543210.tmp", 64768, 1},
                                                 {"/Tffs0/.lmsx~00000000000000ff.tmp", 0, 0, RecordKind::NameOnly}}));
    EXPECT_EQ(temporaryRecordText({{"/Tffs0/.lmsx~0123456789abcdef.tmp", 0, 0, RecordKind::NameOnly}}),
              "- - /Tffs0/.lmsx~0123456789abcdef.tmp\n");
    EXPECT_EQ(temporaryRecordText({{"/Tffs0/pcset.ini", 2049, 17, RecordKind::Placeholder}}),
              "placeholder 2049 17 /Tffs0/pcset.ini\n");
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
        {"one number unknown", "- 2 /Tffs0/x\n1 - /Tffs0/x\n" + line, 1},
        {"an unknown number spelt otherwise", "-- - /Tffs0/x\n- -0 /Tffs0/x\n" + line, 1},
        {"a name only, without the name", "- - \n- -\n" + line, 1},
        {"a placeholder without its device or inode", "placeholder - - /Tffs0/x\nplaceholder 1 - /Tffs0/x\n" + line,
         1},
        {"a placeholder without its name", "placeholder 1 2\nplaceholder 1 2 \nplaceholder\n" + line, 1},
        {"a placeholder's mark spelt otherwise",
         "Placeholder 1 2 /Tffs0/x\nplaceholder  1 2 /Tffs0/x\nplaceholder1 2 /Tffs0/x\n"
         "- placeholder 1 2 /x\n" +
             line,
         1},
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

// The longest record its writer can leave, every write in progress with
// its placeholder beside its temporary and every number and name as long
// as they come, is read whole.
TEST(TemporaryRecordText, ReadsTheLongestRecordWhole)
{
    std::vector<TemporaryRecordEntry> entries;
    const std::string name = "/Tffs0/" + std::string(kTemporaryRecordMaxName - 7, 'n');
    for (size_t i = 0; i < kTemporaryRecordMaxWrites; ++i) {
        entries.push_back({name, UINT64_MAX, UINT64_MAX, RecordKind::Temporary});
        entries.push_back({name, UINT64_MAX, UINT64_MAX, RecordKind::Placeholder});
    }
    const std::string text = temporaryRecordText(entries);
    EXPECT_LE(text.size(), kTemporaryRecordMaxBytes);
    EXPECT_TRUE(temporaryRecordParse(text) == entries);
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
                    temporaryRecordDrop(name);
                    temporaryRecordDrop("/Tffs0/.lmsx~" + std::to_string(t) + "-" + std::to_string(i - 1) + ".tmp");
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

// How a child process ended: its exit status, or -1 when it was killed, by
// a signal or by the test after the time it had.
int exitOfChild(pid_t child, std::chrono::seconds within)
{
    const int watch = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    pollfd ended{watch, POLLIN, 0};
    if (watch < 0 || poll(&ended, 1, static_cast<int>(within.count() * 1000)) != 1) {
        kill(child, SIGKILL);
    }
    if (watch >= 0) {
        close(watch);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What the start finds at the names a killed program's record gives, and
// whether it goes: a temporary as recorded goes, and one whose entry has
// only its name (the kill came between its creation and its entry's
// completion) goes while it is an empty file with no other name; anything
// else stays, a file or link put at a recorded temporary's name above all.
TEST(TemporaryRecord, AStartRemovesOnlyWhatItRecordedAsOurs)
{
    TempDataRoot root;
    const fs::path flash = fs::path(root.path()) / "Tffs0";
    const fs::path outside = fs::path(root.path()) / "outside";
    std::ofstream(outside) << "not the volume's";
    enum class Found { AsMade, ReplacedByAFile, ReplacedByALink, Empty, Written, EmptyAndNamedElsewhere, Folder,
                       LinkToAnEmptyFile, Nothing };
    const struct {
        const char* what;
        bool nameOnly;  // as recorded before its file was created
        Found found;
        bool namedAsOurs;
        bool removed;
    } cases[] = {
        {"a temporary as made", false, Found::AsMade, true, true},
        {"a file put at a recorded temporary's name", false, Found::ReplacedByAFile, true, false},
        {"a link put at a recorded temporary's name", false, Found::ReplacedByALink, true, false},
        {"a file as recorded, not named as ours", false, Found::AsMade, false, false},
        {"an empty temporary recorded by name", true, Found::Empty, true, true},
        {"a written file at a name recorded alone", true, Found::Written, true, false},
        {"an empty file that has another name too", true, Found::EmptyAndNamedElsewhere, true, false},
        {"a folder at a name recorded alone", true, Found::Folder, true, false},
        {"a link to an empty file at a name recorded alone", true, Found::LinkToAnEmptyFile, true, false},
        {"an empty file recorded alone, not named as ours", true, Found::Empty, false, false},
        {"nothing at a name recorded alone", true, Found::Nothing, true, true},
    };
    std::vector<TemporaryRecordEntry> entries;
    std::vector<fs::path> paths;
    std::vector<fs::path> otherNames;  // what must stay whatever happens
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        const std::string leaf = c.namedAsOurs ? fs::path(atomicReplaceTemporary("x")).filename().string()
                                               : "users-" + std::to_string(i) + ".tmp";
        const fs::path path = flash / leaf;
        const fs::path beside = path.string() + ".new";
        paths.push_back(path);
        switch (c.found) {
            case Found::AsMade:
            case Found::ReplacedByAFile:
            case Found::ReplacedByALink:
                std::ofstream(path) << "half a write";
                break;
            case Found::Empty:
            case Found::EmptyAndNamedElsewhere:
                std::ofstream{path};
                break;
            case Found::Written:
                std::ofstream(path) << "bytes";
                break;
            case Found::Folder:
                fs::create_directory(path);
                break;
            case Found::LinkToAnEmptyFile:
                otherNames.push_back(flash / ("empty-" + std::to_string(i)));
                std::ofstream{otherNames.back()};
                fs::create_symlink(otherNames.back(), path);
                break;
            case Found::Nothing:
                break;
        }
        struct stat made {};
        ASSERT_TRUE(c.found == Found::Nothing || lstat(path.c_str(), &made) == 0) << c.what;
        // Made beside it and renamed over it: another inode, as another writer's file has.
        if (c.found == Found::ReplacedByAFile) {
            std::ofstream(beside) << "another writer's";
            fs::rename(beside, path);
        } else if (c.found == Found::ReplacedByALink) {
            fs::create_symlink(outside, beside);
            fs::rename(beside, path);
        } else if (c.found == Found::EmptyAndNamedElsewhere) {
            otherNames.push_back(flash / ("users-link-" + std::to_string(i)));
            fs::create_hard_link(path, otherNames.back());
        }
        entries.push_back(c.nameOnly ? TemporaryRecordEntry{"/Tffs0/" + leaf, 0, 0, RecordKind::NameOnly}
                                     : TemporaryRecordEntry{"/Tffs0/" + leaf, static_cast<uint64_t>(made.st_dev),
                                                            static_cast<uint64_t>(made.st_ino)});
    }
    const fs::path record = fs::path(root.path()) / ".temporaries";
    std::ofstream(record) << temporaryRecordText(entries);

    temporaryRecordRemoveLeftovers(atomicReplaceIsTemporary);

    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(fs::exists(fs::symlink_status(paths[i])), !cases[i].removed) << cases[i].what;
    }
    EXPECT_EQ(recordText(paths[1]), "another writer's");
    for (const fs::path& other : otherNames) {
        EXPECT_TRUE(fs::exists(other)) << other;
    }
    EXPECT_TRUE(fs::exists(outside));
    EXPECT_FALSE(fs::exists(record)) << "the record starts anew";
}

// A writer killed between its temporary's creation and its entry's
// completion leaves a temporary that the next start knows as its own and
// removes; the file it was to replace stays. Each start is a process of its
// own: the killed writer is one.
TEST(TemporaryRecord, AWriterKilledAsItsTemporaryIsMadeLeavesNoneUnknown)
{
    TempDataRoot root;
    const fs::path flash = fs::path(root.path()) / "Tffs0";
    std::ofstream(flash / "pcset.ini") << "the settings";
    const pid_t writer = fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        ReplaceTemporary::setCreateHookForTests([](const std::string&) { _exit(0); });
        ReplaceTemporary killed("/Tffs0/pcset.ini", "wb");
        _exit(1);
    }
    ASSERT_EQ(exitOfChild(writer, std::chrono::seconds(30)), 0) << "the writer did not come to its temporary";
    ASSERT_EQ(temporariesIn(flash).size(), 1u);

    temporaryRecordRemoveLeftovers(atomicReplaceIsTemporary);

    EXPECT_TRUE(temporariesIn(flash).empty());
    EXPECT_EQ(recordText(flash / "pcset.ini"), "the settings");
    EXPECT_FALSE(fs::exists(fs::path(root.path()) / ".temporaries"));
}

// The record's entry of the placeholder at a sensor name, as it stands at
// its host path now.
TemporaryRecordEntry placeholderAt(const std::string& sensorName, const fs::path& path)
{
    struct stat made {};
    lstat(path.c_str(), &made);
    return {sensorName, static_cast<uint64_t>(made.st_dev), static_cast<uint64_t>(made.st_ino),
            RecordKind::Placeholder};
}

bool recordHolds(const std::vector<TemporaryRecordEntry>& entries, const TemporaryRecordEntry& entry)
{
    return std::find(entries.begin(), entries.end(), entry) != entries.end();
}

// A writer killed after its commit without replacing, on a file system
// without hard links, has made its placeholder at the target's name and
// before the rename leaves the placeholder recorded; the next start removes
// it while it is still the empty file made, and leaves whatever stands there
// otherwise: another file put at its name, the placeholder written into or
// given another name. The killed writer is a process of its own.
TEST(TemporaryRecord, AWriterKilledBeforeItsPlaceholderIsRenamedOverLeavesItToTheStart)
{
    enum class Then { Nothing, AnEmptyFilePutThere, WrittenInto, NamedElsewhere };
    const struct {
        const char* what;
        Then then;
        bool removed;
    } cases[] = {
        {"the placeholder as made", Then::Nothing, true},
        {"an empty file put at its name", Then::AnEmptyFilePutThere, false},
        {"the placeholder written into", Then::WrittenInto, false},
        {"the placeholder given another name", Then::NamedElsewhere, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDataRoot root;
        const fs::path flash = fs::path(root.path()) / "Tffs0";
        const fs::path target = flash / "pcset.ini";
        const fs::path record = fs::path(root.path()) / ".temporaries";
        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            atomicReplaceSimulateWithoutLinksForTests(true);
            ReplaceTemporary::setPlaceholderHookForTests([](const std::string&) { _exit(0); });
            ReplaceTemporary killed("/Tffs0/pcset.ini", "wb");
            if (killed.stream() != nullptr) {
                std::fputs("the new settings", killed.stream());
                killed.commit(false);
            }
            _exit(1);
        }
        ASSERT_EQ(exitOfChild(writer, std::chrono::seconds(30)), 0) << "the writer did not come to its placeholder";
        ASSERT_TRUE(fs::is_regular_file(target));
        EXPECT_EQ(fs::file_size(target), 0u);
        EXPECT_TRUE(recordHolds(temporaryRecordParse(recordText(record)), placeholderAt("/Tffs0/pcset.ini", target)))
            << recordText(record);
        EXPECT_EQ(temporariesIn(flash).size(), 1u) << "its temporary";
        const fs::path beside = flash / "beside";
        switch (c.then) {
            case Then::Nothing:
                break;
            case Then::AnEmptyFilePutThere:
                std::ofstream{beside};
                fs::rename(beside, target);
                break;
            case Then::WrittenInto:
                std::ofstream(target, std::ios::app) << "the user's";
                break;
            case Then::NamedElsewhere:
                fs::create_hard_link(target, beside);
                break;
        }

        temporaryRecordRemoveLeftovers(atomicReplaceIsTemporary);

        EXPECT_EQ(fs::exists(fs::symlink_status(target)), !c.removed);
        EXPECT_EQ(recordText(target), c.then == Then::WrittenInto ? "the user's" : "");
        EXPECT_EQ(fs::exists(beside), c.then == Then::NamedElsewhere);
        EXPECT_TRUE(temporariesIn(flash).empty());
        EXPECT_FALSE(fs::exists(record)) << "the record starts anew";
    }
}

// A commit without replacing, on a file system without hard links, holds
// the target's name with a placeholder that the record holds from its
// making to the rename that takes its place, even with every write the
// record takes in progress. Whether the commit takes the name, finds it
// taken, or is refused because the record cannot take its placeholder (its
// name too long, where the temporary's fits), it leaves only what it
// committed: no placeholder, no temporary, no entry.
TEST(ReplaceTemporaryPlaceholder, IsRecordedFromItsMakingToItsRename)
{
    enum class Target { Free, Taken, TooLongForTheRecord, AmongAllWrites };
    const struct {
        const char* what;
        Target target;
        bool committed;
    } cases[] = {
        {"a free name", Target::Free, true},
        {"a taken name", Target::Taken, false},
        {"a name too long for the record", Target::TooLongForTheRecord, false},
        {"with every write the record takes in progress", Target::AmongAllWrites, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDataRoot root;
        const fs::path record = fs::path(root.path()) / ".temporaries";
        std::string name = "/Tffs0/new.ini";
        if (c.target == Target::TooLongForTheRecord) {
            std::string deep = "/Tffs0";
            for (int i = 0; i < 4; ++i) {
                deep += "/" + std::string(200, 'd');
            }
            fs::create_directories(root.path() + deep);
            name = deep + "/" + std::string(240, 'n') + ".ini";
            ASSERT_LE(atomicReplaceTemporary(name).size(), kTemporaryRecordMaxName);
        }
        const fs::path target = root.path() + name;
        if (c.target == Target::Taken) {
            std::ofstream(target) << "the user's";
        }
        if (c.target == Target::AmongAllWrites) {
            for (size_t i = 0; i + 1 < kTemporaryRecordMaxWrites; ++i) {
                ASSERT_TRUE(temporaryRecordReserve(atomicReplaceTemporary("/Tffs0/held"))) << i;
            }
        }
        const SimulatedRenameFileSystem fileSystem(RenameFileSystem::WithoutFlagOrLinks);
        std::vector<TemporaryRecordEntry> recordedThen;
        TemporaryRecordEntry placeholder;
        ReplaceTemporary::setPlaceholderHookForTests([&](const std::string& made) {
            recordedThen = temporaryRecordParse(recordText(record));
            placeholder = placeholderAt(made, target);
        });
        {
            ReplaceTemporary file(name.c_str(), "wb");
            ASSERT_NE(file.stream(), nullptr);
            std::fputs("the new file", file.stream());
            EXPECT_EQ(file.commit(false), c.committed);
        }
        ReplaceTemporary::setPlaceholderHookForTests(nullptr);
        if (c.committed) {
            EXPECT_EQ(placeholder.name, name);
            EXPECT_TRUE(recordHolds(recordedThen, placeholder)) << "the placeholder was not recorded";
        } else {
            EXPECT_TRUE(placeholder.name.empty()) << "a placeholder came to its rename";
        }
        EXPECT_EQ(fs::exists(target), c.target != Target::TooLongForTheRecord);
        EXPECT_EQ(recordText(target), c.committed ? "the new file" : c.target == Target::Taken ? "the user's" : "");
        EXPECT_TRUE(temporariesIn(fs::path(root.path()) / "Tffs0").empty());
        if (c.target == Target::AmongAllWrites) {
            EXPECT_EQ(temporaryRecordParse(recordText(record)).size(), kTemporaryRecordMaxWrites - 1);
            temporaryRecordRemoveLeftovers(atomicReplaceIsTemporary);
        }
        EXPECT_FALSE(fs::exists(record)) << "an entry stayed";
    }
}

// Up to the bound every write's temporary is recorded; a write beyond it,
// or one the record cannot take, is refused before its temporary is made
// (and one beyond the bound says so), rather than make one that a kill
// would leave for good.
TEST(TemporaryRecord, AWriteTheRecordCannotTakeIsRefused)
{
    TempDataRoot root;
    const fs::path flash = fs::path(root.path()) / "Tffs0";
    const fs::path record = fs::path(root.path()) / ".temporaries";
    // Counts the temporaries made; puts a folder at the record's name once
    // one is made, when asked to.
    int made = 0;
    bool blockOnceMade = false;
    struct CreateHook {
        explicit CreateHook(std::function<void(const std::string&)> hook)
        {
            ReplaceTemporary::setCreateHookForTests(std::move(hook));
        }
        ~CreateHook() { ReplaceTemporary::setCreateHookForTests(nullptr); }
    } hook([&](const std::string&) {
        ++made;
        std::error_code ec;
        if (blockOnceMade && fs::remove(record, ec)) {
            fs::create_directories(record / "in the way", ec);
        }
    });
    for (size_t i = 0; i + 1 < kTemporaryRecordMaxWrites; ++i) {
        ASSERT_TRUE(temporaryRecordReserve(atomicReplaceTemporary("/Tffs0/held"))) << i;
    }
    auto last = std::make_unique<ReplaceTemporary>("/Tffs0/last.ini", "wb");
    ASSERT_NE(last->stream(), nullptr) << "the bound's last place";
    {
        ConsoleCapture console;
        made = 0;
        ReplaceTemporary beyond("/Tffs0/beyond.ini", "wb");
        EXPECT_EQ(made, 0);
        EXPECT_EQ(beyond.stream(), nullptr);
        EXPECT_EQ(beyond.error(), ENFILE);
        EXPECT_EQ(console.text(),
                  "ReplaceTemporary - /Tffs0/beyond.ini not written: too many files are being written at once\n");
    }
    EXPECT_EQ(temporariesIn(flash).size(), 1u) << "the refused write made one";
    EXPECT_EQ(temporaryRecordParse(recordText(record)).size(), kTemporaryRecordMaxWrites) << "the record read whole";
    last.reset();
    {
        ReplaceTemporary freed("/Tffs0/beyond.ini", "wb");
        EXPECT_NE(freed.stream(), nullptr) << "a place freed is taken again";
    }
    // As a start empties the record, in one rewrite rather than one a name.
    temporaryRecordRemoveLeftovers(atomicReplaceIsTemporary);
    EXPECT_FALSE(fs::exists(record));

    // A record that cannot be written, before the temporary is made or
    // once it is, and a name longer than the record takes.
    std::string deep;
    for (int i = 0; i < 5; ++i) {
        deep += "/" + std::string(200, 'd');
    }
    fs::create_directories(flash.string() + deep);
    enum class InTheWay { Nothing, AtFirst, OnceMade };
    const struct {
        const char* what;
        InTheWay folderAtRecord;
        std::string target;
        int error;
    } cases[] = {
        {"a folder at the record's name", InTheWay::AtFirst, "/Tffs0/a.ini", kTemporaryRecordInTheWay},
        {"a folder at the record's name once the temporary is made", InTheWay::OnceMade, "/Tffs0/a.ini",
         kTemporaryRecordInTheWay},
        {"a name too long for the record", InTheWay::Nothing, "/Tffs0" + deep + "/a.ini", ENAMETOOLONG},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.folderAtRecord == InTheWay::AtFirst) {
            fs::create_directories(record / "in the way");
        }
        blockOnceMade = c.folderAtRecord == InTheWay::OnceMade;
        made = 0;
        ConsoleCapture console;
        ReplaceTemporary refused(c.target.c_str(), "wb");
        EXPECT_EQ(made, blockOnceMade ? 1 : 0);
        EXPECT_EQ(refused.stream(), nullptr);
        EXPECT_EQ(refused.error(), c.error);
        // The cause named where someone at the sensor looks.
        EXPECT_EQ(console.text().find(record.string() + " is a folder in the way of the record of temporaries") !=
                      std::string::npos,
                  c.folderAtRecord != InTheWay::Nothing)
            << console.text();
        EXPECT_TRUE(temporariesIn(flash).empty()) << "in the folder or below";
        fs::remove_all(record);
    }
}

// A FIFO at the record's name, or at the name it is rewritten through,
// holds up neither the start nor a write, whether something writes to it
// or not, and what comes through it is not taken for the record: the
// record is read only when it is a regular file. The start runs in a
// process of its own, ended if it is held up.
TEST(TemporaryRecord, AFifoAtTheRecordsNameHoldsUpNothing)
{
    for (const bool written : {false, true}) {
        SCOPED_TRACE(written ? "a writer at the FIFO's other end" : "nobody at the FIFO's other end");
        TempDataRoot root;
        const fs::path record = fs::path(root.path()) / ".temporaries";
        const fs::path flash = fs::path(root.path()) / "Tffs0";
        ASSERT_EQ(mkfifo(record.c_str(), 0600), 0);
        ASSERT_EQ(mkfifo((record.string() + ".new").c_str(), 0600), 0);
        // An empty file named as ours, which a line that came through the
        // FIFO would have the start remove.
        const std::string users = fs::path(atomicReplaceTemporary("x")).filename().string();
        std::ofstream{flash / users};
        const int writer = written ? open(record.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC) : -1;
        const std::string line = "- - /Tffs0/" + users + "\n";
        ASSERT_TRUE(!written || write(writer, line.data(), line.size()) == static_cast<ssize_t>(line.size()));
        const pid_t start = fork();
        ASSERT_GE(start, 0);
        if (start == 0) {
            temporaryRecordRemoveLeftovers(atomicReplaceIsTemporary);
            ReplaceTemporary file("/Tffs0/after.ini", "wb");
            _exit(file.stream() != nullptr && file.commit(true) ? 0 : 1);
        }
        EXPECT_EQ(exitOfChild(start, std::chrono::seconds(10)), 0) << "held up, or the write failed";
        if (writer >= 0) {
            close(writer);
        }
        EXPECT_TRUE(fs::exists(flash / "after.ini"));
        EXPECT_TRUE(fs::exists(flash / users));
        EXPECT_TRUE(fs::is_fifo(fs::symlink_status(record))) << "a FIFO put there is not ours to remove";
    }
}

// What stands below path, and path itself: each name with its kind and a
// file's bytes or a link's target.
std::vector<std::string> standing(const fs::path& path)
{
    const auto describe = [](const fs::path& at, const std::string& name) {
        const fs::file_status status = fs::symlink_status(at);
        if (fs::is_symlink(status)) {
            return name + " -> " + fs::read_symlink(at).string();
        }
        if (fs::is_regular_file(status)) {
            return name + ": " + recordText(at);
        }
        return name + (fs::is_directory(status) ? "/" : fs::is_fifo(status) ? " (FIFO)" : " (?)");
    };
    std::vector<std::string> found{describe(path, ".")};
    std::error_code ec;
    if (fs::is_directory(fs::symlink_status(path))) {
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(path, ec)) {
            found.push_back(describe(entry.path(), entry.path().lexically_relative(path).string()));
        }
    }
    std::sort(found.begin(), found.end());
    return found;
}

// Something other than a regular file put by hand at the record's name, or
// at the name it is rewritten through, stops no start and no write: the
// start names it on the console once and keeps the record beside it, where
// a writer killed meanwhile is found by the next start, whether the thing is
// still there then or was taken away. With the name beside it taken too the
// record is kept for the run alone: the killed writer's temporary stays, as
// nothing recorded it. Nothing put there is removed or changed.
TEST(TemporaryRecord, SomethingAtTheRecordsNameStopsNoStart)
{
    enum class Put { Folder, Link, Fifo };
    struct Thing {
        const char* name;
        Put put;
    };
    const std::string fallback = "/.temporaries.fallback";
    const struct {
        const char* what;
        std::vector<Thing> things;
        bool takenAwayBeforeTheNextStart;
        bool recordKept;  // at the name beside it, so that the killed writer's temporary goes
        std::vector<std::string> lines;
    } cases[] = {
        {"a folder at the record's name", {{".temporaries", Put::Folder}}, false, true,
         {"{root}/.temporaries is a folder in the way of the record of temporaries; remove or rename it: until "
          "then the record is kept in {root}" + fallback}},
        {"a folder at the name the record is rewritten through", {{".temporaries.new", Put::Folder}}, false, true,
         {"{root}/.temporaries.new is a folder in the way of the record of temporaries; remove or rename it: "
          "until then the record is kept in {root}" + fallback}},
        {"a folder at the record's name, taken away before the next start", {{".temporaries", Put::Folder}}, true,
         true,
         {"{root}/.temporaries is a folder in the way of the record of temporaries; remove or rename it: until "
          "then the record is kept in {root}" + fallback}},
        {"a link at the record's name", {{".temporaries", Put::Link}}, false, true,
         {"{root}/.temporaries is a symbolic link in the way of the record of temporaries; remove or rename it: "
          "until then the record is kept in {root}" + fallback}},
        {"a folder at the record's name and a FIFO beside it",
         {{".temporaries", Put::Folder}, {".temporaries.fallback", Put::Fifo}}, false, false,
         {"{root}/.temporaries is a folder in the way of the record of temporaries; remove or rename it: until "
          "then files left by a crash cannot be cleaned up",
          "{root}/.temporaries.fallback is a FIFO in the way of the record of temporaries; remove or rename it: "
          "until then files left by a crash cannot be cleaned up"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDataRoot root;
        const fs::path data(root.path());
        const fs::path flash = data / "Tffs0";
        std::ofstream(data / "outside") << "the user's";
        std::vector<std::vector<std::string>> before;
        for (const Thing& thing : c.things) {
            const fs::path at = data / thing.name;
            switch (thing.put) {
                case Put::Folder:
                    fs::create_directories(at / "inner");
                    std::ofstream(at / "notes.txt") << "the user's notes";
                    std::ofstream(at / "inner" / "image.bmp") << "pixels";
                    break;
                case Put::Link:
                    fs::create_symlink(data / "outside", at);
                    break;
                case Put::Fifo:
                    ASSERT_EQ(mkfifo(at.c_str(), 0600), 0);
                    break;
            }
            before.push_back(standing(at));
        }
        std::string expected;
        for (const std::string& line : c.lines) {
            std::string text = "temporaryRecordRemoveLeftovers() - " + line + "\n";
            for (size_t at; (at = text.find("{root}")) != std::string::npos;) {
                text.replace(at, 6, root.path());
            }
            expected += text;
        }
        const auto start = [&] {
            ConsoleCapture console;
            temporaryRecordRemoveLeftovers(atomicReplaceIsTemporary);
            for (const char* target : {"/Tffs0/a.ini", "/Tffs0/b.ini"}) {
                ReplaceTemporary file(target, "wb");
                EXPECT_NE(file.stream(), nullptr) << target;
                EXPECT_TRUE(file.stream() != nullptr && std::fputs(target, file.stream()) >= 0 && file.commit(true));
                EXPECT_EQ(recordText(flash / fs::path(target).filename()), target);
            }
            return console.text();
        };
        EXPECT_EQ(start(), expected);

        const pid_t writer = fork();
        ASSERT_GE(writer, 0);
        if (writer == 0) {
            ReplaceTemporary killed("/Tffs0/a.ini", "wb");
            _exit(killed.stream() != nullptr && std::fputs("half", killed.stream()) >= 0 &&
                          std::fflush(killed.stream()) == 0
                      ? 0
                      : 1);
        }
        ASSERT_EQ(exitOfChild(writer, std::chrono::seconds(30)), 0) << "the writer did not come to its temporary";
        ASSERT_EQ(temporariesIn(flash).size(), 1u);
        if (c.takenAwayBeforeTheNextStart) {
            for (const Thing& thing : c.things) {
                fs::remove_all(data / thing.name);
            }
        }

        EXPECT_EQ(start(), c.takenAwayBeforeTheNextStart ? "" : expected);
        EXPECT_EQ(temporariesIn(flash).size(), c.recordKept ? 0u : 1u);
        EXPECT_EQ(recordText(flash / "a.ini"), "/Tffs0/a.ini") << "the killed writer's file";
        for (size_t i = 0; i < c.things.size() && !c.takenAwayBeforeTheNextStart; ++i) {
            EXPECT_EQ(standing(data / c.things[i].name), before[i]) << c.things[i].name;
        }
        EXPECT_EQ(recordText(data / "outside"), "the user's");
        for (const fs::path& record : {data / ".temporaries", fs::path(root.path() + fallback)}) {
            EXPECT_FALSE(fs::is_regular_file(fs::symlink_status(record))) << record << ": an entry stayed";
        }
    }
}

}  // namespace
