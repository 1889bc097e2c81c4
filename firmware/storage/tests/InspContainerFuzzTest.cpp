// Containers come from outside: cut and damaged archives must give errors,
// never a crash or a read past a buffer (the sanitizers watch every call).
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "StorageTestSupport.h"
#include "storage/InspContainer.h"
#include "vxworks/console.h"

using namespace lmsx;
using namespace storagetest;

namespace {

// Checks that the container's readers stay within their buffers whatever the archive holds. SetUp
// writes one good archive and keeps its bytes; each test derives variants from them and passes
// each to exercise, which puts it in the file, opens a new container and runs the reads. Whether a
// read succeeds is not checked, since damage may or may not reach a given block; only the reported
// sizes must hold. The random seeds are fixed, so a failing round can be repeated with the same
// standard library.
const char kFuzzPath[] = "/RamDisk0/Fuzz.ins";
// SetUp writes no block called Missing, so the lookup of an absent name is tried as well.
const char* const kNames[] = {"Information.txt", "Inspect.tcl", "RefImage1.bmp", "fonts/ocr.bfl", "Missing"};

class InspectionContainerFuzzTest : public ::testing::Test {
protected:
    TempDataRoot root;
    ConsoleCapture console;
    std::string original;

    void SetUp() override
    {
        std::string text;
        // Makes 5,090 bytes (10 lines of 11, 90 of 12 and 300 of 13), so a full block fits the
        // 8000-byte buffer in exercise but none of the smaller ones.
        for (int i = 0; i < 400; ++i) {
            text += "tool " + std::to_string(i) + " run\n";
        }
        {
            // The inner scope destroys the container before the file is read back, so anything it
            // writes on destruction is part of the original.
            InspectionContainer c(kFuzzPath, InspectionContainer::Replace);
            ASSERT_TRUE(c.SetInspectionName("Fuzzed"));
            ASSERT_TRUE(c.WriteDataBlock("Inspect.tcl", text.data(), static_cast<int32_t>(text.size()), false));
            ASSERT_TRUE(c.WriteDataBlock("RefImage1.bmp", text.data(), static_cast<int32_t>(text.size()), true));
            ASSERT_TRUE(c.WriteDataBlock("fonts/ocr.bfl", text.data(), 700, false));
        }
        original = readHostFile(hostPath(kFuzzPath));
        ASSERT_GT(original.size(), 4096u);
    }

    // Every reading operation, with buffers around the 16-byte peek and the member sizes.
    void exercise(const std::string& archive)
    {
        // The ASSERTs below leave only this helper, not the calling test, which goes on with its
        // next variant; the caller's SCOPED_TRACE tells which one failed.
        writeHostFile(hostPath(kFuzzPath), archive);
        InspectionContainer c(kFuzzPath);
        for (const char* name : kNames) {
            c.FindDataBlock(name);
            c.GetDataBlockSize(name);
            for (int32_t size : {0, 1, 16, 17, 100, 8000}) {
                std::vector<char> buffer(static_cast<size_t>(size));
                // Starts at -1 so that the check for at least 0 proves the size is set even when
                // the read fails.
                int32_t got = -1;
                bool truncated = false;
                c.ReadDataBlock(name, buffer.data(), size, &got, &truncated);
                ASSERT_GE(got, 0);
                ASSERT_LE(got, size);
            }
        }
        // "Fuzzed" and its NUL take 7 of the 8 bytes; a longer name from a damaged archive must
        // still come back terminated within them.
        char name[8];
        if (c.GetInspectionName(name, sizeof name)) {
            ASSERT_LT(std::strlen(name), sizeof name);
        }
        c.FindDataBlock(nullptr);
        c.GetStatus();
    }
};

TEST_F(InspectionContainerFuzzTest, CutArchivesNeverCrash)
{
    // Starts with an empty file. As 61 shares no factor with 512, the cuts fall at varying offsets
    // within 512-byte blocks and not just on their edges.
    for (size_t length = 0; length < original.size(); length += 61) {
        SCOPED_TRACE(length);
        exercise(original.substr(0, length));
    }
}

TEST_F(InspectionContainerFuzzTest, DamagedArchivesNeverCrash)
{
    std::mt19937 random(20240601);
    std::uniform_int_distribution<size_t> position(0, original.size() - 1);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> flips(1, 8);
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        std::string damaged = original;
        for (int i = flips(random); i > 0; --i) {
            // Positions may repeat and a new byte may equal the old one, so a round can change
            // fewer bytes than it draws.
            damaged[position(random)] = static_cast<char>(byte(random));
        }
        exercise(damaged);
    }
}

// Headers with the right checksum but hostile names (often without a NUL) and sizes.
TEST_F(InspectionContainerFuzzTest, HostileHeaderFieldsNeverCrash)
{
    std::mt19937 random(7);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<uint32_t> sizes;
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        std::string damaged = original;
        for (size_t i = 0; i < 100; ++i) {
            damaged[i] = static_cast<char>(byte(random));
        }
        uint32_t size = sizes(random);
        // Even rounds keep the size below twice the archive's length, near the real end; odd
        // rounds use the full 32-bit range.
        if (round % 2 == 0) {
            size %= static_cast<uint32_t>(original.size() * 2);
        }
        // The largest 32-bit value has 11 octal digits, so with its NUL it just fills the 12-byte
        // size field.
        std::snprintf(&damaged[124], 12, "%011o", size);
        unsigned sum = 0;
        for (size_t i = 0; i < 512; ++i) {
            // The tar checksum counts its own 8 bytes as spaces and the others as unsigned.
            // Without a matching sum a reader could reject the header before using the name or
            // size.
            sum += (i >= 148 && i < 156) ? ' ' : static_cast<unsigned char>(damaged[i]);
        }
        // Six octal digits and a NUL: a sum of 5000 is written as 011610.
        std::snprintf(&damaged[148], 8, "%06o", sum & 0xFFFF);
        exercise(damaged);
    }
}

}  // namespace
