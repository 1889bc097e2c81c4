// What the one-shot runs share before any tool is built: the halved
// strength bytes of the line-tool replies, and the counts and lengths a
// request's layout is checked against (counts from the PC may be negative
// or large enough to overflow the length).
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <vector>

#include "messaging/CMF_Variant.h"
#include "pclink/ToolRunFrame.h"

namespace lmsx::pclink {
namespace tool_run_frame_test {
namespace {

TEST(ToolRunFrameTest, StrengthsAreHalvedWithTheirSignKept)
{
    const struct {
        int16_t strength;
        unsigned char sent;
    } cases[] = {{-3, 0xFE}, {301, 0x96}, {0, 0x00}, {-1, 0xFF}, {1, 0x00}, {-32768, 0x00}, {32767, 0xFF}};
    for (const auto& c : cases) {
        EXPECT_EQ(halvedStrength(c.strength), c.sent) << c.strength;
    }
}

TEST(ToolRunFrameTest, CountedLayoutLengthsRefuseNegativeAndOverflowingCounts)
{
    const struct {
        int64_t fixed, each, count;
        int32_t length;
    } cases[] = {
        {37, 8, 2, 53},  // the bead request with two points
        {4, 8, 0, 4},
        {10, 32, -1, INT32_MAX},
        {4, 8, 268435456, INT32_MAX},  // 4 + 2^31 words
        {18, 1, INT32_MAX, INT32_MAX},
        {0, 32, 67108863, 2147483616},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(countedLayoutLength(c.fixed, c.each, c.count), c.length)
            << c.fixed << "+" << c.each << "*" << c.count;
    }
}

CMF_Variant arrayOf(uint16_t tag, void* data, int32_t count)
{
    CMF_Variant v;
    v.tag = tag;
    v.count = count;
    v.value.data = data;
    return v;
}

TEST(ToolRunFrameTest, LayoutCountsAreReadOnlyWhereTheRequestHoldsThem)
{
    std::vector<unsigned char> bytes = {0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x00, 0x01, 0x02};
    std::vector<int32_t> words = {7, -5, 9};
    const auto data = [&](uint16_t tag) -> void* {
        return tag == VT_ARRAY_UI1 ? static_cast<void*>(bytes.data()) : static_cast<void*>(words.data());
    };
    const struct {
        uint16_t tag;
        int32_t count;
        uint16_t wanted;
        int32_t index;
        int32_t expected;
    } cases[] = {
        {VT_ARRAY_UI1, 8, VT_ARRAY_UI1, 0, -2},      // most significant byte first
        {VT_ARRAY_UI1, 8, VT_ARRAY_UI1, 4, 258},
        {VT_ARRAY_UI1, 7, VT_ARRAY_UI1, 4, 0},       // a byte short of the count
        {VT_ARRAY_UI1, 3, VT_ARRAY_UI1, 0, 0},
        {VT_ARRAY_I4, 3, VT_ARRAY_I4, 1, -5},
        {VT_ARRAY_I4, 3, VT_ARRAY_I4, 3, 0},         // past the last word
        {VT_ARRAY_I4, 3, VT_ARRAY_UI1, 0, 0},        // another tag
    };
    for (const auto& c : cases) {
        EXPECT_EQ(layoutCount(arrayOf(c.tag, data(c.tag), c.count), c.wanted, c.index), c.expected)
            << c.tag << " count " << c.count << " at " << c.index;
    }
    EXPECT_EQ(layoutCount(arrayOf(VT_ARRAY_I4, nullptr, 3), VT_ARRAY_I4, 0), 0);
}

}  // namespace
}  // namespace tool_run_frame_test
}  // namespace lmsx::pclink
