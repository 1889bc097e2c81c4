// The geometric search's debug image of a candidate's transformed distance
// map, read back byte by byte from the boot host's folder of a scratch data
// root.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/pattern/GeoSearchBasicTools.h"
#include "tools/pattern/TwoDMap.h"
#include "vxworks/ReplaceTemporary.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::test {
namespace geo_debug_image_test {

// Checks the debug image that GeoSearchBasicTools::saveDebugImage writes for a candidate. Each
// test fills a TwoDMap, saves it with a MatchPoint, then finds the file behind the "host:" volume
// and decodes its bytes without the writer's help. The file name carries the global
// GeoDebugImageCount, so the fixture sets that counter before each test and clears it afterwards,
// together with the commit hook. One test covers name, headers and pixel colours, the other the
// replacement of an existing image.
struct DebugPixel {
    int red;
    int green;
    int blue;
    bool operator==(const DebugPixel& o) const { return red == o.red && green == o.green && blue == o.blue; }
};

// gtest prints both sides of a failed pixel comparison through this operator; it must stay in
// DebugPixel's namespace to be found.
std::ostream& operator<<(std::ostream& out, const DebugPixel& p)
{
    return out << "(" << p.red << ", " << p.green << ", " << p.blue << ")";
}

// A file that cannot be opened reads as an empty vector, so callers notice it by the size they
// expect.
std::vector<uint8_t> readHostFile(const std::string& sensorName)
{
    std::ifstream in(volumeResolve(sensorName.c_str()).value(), std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

uint32_t littleEndian(const std::vector<uint8_t>& bytes, size_t at, int size)
{
    uint32_t value = 0;
    // Runs from the highest byte down, so the byte at the lowest address ends up lowest: 05 00 00
    // 00 gives 5. The checked at() throws on a truncated file instead of reading past it.
    for (int i = size - 1; i >= 0; --i) {
        value = value << 8 | bytes.at(at + static_cast<size_t>(i));
    }
    return value;
}

// Pixel (x, y), y from the top, of a 24-bit BMP: rows stored bottom-up, each
// pixel blue, green, red, each row padded to four bytes.
DebugPixel pixelAt(const std::vector<uint8_t>& bmp, int x, int y)
{
    const uint32_t width = littleEndian(bmp, 18, 4);
    const uint32_t height = littleEndian(bmp, 22, 4);
    // Rounds the row up to a multiple of four: five pixels are 15 bytes, and (15 + 3) / 4 * 4 =
    // 16.
    const size_t stride = (width * 3 + 3) / 4 * 4;
    // The header gives the start of the pixel data at byte 10. In a three-row image y = 0 is the
    // last stored row, so it lies two strides, 32 bytes, after that start.
    const size_t at = littleEndian(bmp, 10, 4) + (height - 1 - static_cast<uint32_t>(y)) * stride + x * 3u;
    return {bmp.at(at + 2), bmp.at(at + 1), bmp.at(at)};
}

class GeoDebugImageTest : public testing::Test {
protected:
    // A start other than zero shows that the name takes its number from the counter: the first
    // image must be point0041.
    void SetUp() override { GeoDebugImageCount = 41; }
    // Counter and hook are global. A hook left behind would also hold references to the locals of
    // a finished test.
    void TearDown() override
    {
        GeoDebugImageCount = 0;
        ReplaceTemporary::setCommitHookForTests({});
    }

    static std::vector<std::string> hostFiles()
    {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(volumeResolve("host:").value())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    TempDataRoot root;  // scratch volumes, removed with the test
};

TEST_F(GeoDebugImageTest, MapValuesAreGreyAndEachFlagSetsItsChannel)
{
    // Five columns: rows of 15 bytes carry one byte of padding.
    TwoDMap map(3, 5);
    // Cells missing from the table below keep 100, which the plain cell checks at the end of the
    // image rely on.
    std::fill(map.values.begin(), map.values.end(), 100);
    struct Cell {
        const char* what;
        int row;
        int col;
        uint8_t value;
        uint8_t flags;
        DebugPixel expected;
    };
    // Without flags the value is the grey level, except that distance 0 turns white. Each flag
    // forces one channel to 255 and leaves the others at the value, so 9 with OUTSIDE_IMAGE gives
    // (255, 9, 9).
    const Cell cells[] = {
        {"image edge pixel", 0, 0, 0, 0, {255, 255, 255}},
        {"near an edge", 0, 1, 3, 0, {3, 3, 3}},
        {"farthest", 0, 4, 250, 0, {250, 250, 250}},
        {"outside the image", 1, 0, 9, OUTSIDE_IMAGE, {255, 9, 9}},
        {"near a pattern edge", 1, 2, 9, NEAR_PATTERN_EDGE, {9, 255, 9}},
        {"outside the pattern", 1, 4, 9, OUTSIDE_PATTERN, {9, 9, 255}},
        {"outside both", 2, 0, 7, OUTSIDE_IMAGE | OUTSIDE_PATTERN, {255, 7, 255}},
        {"every flag", 2, 4, 12, OUTSIDE_IMAGE | NEAR_PATTERN_EDGE | OUTSIDE_PATTERN, {255, 255, 255}},
    };
    for (const Cell& c : cells) {
        const auto i = static_cast<size_t>(c.row * map.cols + c.col);
        map.values[i] = c.value;
        map.flags[i] = c.flags;
    }
    testing::internal::CaptureStdout();
    GeoSearchBasicTools::saveDebugImage(MatchPoint(12, 345, -150, 3), map);
    testing::internal::GetCapturedStdout();

    // Counter, x and y are padded to four digits and the scale to three; the angle's minus sign
    // counts toward its four characters.
    const std::string name = "point0041_x0012_y0345_r-150_s003.bmp";
    EXPECT_EQ(GeoDebugImageCount, 42);
    ASSERT_EQ(hostFiles(), std::vector<std::string>{name}) << "one image and nothing else on the host";
    const std::vector<uint8_t> bmp = readHostFile("host:" + name);
    // Fatal on purpose, since the pixel reads below need the complete 102 bytes.
    ASSERT_EQ(bmp.size(), 54u + 3 * 16) << "headers and three padded rows";
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(littleEndian(bmp, 18, 4), 5u);
    EXPECT_EQ(littleEndian(bmp, 22, 4), 3u);
    EXPECT_EQ(littleEndian(bmp, 28, 2), 24u);
    for (const Cell& c : cells) {
        EXPECT_EQ(pixelAt(bmp, c.col, c.row), c.expected) << c.what;
    }
    EXPECT_EQ(pixelAt(bmp, 3, 0), (DebugPixel{100, 100, 100})) << "a plain cell";
    EXPECT_EQ(pixelAt(bmp, 1, 1), (DebugPixel{100, 100, 100})) << "a plain cell";

    // The next image takes the next number.
    testing::internal::CaptureStdout();
    GeoSearchBasicTools::saveDebugImage(MatchPoint(0, 7, 3599, 0), map);
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(std::filesystem::exists(volumeResolve("host:point0042_x0000_y0007_r3599_s000.bmp").value()));
    EXPECT_EQ(GeoDebugImageCount, 43);
}

TEST_F(GeoDebugImageTest, AnImageAtTheNameIsReplacedOnlyWhenTheNewOneIsWhole)
{
    const std::string name = "host:point0041_x0001_y0002_r0003_s004.bmp";
    std::ofstream(volumeResolve(name.c_str()).value(), std::ios::binary) << "old image";
    int commits = 0;
    // Runs while the save is putting the new file in place: the old bytes must still be readable
    // under the final name and the temporary must already exist.
    ReplaceTemporary::setCommitHookForTests([&](const std::string& temporary) {
        ++commits;
        EXPECT_EQ(readHostFile(name), (std::vector<uint8_t>{'o', 'l', 'd', ' ', 'i', 'm', 'a', 'g', 'e'}));
        EXPECT_TRUE(std::filesystem::exists(volumeResolve(temporary.c_str()).value())) << temporary;
    });
    TwoDMap map(2, 2);
    testing::internal::CaptureStdout();
    GeoSearchBasicTools::saveDebugImage(MatchPoint(1, 2, 3, 4), map);
    testing::internal::GetCapturedStdout();
    // The checks inside the hook prove nothing if it never runs, so the number of calls is checked
    // too.
    EXPECT_EQ(commits, 1);
    // Two pixels are 6 bytes, padded to 8 per row, so the new image has 70 bytes against the 9 of
    // the old text.
    EXPECT_EQ(readHostFile(name).size(), 54u + 2 * 8);
    EXPECT_EQ(hostFiles().size(), 1u) << "the temporary is gone";
}

}  // namespace geo_debug_image_test
}  // namespace lmsx::test
