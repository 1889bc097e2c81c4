// Writes through a temporary: a link at its name, the temporaries of writes
// cut short by a kill (removed at the next start from the flash volume and
// its folders; nothing else goes), and a clean stop, which lets a save that
// has begun finish whole, is not held up by one that has ended, and admits
// none after it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "board/AtomicFile.h"
#include "board/SaveInProgress.h"
#include "board/boardFile.h"
#include "vxworks/tests/TempDataRoot.h"

namespace {

namespace fs = std::filesystem;

std::string textOf(const fs::path& path)
{
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A hard link planted at the temporary's name, to a file outside the
// volumes: neither a committed nor a discarded write reaches that file.
TEST(AtomicFileTest, ALinkAtTheTemporaryNameIsNeverWrittenThrough)
{
    TempDataRoot root;
    const fs::path outside = fs::path(root.path()) / "outside.ini";
    const fs::path target = fs::path(root.path()) / "Tffs0/pcset.ini";
    for (const bool commit : {true, false}) {
        std::ofstream(target) << "old";
        std::ofstream(outside) << "outside";
        fs::create_hard_link(outside, target.string() + ".tmp");
        {
            lmsx::AtomicFile file("/Tffs0/pcset.ini", "wb");
            ASSERT_TRUE(file.isOpen()) << commit;
            std::fputs("new", file.stream());
            if (commit) {
                EXPECT_TRUE(file.commit());
            }
        }
        EXPECT_EQ(textOf(outside), "outside") << commit;
        EXPECT_EQ(textOf(target), commit ? "new" : "old") << commit;
        fs::remove(target.string() + ".tmp");
    }
}

TEST(AtomicFileTest, StaleTemporariesOfTheVolumeAreRemovedAndNothingElse)
{
    TempDataRoot root;
    const fs::path flash = fs::path(root.path()) / "Tffs0";
    const fs::path outside = fs::path(root.path()) / "outside.tmp";
    std::ofstream(outside) << "not the volume's";
    enum class Kind { File, Folder, Link };
    const struct {
        const char* path;  // below the data root
        Kind kind;
        bool removed;
    } cases[] = {
        {"Tffs0/lmsx.cam.tmp", Kind::File, true},
        {"Tffs0/InspRoot/Insp0002.ins.tmp", Kind::File, true},
        {"Tffs0/Config/pcset.ini.tmp", Kind::File, true},
        {"Tffs0/lmsx.cam", Kind::File, false},
        {"Tffs0/InspRoot/Insp0002.ins", Kind::File, false},
        {"Tffs0/notes.tmpl", Kind::File, false},
        {"Tffs0/kept.tmp", Kind::Folder, false},
        {"Tffs0/link.tmp", Kind::Link, false},
        {"RamDisk0/other.tmp", Kind::File, false},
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

    lmsx::removeStaleTemporaries("/Tffs0");

    for (const auto& c : cases) {
        const fs::path path = fs::path(root.path()) / c.path;
        EXPECT_EQ(fs::exists(fs::symlink_status(path)), !c.removed) << c.path;
    }
    EXPECT_TRUE(fs::exists(flash / "kept.tmp" / "inside"));
    EXPECT_TRUE(fs::exists(outside)) << "a link's target is not the volume's";
}

// What the stop did first: said it waits for saves, or returned.
class StopWatch {
public:
    enum class Event { None, Waiting, Returned };

    void note(Event event, int saves)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (first_ == Event::None) {
            first_ = event;
            saves_ = saves;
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

private:
    std::mutex lock_;
    std::condition_variable changed_;
    Event first_ = Event::None;
    int saves_ = 0;
};

// The stop with one save open and one ended; what went wrong, or empty. In
// a process of its own: a stop admits no save for the rest of the process.
std::string stopWhileASaveIsOpen()
{
    TempDataRoot root;
    const fs::path flash = fs::path(root.path()) / "Tffs0";
    std::ofstream(flash / "lmsx.cam") << "old camera file";
    // Kept after its commit, as a container keeps its writer until closed.
    auto ended = std::make_unique<lmsx::AtomicFile>("/Tffs0/ended.ini", "wb");
    std::fputs("ended", ended->stream());
    if (!ended->commit()) {
        return "the ended save failed";
    }
    auto open = std::make_unique<lmsx::AtomicFile>("/Tffs0/lmsx.cam", "wb");
    if (!open->isOpen()) {
        return "the save did not begin";
    }
    std::fputs("new camera file, ", open->stream());

    StopWatch stop;
    std::string leftByStop;
    std::thread stopper([&] {
        lmsx::SaveInProgress::finishAllForStop([&](int saves) { stop.note(StopWatch::Event::Waiting, saves); });
        leftByStop = textOf(flash / "lmsx.cam") + (fs::exists(flash / "lmsx.cam.tmp") ? " and its .tmp" : "");
        stop.note(StopWatch::Event::Returned, 0);
    });
    int saves = 0;
    const StopWatch::Event first = stop.first(saves);
    // The save is released only now; a stop that did not wait has gone on.
    std::fputs("whole", open->stream());
    const bool committed = open->commit();
    // Neither writer is needed any more; a stop still waiting on one would never return.
    open.reset();
    ended.reset();
    stopper.join();

    std::string problems;
    if (first != StopWatch::Event::Waiting || saves != 1) {
        problems += "the stop did not wait for just the one open save (it counted " + std::to_string(saves) + "); ";
    }
    if (!committed || leftByStop != "new camera file, whole") {
        problems += "the stop left \"" + leftByStop + "\"; ";
    }
    lmsx::AtomicFile late("/Tffs0/late.ini", "wb");
    if (late.isOpen() || fs::exists(flash / "late.ini.tmp")) {
        problems += "a save began after the stop; ";
    }
    if (boardFileWrite(boardFilePath("late"), "x") || fs::exists(boardFilePath("late.tmp"))) {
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
