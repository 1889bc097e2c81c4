// The temporaries of writes cut short by a kill, removed at the next start
// from the flash volume and its folders; nothing else goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "board/AtomicFile.h"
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

}  // namespace
