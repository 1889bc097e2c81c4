// The tool runs' byte codec: integer and float byte orders against bytes
// written out by hand, and the area-region and ribbon records read into the
// regions they describe.
#include "pclink/ToolRunCodec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "vision/ImageProcessing/ROI/CircularRibbon.h"
#include "vision/ImageProcessing/ROI/EllipticalROI.h"
#include "vision/ImageProcessing/ROI/LinearRibbon.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx::tool_run_codec_test {
namespace {

using namespace lmsx::pclink;
using Bytes = std::vector<unsigned char>;

// Appends big-endian 32-bit words; floats go in as their bit patterns.
struct RecordWriter {
    Bytes bytes;
    // Returns the writer itself so that a record can be chained in field order; the order of the
    // calls is the layout.
    RecordWriter& word(uint32_t value)
    {
        // The cast keeps the low eight bits of each shift, so 0xDEADBEEF goes in as DE AD BE EF
        // whatever the host's byte order.
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes.push_back(static_cast<unsigned char>(value >> shift));
        return *this;
    }
    RecordWriter& real(float value)
    {
        uint32_t bits;
        // Copying the bits avoids a numeric conversion: 1.5f becomes 0x3FC00000, not 1.
        std::memcpy(&bits, &value, sizeof bits);
        return word(bits);
    }
    RecordWriter& zeros(int count)
    {
        // The count must not be negative, since the cast would turn it into a huge size.
        bytes.insert(bytes.end(), static_cast<size_t>(count), 0);
        return *this;
    }
};

TEST(ToolRunCodecTest, WritersKeepTheirByteOrders)
{
    // The writes take 4 + 4 + 8 + 2 = 18 bytes; the two left at 0xAA show that nothing lands past
    // the cursor.
    Bytes out(20, 0xAA);
    int cursor = 0;
    writeFloat(out.data(), cursor, 1.5f);
    writeLong(out.data(), cursor, -2);
    writePoint(out.data(), cursor, Point{1.5, -3.25});
    writeShortLE(out.data(), cursor, 0x1234);
    EXPECT_EQ(cursor, 18);
    // Floats and the short are expected least significant byte first, the long most significant
    // first: -3.25f is 0xC0500000 and ends as 00 00 50 C0, while -2 ends in FE. A point is two
    // such floats, x then y.
    const Bytes expected = {0x00, 0x00, 0xC0, 0x3F, 0xFF, 0xFF, 0xFF, 0xFE, 0x00, 0x00,
                            0xC0, 0x3F, 0x00, 0x00, 0x50, 0xC0, 0x34, 0x12, 0xAA, 0xAA};
    EXPECT_EQ(out, expected);
}

TEST(ToolRunCodecTest, ReadersTakeBigEndianFieldsAndAdvance)
{
    // One byte, a long and a float, packed without padding. The float is big-endian here, the
    // reverse of what writeFloat produces, so the two don't round-trip.
    const Bytes in = {0x07, 0xFF, 0xFF, 0xFF, 0xFD, 0x3F, 0xC0, 0x00, 0x00};
    int cursor = 0;
    EXPECT_EQ(readByte(in.data(), cursor), 7);
    EXPECT_EQ(readLong(in.data(), cursor), -3);
    EXPECT_EQ(readFloat(in.data(), cursor), 1.5f);
    EXPECT_EQ(cursor, 9);
}

TEST(ToolRunCodecTest, AreaRecordsBecomeRectanglesAndEllipses)
{
    constexpr float kRadians = 0.017453292f;
    struct Case {
        const char* what;
        // For a rectangle a to d are the left, top, right and bottom; for an ellipse the centre x
        // and y, then the full width and height.
        int32_t shape, a, b, c, d;
        float rotation;
        bool ellipse;
        // The longer half-axis is expected in semiA. A 10 by 40 ellipse at 120 degrees therefore
        // gives 20 and 5 at 120 - 90 = 30 degrees, and a width of 7 gives 3.5, which integer
        // division would cut to 3.
        float semiA, semiB, theta;  // ellipse only
    } const cases[] = {
        {"a rectangle", 0, 10, 20, 110, 70, 30.0f, false, 0, 0, 0},
        {"a wide ellipse keeps its rotation", 1, 100, 120, 40, 10, 30.0f, true, 20.0f, 5.0f, 30.0f * kRadians},
        {"a tall ellipse turns a quarter less", 2, 100, 120, 10, 40, 120.0f, true, 20.0f, 5.0f, 30.0f * kRadians},
        {"odd sizes halve in single precision", -1, 50, 60, 7, 3, 0.0f, true, 3.5f, 1.5f, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RecordWriter record;
        // Five words, eight filler bytes, the rotation in degrees and four more filler bytes make
        // 36; the cursor must pass the trailing filler too.
        record.word(static_cast<uint32_t>(c.shape)).word(c.a).word(c.b).word(c.c).word(c.d).zeros(8).real(c.rotation);
        record.zeros(4);
        int cursor = 0;
        std::unique_ptr<AreaROI> region(readAreaROI(record.bytes.data(), cursor));
        EXPECT_EQ(cursor, kAreaRoiRecordSize);
        if (!c.ellipse) {
            // The cast gives null for any other region type, and the assertion then leaves the
            // test before the pointer is used.
            auto* rectangle = dynamic_cast<RectangularROI*>(region.get());
            ASSERT_NE(rectangle, nullptr);
            EXPECT_EQ(rectangle->getUpperLeftCorner().x, static_cast<float>(c.a));
            EXPECT_EQ(rectangle->getUpperLeftCorner().y, static_cast<float>(c.b));
            EXPECT_EQ(rectangle->getLowerRightCorner().x, static_cast<float>(c.c));
            EXPECT_EQ(rectangle->getLowerRightCorner().y, static_cast<float>(c.d));
            // The conversion to radians may round, so this comparison allows a few units in the
            // last place, while the corners must match exactly.
            EXPECT_FLOAT_EQ(rectangle->getRotation(), c.rotation * kRadians);
            continue;
        }
        auto* ellipse = dynamic_cast<EllipticalROI*>(region.get());
        ASSERT_NE(ellipse, nullptr);
        EXPECT_EQ(ellipse->getEllipse().myCenter.x, static_cast<float>(c.a));
        EXPECT_EQ(ellipse->getEllipse().myCenter.y, static_cast<float>(c.b));
        EXPECT_EQ(ellipse->getEllipse().myA, c.semiA);
        EXPECT_EQ(ellipse->getEllipse().myB, c.semiB);
        EXPECT_FLOAT_EQ(ellipse->getEllipse().myTheta, c.theta);
    }
}

TEST(ToolRunCodecTest, RibbonRecordsOfTypeOneAreLinearAndAllOthersCircular)
{
    for (const int32_t type : {1, 0, 2, 7, -1}) {
        SCOPED_TRACE(type);
        RecordWriter record;
        record.word(static_cast<uint32_t>(type));
        if (type == 1) {
            // Start x and y, end x and y, span, spine rate, span rate: 4 + 28 + 32 filler bytes
            // make 64.
            record.real(10.0f).real(20.0f).real(110.0f).real(20.0f).real(9.0f).real(2.0f).real(0.5f).zeros(32);
        } else {
            // The start angle is already in radians, unlike an area record's rotation. The two
            // words are flags, direction then outwards; 5 shows that a nonzero value other than 1
            // counts as true.
            record.real(300.0f).real(240.0f).real(80.0f).real(0.5f).real(2.0f).word(0).word(5);
            record.real(11.0f).real(3.0f).real(0.25f).zeros(20);
        }
        // Checked before the extra word goes in, so that the word starts exactly where the record
        // ends.
        ASSERT_EQ(record.bytes.size(), static_cast<size_t>(kRibbonRecordSize));
        record.word(0xDEADBEEF);  // the next record must not be touched
        int cursor = 0;
        std::unique_ptr<Ribbon> ribbon(readRibbon(record.bytes.data(), cursor));
        EXPECT_EQ(cursor, kRibbonRecordSize);
        if (type == 1) {
            auto* linear = dynamic_cast<LinearRibbon*>(ribbon.get());
            ASSERT_NE(linear, nullptr);
            EXPECT_EQ(linear->getStartPoint().x, 10.0f);
            EXPECT_EQ(linear->getEndPoint().x, 110.0f);
            EXPECT_EQ(linear->getSpan(), 9.0f);
            EXPECT_EQ(linear->getSpineSampleRate(), 2.0f);
            EXPECT_EQ(linear->getSpanSampleRate(), 0.5f);
            continue;
        }
        auto* circular = dynamic_cast<CircularRibbon*>(ribbon.get());
        ASSERT_NE(circular, nullptr);
        EXPECT_EQ(circular->getCenterX(), 300.0f);
        EXPECT_EQ(circular->getSpineRadius(), 80.0f);
        EXPECT_FLOAT_EQ(circular->getStartAngleRadians(), 0.5f);
        EXPECT_FALSE(circular->getScanPositiveDirection());
        EXPECT_TRUE(circular->getScanOutwards());
        EXPECT_EQ(circular->getSpan(), 11.0f);
        EXPECT_EQ(circular->getSpineSampleRate(), 3.0f);
        EXPECT_EQ(circular->getSpanSampleRate(), 0.25f);
    }
}

}  // namespace
}  // namespace lmsx::tool_run_codec_test
