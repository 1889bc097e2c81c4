// The acquired pyramid's summary: one line per level in the console format
// of the search's diagnostics, buffer addresses as 32-bit words.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>

#include "tools/pattern/AcquiredImagePyramid.h"
#include "tools/pattern/tests/GeoTestSupport.h"
#include "vxworks/console.h"

namespace lmsx::test {
namespace acquired_image_pyramid_test {

using namespace geo_support;

class AcquiredImagePyramidTest : public GeoFixture {};

TEST_F(AcquiredImagePyramidTest, SummaryShowsEveryLevelWithItsBuffers)
{
    setUpFacade(false);
    TY_GEO_SEARCH_PARAMETERS params;
    AcquiredImagePyramid pyramid(params);
    // A buffer the level lacks shows as 0.
    uint8_t* const directions = pyramid.levels[1].directions;
    pyramid.levels[1].directions = nullptr;
    ConsoleCapture console;
    pyramid.printSummary();
    pyramid.levels[1].directions = directions;
    std::istringstream lines(console.text());
    std::string line;
    ASSERT_TRUE(std::getline(lines, line));
    EXPECT_EQ(line, "FOV (according to HAL) 640 x 480");
    const std::regex level(R"(\d +\d+ +\d+ +\d+ 0x[0-9a-f]{8} 0x[0-9a-f]{8} 0x[0-9a-f]{8} 0x[0-9a-f]{8} 0)");
    for (int l = 0; l < AcquiredImagePyramid::LEVELS; ++l) {
        ASSERT_TRUE(std::getline(lines, line));
        EXPECT_TRUE(std::regex_match(line, level)) << line;
        EXPECT_EQ(line.front(), '0' + l);
        if (l == 0) {
            EXPECT_EQ(line.substr(0, 20), "0  640  480  307200 ");
        } else if (l == 1) {
            EXPECT_EQ(line.substr(31, 10), "0x00000000") << line;
        }
    }
    EXPECT_FALSE(std::getline(lines, line));
}

}  // namespace acquired_image_pyramid_test
}  // namespace lmsx::test
