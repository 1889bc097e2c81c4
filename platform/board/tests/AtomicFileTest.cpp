// Writes through a temporary of their own: a user's file at the name writers
// once shared, two writers of one file, the temporaries of writes cut short
// by a kill (removed at the next start from every volume and its folders
// when recorded as ours; nothing else goes), and a clean stop, which lets a save that has begun
// finish whole, is not held up by one that has ended, and admits none after it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "board/AtomicFile.h"
#include "board/SaveInProgress.h"
#include "board/boardFile.h"
#include "vxworks/VolumeTemporaryRecord.h"
#include "vxworks/atomicReplace.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/tests/TemporariesIn.h"

namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A file at the name that writers once shared ("<target>.tmp") is a user's
// like any other: a committed or a discarded write leaves it, and a hard
// link there leads to nothing that the write touches.
TEST(AtomicFileTest, AUsersFileAtTheOldTemporaryNameIsLeftAlone)
{
    TempDataRoot root;
    const fs::path outside = fs::path(root.path()) / "outside.ini";
    const fs::path target = fs::path(root.path()) / "Tffs0/pcset.ini";
    const fs::path users = target.string() + ".tmp";
    for (const bool commit : {true, false}) {
        std::ofstream(target) << "old";
        std::ofstream(outside) << "outside";
        fs::remove(users);
        fs::create_hard_link(outside, users);
        {
            lmsx::AtomicFile file("/Tffs0/pcset.ini", "wb");
            ASSERT_TRUE(file.isOpen()) << commit;
            std::fputs("new", file.stream());
            if (commit) {
                EXPECT_TRUE(file.commit());
            }
        }
        EXPECT_EQ(textOf(outside), "outside") << commit;
        EXPECT_EQ(textOf(users), "outside") << commit << ": the user's file is still there";
        EXPECT_EQ(textOf(target), commit ? "new" : "old") << commit;
        EXPECT_TRUE(temporariesIn(root.path()).empty()) << commit;
    }
}

// A write that must not replace anything: its name is empty until the file
// is whole, and whatever appears at the name meanwhile (under any case) is
// left as it is, with the write's temporary gone.
TEST(AtomicFileTest, ACommitWithoutReplacingTakesOnlyAFreeName)
{
    struct Case {
        const char* name;
        const char* appears;  // what is put at the name while the write is open; null for nothing
    };
    const Case cases[] = {
        {"the name stays free", nullptr},
        {"a file appears", "pcset.ini"},
        {"a file appears under another case", "PCSET.INI"},
    };
    for (const Case& c : cases) {
        TempDataRoot root;
        const fs::path folder = fs::path(root.path()) / "Tffs0";
        lmsx::AtomicFile file("/Tffs0/pcset.ini", "wb");
        ASSERT_TRUE(file.isOpen()) << c.name;
        std::fputs("new", file.stream());
        std::fflush(file.stream());
        EXPECT_FALSE(fs::exists(folder / "pcset.ini")) << c.name << ": nothing at the name before the commit";
        if (c.appears != nullptr) {
            std::ofstream(folder / c.appears) << "theirs";
        }
        EXPECT_EQ(file.commitWithoutReplacing(), c.appears == nullptr) << c.name;
        EXPECT_EQ(textOf(folder / (c.appears != nullptr ? c.appears : "pcset.ini")),
                  c.appears != nullptr ? "theirs" : "new")
            << c.name;
        EXPECT_TRUE(temporariesIn(root.path()).empty()) << c.name;
    }
}

// A thread that runs the calls it is given one at a time, each to its end
// before run() returns: a writer of its own, whose steps the test orders.
class WriterThread {
public:
    WriterThread() : thread_([this] { serve(); }) {}
    ~WriterThread()
    {
        run(nullptr);
        thread_.join();
    }
    WriterThread(const WriterThread&) = delete;
    WriterThread& operator=(const WriterThread&) = delete;

