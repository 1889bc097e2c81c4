// Writes through a temporary of their own: a user's file at the name writers
// once shared, two writers of one file, the temporaries of writes cut short
// by a kill (removed at the next start from every volume and its folders;
// nothing else goes), and a clean stop, which lets a save that has begun
// finish whole, is not held up by one that has ended, and admits none after it.
#include <gtest/gtest.h>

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
#include "board/atomicReplace.h"
#include "board/boardFile.h"
#include "board/tests/TemporariesIn.h"
#include "vxworks/tests/TempDataRoot.h"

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

// Our temporaries are removed at the start, on every volume written through
// a temporary and in its folders; nothing else goes: a user's files that end
// in ".tmp" (the name writers once shared among them), names that merely
// resemble ours, and folders and links of our names.
TEST(AtomicFileTest, StaleTemporariesOfTheVolumesAreRemovedAndNothingElse)
{
    TempDataRoot root;
    const fs::path outside = fs::path(root.path()) / "outside.tmp";
    std::ofstream(outside) << "not the volume's";
    const std::string ours = fs::path(atomicReplaceTemporary("x")).filename().string();
    const std::string other = fs::path(atomicReplaceTemporary("x")).filename().string();
    std::string upper = ours;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char ch) { return std::toupper(ch); });
    enum class Kind { File, Folder, Link };
    const struct {
        std::string path;  // below the data root
        Kind kind;
        bool removed;
    } cases[] = {
        {"Tffs0/" + ours, Kind::File, true},
        {"Tffs0/InspRoot/" + ours, Kind::File, true},
        {"Tffs0/Config/" + other, Kind::File, true},
        {"RamDisk0/" + ours, Kind::File, true},
        {"host/" + ours, Kind::File, true},
        {"host/c/Software/" + other, Kind::File, true},
        {"Tffs0/user-notes.tmp", Kind::File, false},
        {"Tffs0/lmsx.cam.tmp", Kind::File, false},
        {"Tffs0/InspRoot/Insp0002.ins.tmp", Kind::File, false},
        {"RamDisk0/x.tmp", Kind::File, false},
        {"host/unpacked.tmp", Kind::File, false},
        {"Tffs0/lmsx.cam", Kind::File, false},
        {"Tffs0/" + upper, Kind::File, false},
        {"Tffs0/" + ours.substr(1), Kind::File, false},
        {"Tffs0/" + ours + ".tmp", Kind::File, false},
        {"Tffs0/backup2026121716304512.tmp", Kind::File, false},
        {"host/_lmsx~0123456789abcdef.tmp", Kind::File, false},
        {"Tffs0/Kept/" + ours, Kind::Folder, false},
        {"Tffs0/" + other, Kind::Link, false},
    };
    for (const auto& c : cases) {
        const fs::path path = fs::path(root.path()) / c.path;
        fs::create_directories(path.parent_path());
        if (c.kind == Kind::File) {
            std::ofstream(path) << "bytes";
        } else if (c.kind == Kind::Folder) {
            fs::create_directories(path);
            std::ofstream(path / "inside") << "kept";
        } else {
            fs::create_symlink(outside, path);
        }
    }

    lmsx::removeStaleTemporaries();

    for (const auto& c : cases) {
        const fs::path path = fs::path(root.path()) / c.path;
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), !c.removed) << c.path;
    }
    EXPECT_TRUE(fs::exists(fs::path(root.path()) / "Tffs0/Kept" / ours / "inside"));
    EXPECT_TRUE(fs::exists(outside)) << "a link's target is not the volume's";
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
