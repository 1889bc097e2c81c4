// Replacing a host file: the new bytes or, on any failure, the old file and no temporary left.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "board/atomicReplace.h"
#include "vxworks/tests/TempDataRoot.h"

namespace {

namespace fs = std::filesystem;

std::string contentOfReplaced(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class AtomicReplaceTest : public testing::Test {
protected:
    void SetUp() override { std::ofstream(target_, std::ios::binary) << "old"; }

    TempDataRoot folder_;
    const std::string target_ = folder_.path() + "/board.bin";
    const std::string temporary_ = atomicReplaceTemporary(target_);
};

TEST_F(AtomicReplaceTest, CommitMakesTheTemporaryTheFile)
{
    FILE* stream = std::fopen(temporary_.c_str(), "wb");
    ASSERT_NE(stream, nullptr);
    std::fputs("new", stream);
    EXPECT_TRUE(atomicReplaceCommit(stream, temporary_, target_));
    EXPECT_EQ(contentOfReplaced(target_), "new");
    EXPECT_FALSE(fs::exists(temporary_));
}

TEST_F(AtomicReplaceTest, AFailedStepKeepsTheOldFileAndRemovesTheTemporary)
{
    // A write the stream refused, and a rename onto a folder that holds a file.
    const struct {
        const char* what;
        const char* mode;
        bool targetIsFolder;
    } cases[] = {{"refused write", "rb", false}, {"refused rename", "wb", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(temporary_) << "";
        const std::string target = c.targetIsFolder ? folder_.path() + "/folder" : target_;
        if (c.targetIsFolder) {
            fs::create_directories(target);
            std::ofstream(target + "/inside") << "kept";
        }
        FILE* stream = std::fopen(temporary_.c_str(), c.mode);
        ASSERT_NE(stream, nullptr);
        std::fputs("new", stream);
        EXPECT_FALSE(atomicReplaceCommit(stream, temporary_, target));
        EXPECT_FALSE(fs::exists(temporary_));
        EXPECT_EQ(contentOfReplaced(target_), "old");
        EXPECT_EQ(fs::is_directory(target), c.targetIsFolder);
    }
}

}  // namespace