    // A null call ends the thread.
    void run(std::function<void()> call)
    {
        std::unique_lock<std::mutex> hold(lock_);
        call_ = std::move(call);
        stopping_ = call_ == nullptr;
        pending_ = true;
        changed_.notify_all();
        changed_.wait(hold, [this] { return !pending_; });
    }

private:
    void serve()
    {
        for (;;) {
            std::unique_lock<std::mutex> hold(lock_);
            changed_.wait(hold, [this] { return pending_; });
            if (stopping_) {
                pending_ = false;
                changed_.notify_all();
                return;
            }
            call_();
            pending_ = false;
            changed_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable changed_;
    std::function<void()> call_;
    bool pending_ = false;
    bool stopping_ = false;
    std::thread thread_;
};

// One writer of the file on a thread of its own: opens, writes its first
// half, then either commits its whole text or fails, as a decompression
// that meets a truncated stream does, and discards what it wrote.
class Writer {
public:
    Writer(std::string text, bool fails) : text_(std::move(text)), fails_(fails) {}

    void open(const char* target)
    {
        thread_.run([this, target] {
            file_ = std::make_unique<lmsx::AtomicFile>(target, "wb");
            if (file_->isOpen()) {
                std::fputs(text_.substr(0, text_.size() / 2).c_str(), file_->stream());
                std::fflush(file_->stream());
            }
        });
    }
    void finish()
    {
        thread_.run([this] {
            if (fails_) {
                file_.reset();
                return;
            }
            std::fputs(text_.substr(text_.size() / 2).c_str(), file_->stream());
            committed_ = file_->commit();
            file_.reset();
        });
    }
    bool committed() const { return committed_; }

private:
    std::string text_;
    bool fails_;
    std::unique_ptr<lmsx::AtomicFile> file_;
    bool committed_ = false;
    WriterThread thread_;
};

// Two writers of one file, in every order of their steps: each commits a
// whole file or nothing, the one that fails changes nothing, and of two
// that commit the last one wins.
TEST(AtomicFileTest, TwoWritersOfOneFileEachCommitAWholeFileOrNothing)
{
    enum Step { OpenA, OpenB, FinishA, FinishB };
    const struct {
        bool bFails;
        std::vector<Step> steps;
        const char* expected;  // the file after both
    } cases[] = {
        {true, {OpenA, OpenB, FinishA, FinishB}, "A's whole text"},
        {true, {OpenA, OpenB, FinishB, FinishA}, "A's whole text"},
        {true, {OpenB, OpenA, FinishB, FinishA}, "A's whole text"},
        {true, {OpenB, OpenA, FinishA, FinishB}, "A's whole text"},
        {false, {OpenA, OpenB, FinishA, FinishB}, "B's whole text"},
        {false, {OpenA, OpenB, FinishB, FinishA}, "A's whole text"},
    };
    const char* const names = "ABAB";
    for (const auto& c : cases) {
        std::string order;
        for (Step step : c.steps) {
            order += std::string(step < FinishA ? "open " : "finish ") + names[step] + ", ";
        }
        SCOPED_TRACE(order + (c.bFails ? "B fails" : "both commit"));
        TempDataRoot root;
        const fs::path target = fs::path(root.path()) / "Tffs0/mod.out";
        std::ofstream(target) << "the file that was there";
        Writer a("A's whole text", false);
        Writer b(c.bFails ? "B's text cut short" : "B's whole text", c.bFails);
        Writer* const writers[] = {&a, &b, &a, &b};
        for (Step step : c.steps) {
            if (step < FinishA) {
                writers[step]->open("/Tffs0/mod.out");
            } else {
                writers[step]->finish();
            }
        }
        EXPECT_TRUE(a.committed());
        EXPECT_EQ(b.committed(), !c.bFails);
        EXPECT_EQ(textOf(target), c.expected);
        EXPECT_TRUE(temporariesIn(root.path()).empty());
    }
}

// The temporary a write leaves when its process is killed while writing:
// written in a child process that ends without a commit or a discard. Its
// sensor name, or empty when it could not be made.
std::string temporaryOfAKilledWrite(const char* target)
{
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) {
        return "";
    }
    const pid_t child = fork();
    if (child == 0) {
        lmsx::AtomicFile file(target, "wb");
        std::fputs("half a write", file.stream());
        std::fflush(file.stream());
        const std::string& name = file.temporaryName();
        const bool told = file.isOpen() && write(pipeEnds[1], name.data(), name.size()) == static_cast<ssize_t>(name.size());
        _exit(told ? 0 : 1);
    }
    close(pipeEnds[1]);
    std::string name(4096, '\0');
    const ssize_t got = read(pipeEnds[0], name.data(), name.size());
    close(pipeEnds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return got > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? name.substr(0, static_cast<size_t>(got)) : "";
}

// At the start, the temporaries that killed writes recorded as their own are
// removed, on every volume and in its folders; nothing else goes: a user's
// file named like ours or like a ".tmp", a file or link that took the place
// of a recorded temporary, a file a damaged record names without our
// naming, and anything a damaged line might say.
TEST(AtomicFileTest, AStartRemovesOnlyTheRecordedLeftoversOfKilledWrites)
{
    TempDataRoot root;
    const fs::path base(root.path());
    const fs::path record = base / ".temporaries";
    const std::string ours = fs::path(atomicReplaceTemporary("x")).filename().string();
    enum class Kind { KilledWrite, ReplacedByAFile, ReplacedByALink, UsersFile, UsersFileRecorded };
    const struct {
        const char* what;
        std::string sensorName;  // the target of a killed write, else the file's name
        Kind kind;
        bool removed;
    } cases[] = {
        {"a killed write on the flash", "/Tffs0/pcset.ini", Kind::KilledWrite, true},
        {"a killed write in a folder", "/Tffs0/InspRoot/Insp0002.ins", Kind::KilledWrite, true},
        {"a killed write on the RAM disk", "/RamDisk0/Insp0000.ins", Kind::KilledWrite, true},
        {"a killed write on the boot host", "host:c/Software/mod.out", Kind::KilledWrite, true},
        {"a file that took a recorded temporary's place", "/Tffs0/lmsx.cam", Kind::ReplacedByAFile, false},
        {"a link that took a recorded temporary's place", "/Tffs0/Config/Config.ini", Kind::ReplacedByALink, false},
        {"a user's file named like ours", "/Tffs0/" + ours, Kind::UsersFile, false},
        {"a user's file named like ours on the boot host", "host:" + ours, Kind::UsersFile, false},
        {"a user's file of the name writers once shared", "/Tffs0/lmsx.cam.tmp", Kind::UsersFile, false},
        {"a user's file a damaged record names", "/Tffs0/backup2026121716304512.tmp", Kind::UsersFileRecorded, false},
        {"a user's near name a damaged record names", "host:_lmsx~0123456789abcdef.tmp", Kind::UsersFileRecorded,
         false},
    };
    const fs::path outside = base / "outside";
    std::ofstream(outside) << "not the volume's";
    std::vector<fs::path> paths;
    // Each killed write is a process of its own, as each start is: the
    // record is the one their entries would have made in one process.
    std::string recorded;
    for (const auto& c : cases) {
        fs::create_directories(fs::path(*volumeResolve(c.sensorName.c_str())).parent_path());
        if (c.kind == Kind::UsersFile || c.kind == Kind::UsersFileRecorded) {
            paths.emplace_back(*volumeResolve(c.sensorName.c_str()));
            std::ofstream(paths.back()) << "the user's";
            continue;
        }
        const std::string temporary = temporaryOfAKilledWrite(c.sensorName.c_str());
        ASSERT_FALSE(temporary.empty()) << c.what;
        recorded += textOf(record);
        paths.emplace_back(*volumeResolve(temporary.c_str()));
        ASSERT_TRUE(fs::exists(paths.back())) << c.what;
        // Made beside it and renamed over it: another inode, as another writer's file has.
        const fs::path beside = paths.back().string() + ".new";
        if (c.kind == Kind::ReplacedByAFile) {
            std::ofstream(beside) << "another file";
            fs::rename(beside, paths.back());
        } else if (c.kind == Kind::ReplacedByALink) {
            fs::create_symlink(outside, beside);
            fs::rename(beside, paths.back());
        }
    }
    // A damaged record: lines cut short or garbled, and lines that name
    // users' files with their own device and inode.
    std::vector<TemporaryRecordEntry> usersRecorded;
    for (size_t i = 0; i < std::size(cases); ++i) {
        struct stat users {};
        if (cases[i].kind == Kind::UsersFileRecorded) {
            ASSERT_EQ(stat(paths[i].c_str(), &users), 0) << cases[i].what;
            usersRecorded.push_back(
                {cases[i].sensorName, static_cast<uint64_t>(users.st_dev), static_cast<uint64_t>(users.st_ino)});
        }
    }
    std::ofstream(record, std::ios::trunc)
        << recorded << "12 34\n" << "x 1 /Tffs0/" << ours << "\n" << "99999999999999999999999 1 /Tffs0/a\n"
        << temporaryRecordText(usersRecorded) << std::string(3, '\0') << "\n7 7 /Tffs0/cut";

    lmsx::removeStaleTemporaries();

    for (size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(fs::exists(fs::symlink_status(paths[i])), !cases[i].removed) << cases[i].what;
    }
    EXPECT_TRUE(fs::exists(outside)) << "a link's target is not the volume's";
    EXPECT_FALSE(fs::exists(record)) << "the record starts anew";
}

// What the stop did first: said it waits for saves, or returned; and what
// it found on flash once it returned.
class StopWatch {
public:
    enum class Event { None, Waiting, Returned };

    void note(Event event, int saves, const std::string& left = "")
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (first_ == Event::None) {
            first_ = event;
            saves_ = saves;
        }
        if (event == Event::Returned) {
            left_ = left;
        }
        changed_.notify_all();
    }
    // Blocks until the stop did either; no clock involved.
    Event first(int& saves)
    {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return first_ != Event::None; });
        saves = saves_;
        return first_;
    }
    std::string left()
    {
        std::lock_guard<std::mutex> hold(lock_);
        return left_;
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    Event first_ = Event::None;
    int saves_ = 0;
    std::string left_;
};

