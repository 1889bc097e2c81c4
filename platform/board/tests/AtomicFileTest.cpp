// The temporaries of writes cut short by a kill, removed at the next start
// from the flash volume and its folders; nothing else goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "board/AtomicFile.h"
#include "vxworks/tests/TempDataRoot.h"

namespace {

namespace fs = std::filesystem;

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
