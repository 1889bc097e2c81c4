/*
 * Checks the keyed digest against an independent tool: the expected value is md5sum's result over
 * the data with the mixing text appended. A computation runs Init, then any number of Update
 * calls, then Final, which adds the mixing text and gives either hexadecimal text or raw bytes.
 * GenerateFileKey does the same over a file's contents in one call. The cases vary how the data is
 * cut up, the room for the text and the files that cannot be read.
 */
#include "boot/product/OneWayKeyGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "vxworks/tests/TempDataRoot.h"

using namespace lmsx;

namespace key_generator_test {

// The firmware's mixing text: every sensor, update service and updater build
// uses this one, so a change here is a change of the digest format.
constexpr char kExpectedMixingText[] = "lmsx.keyed.digest.mix.2011";

// The root is new for each test, and holds both the simulated flash and the scratch file given to
// md5sum.
class KeyedDigestTest : public ::testing::Test {
protected:
    // Writes bytes to a flash file; its sensor name.
    std::string flashFile(const std::string& name, const std::string& bytes)
    {
        writeHost(root.path() + "/Tffs0/" + name, bytes);
        return "/Tffs0/" + name;
    }

    // md5sum's digest of the bytes followed by the mixing text.
    std::string md5sumOfKeyed(const std::string& bytes)
    {
        // Placed beside the Tffs0 folder, not in it, so it cannot replace a flash file under test.
        const std::string path = root.path() + "/keyed.bin";
        writeHost(path, bytes + kExpectedMixingText);
        // The quotes keep a blank in the temporary path from splitting the shell's argument.
        const std::string command = "md5sum '" + path + "'";
        FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) {
            // A fatal assertion cannot be used in a function that returns a value, so the failure
            // is recorded and empty text returned.
            ADD_FAILURE() << "cannot run md5sum";
            return {};
        }
        char digest[33] = "";
        // Reads at most 32 characters and stops at the blank before the file name; the 33rd byte
        // of the buffer takes the terminator.
        const bool read = std::fscanf(pipe, "%32s", digest) == 1;
        EXPECT_EQ(pclose(pipe), 0);
        EXPECT_TRUE(read);
        return digest;
    }

    static void writeHost(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good()) << path;
    }

    // Bytes of every value, not a repeating block the chunking could hide.
    static std::string pseudoRandom(size_t size)
    {
        std::string bytes(size, '\0');
        // The fixed start value makes the bytes the same on every run. It must not be 0, since the
        // shifts and exclusive ors below would then produce nothing but zeros.
        uint32_t state = 2463534242u;
        for (char& byte : bytes) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            byte = static_cast<char>(state >> 24);
        }
        return bytes;
    }

    TempDataRoot root;
};

TEST_F(KeyedDigestTest, FileDigestIsMd5OfContentsAndMixingText)
{
    // Around the 1000-byte read chunk and the 64-byte blocks, and a large file.
    for (size_t size : {0, 1, 55, 56, 64, 999, 1000, 1001, 1024, 1025, 2000, 3 * 1024 * 1024 + 7}) {
        const std::string bytes = pseudoRandom(size);
        const std::string name = flashFile("part.bin", bytes);
        char text[33] = "";
        // The size passed counts digits, so the buffer is one byte larger. An empty file is a
        // success too, and gives the digest of the mixing text alone.
        ASSERT_TRUE(OneWayKeyGenerator::GenerateFileKey(name.c_str(), text, 32)) << size;
        EXPECT_EQ(std::string(text), md5sumOfKeyed(bytes)) << size;
    }
}

TEST_F(KeyedDigestTest, AnyOrderOfPiecesGivesTheFileDigest)
{
    const std::string bytes = pseudoRandom(5000);
    char fromFile[33] = "";
    ASSERT_TRUE(OneWayKeyGenerator::GenerateFileKey(flashFile("f.bin", bytes).c_str(), fromFile, 32));

    // 5000 bytes in pieces of 4999 end with a single byte, and pieces of 63 and 65 drift across
    // the block boundaries, so partly filled blocks must carry over between calls.
    for (size_t piece : {1, 63, 64, 65, 1000, 4999}) {
        OneWayKeyGenerator generator;
        generator.Init();
        for (size_t at = 0; at < bytes.size(); at += piece) {
            const size_t n = std::min(piece, bytes.size() - at);
            generator.Update(reinterpret_cast<const unsigned char*>(bytes.data()) + at, n);
            // A null pointer, even with a length, a zero length and empty text must each leave the
            // running digest unchanged.
            generator.Update(nullptr, 7);
            generator.Update(reinterpret_cast<const unsigned char*>(bytes.data()), 0);
            generator.Update("");
        }
        char text[33] = "";
        generator.Final(text, 32);
        EXPECT_STREQ(text, fromFile) << piece;
    }
}

TEST_F(KeyedDigestTest, TextUpdateAddsTheCharactersWithoutTerminator)
{
    OneWayKeyGenerator generator;
    generator.Init();
    // A terminator taken into the digest after "ab" or "c" would make the result differ from that
    // of "abc".
    generator.Update("ab");
    generator.Update("c");
    char text[33] = "";
    generator.Final(text, 32);
    EXPECT_EQ(std::string(text), md5sumOfKeyed("abc"));
}

TEST_F(KeyedDigestTest, TextSizeCountsDigitsUpToThirtyTwo)
{
    const std::string full = md5sumOfKeyed("");
    ASSERT_EQ(full.size(), 32u);
    struct {
        int size;
        size_t digits;
    } const cases[] = {{1, 0}, {2, 2}, {31, 30}, {32, 32}, {33, 32}, {100, 32}};
    for (const auto& c : cases) {
        char text[128];
        // The filler shows where writing ended: for size 31 the digits take 0 to 29, the
        // terminator 30, and 31 must still be X.
        std::memset(text, 'X', sizeof text);
        OneWayKeyGenerator generator;
        generator.Init();
        generator.Final(text, c.size);
        EXPECT_EQ(std::string(text), full.substr(0, c.digits)) << c.size;
        EXPECT_EQ(text[c.digits + 1], 'X') << "written past the terminator, size " << c.size;
    }
}

TEST_F(KeyedDigestTest, BinaryFinalGivesTheDigestBytesAndClears)
{
    const std::string full = md5sumOfKeyed("xyz");
    OneWayKeyGenerator generator;
    generator.Init();
    generator.Update("xyz");
    unsigned char digest[OneWayKeyGenerator::kDigestBytes];
    // The argument type selects the overload that gives raw bytes; two digits for each byte must
    // then rebuild the text form.
    generator.Final(digest);
    std::string hex;
    for (unsigned char byte : digest) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", byte);
        hex += pair;
    }
    EXPECT_EQ(hex, full);

    // A new computation on the same object starts afresh.
    generator.Init();
    generator.Update("xyz");
    char text[33] = "";
    generator.Final(text, 32);
    EXPECT_EQ(std::string(text), full);
}

TEST_F(KeyedDigestTest, MissingFileLeavesTheTextAlone)
{
    // The text starts out non-empty so that any write on failure would show. Callers have to go by
    // the result, as the buffer is not cleared for them.
    char text[33] = "untouched";
    EXPECT_FALSE(OneWayKeyGenerator::GenerateFileKey("/Tffs0/absent.bin", text, 32));
    EXPECT_FALSE(OneWayKeyGenerator::GenerateFileKey("../outside.bin", text, 32));
    EXPECT_FALSE(OneWayKeyGenerator::GenerateFileKey(nullptr, text, 32));
    EXPECT_STREQ(text, "untouched");
}

}  // namespace key_generator_test