// The stop with one save open and three ended (committed and kept, as a
// container keeps its writer until closed; committed and gone; discarded);
// what went wrong, or empty. In a process of its own: a stop admits no save
// for the rest of the process.
std::string stopWhileASaveIsOpen()
{
    TempDataRoot root;
    const fs::path flash = fs::path(root.path()) / "Tffs0";
    std::ofstream(flash / "lmsx.cam") << "old camera file";
    auto ended = std::make_unique<lmsx::AtomicFile>("/Tffs0/ended.ini", "wb");
    std::fputs("ended", ended->stream());
    if (!ended->commit()) {
        return "the ended save failed";
    }
    {
        lmsx::AtomicFile gone("/Tffs0/gone.ini", "wb");
        lmsx::AtomicFile discarded("/Tffs0/discarded.ini", "wb");
        if (!gone.commit() || !discarded.isOpen()) {
            return "the gone saves failed";
        }
    }
    auto open = std::make_unique<lmsx::AtomicFile>("/Tffs0/lmsx.cam", "wb");
    if (!open->isOpen()) {
        return "the save did not begin";
    }
    std::fputs("new camera file, ", open->stream());

    // Shared with the stop's thread, which may have to be left behind.
    auto stop = std::make_shared<StopWatch>();
    std::thread stopper([stop, flash] {
        lmsx::SaveInProgress::finishAllForStop([&stop](int saves) { stop->note(StopWatch::Event::Waiting, saves); });
        stop->note(StopWatch::Event::Returned, 0,
                   textOf(flash / "lmsx.cam") + (temporariesIn(flash).empty() ? "" : " and a temporary"));
    });
    int saves = 0;
    const StopWatch::Event first = stop->first(saves);
    if (first != StopWatch::Event::Waiting || saves != 1) {
        // A save ended twice, or not at all, puts the count off for good: a
        // stop that waits would never return, one that did has not waited.
        // It is left behind; the process ends with this answer.
        stopper.detach();
        return "the stop did not wait for just the one open save (it counted " + std::to_string(saves) +
               (first == StopWatch::Event::Waiting ? " and waits" : " and returned") + ")";
    }
    // The save is released only now; a stop that did not wait has gone on.
    std::fputs("whole", open->stream());
    const bool committed = open->commit();
    // Neither writer is needed any more; a stop still waiting on one would never return.
    open.reset();
    ended.reset();
    stopper.join();

    std::string problems;
    const std::string leftByStop = stop->left();
    if (!committed || leftByStop != "new camera file, whole") {
        problems += "the stop left \"" + leftByStop + "\"; ";
    }
    lmsx::AtomicFile late("/Tffs0/late.ini", "wb");
    if (late.isOpen() || !temporariesIn(flash).empty()) {
        problems += "a save began after the stop; ";
    }
    if (boardFileWrite(boardFilePath("late"), "x") || !temporariesIn(boardFilePath("")).empty()) {
        problems += "a board file was written after the stop; ";
    }
    return problems;
}

TEST(AtomicFileTest, AStopLetsAnOpenSaveFinishAndAdmitsNoNewOne)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            const std::string problems = stopWhileASaveIsOpen();
            std::fprintf(stderr, "%s\n", problems.c_str());
            std::fflush(stderr);
            std::_Exit(problems.empty() ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

}  // namespace
