// The output buffer: room and overflow rules, the number formats against
// python3's own formatting of the same single-precision values, the clamps,
// the angle bounds, points, binary blocks, copies and growth.
#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "OutputTestSupport.h"
#include "storage/tests/StorageTestSupport.h"
#include "tools/output/CommToolBuffer.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace comm_tool_buffer_test {

using output_test::bufferBytes;

// Script that formats the same values in Python; found through the source directory, so the test
// does not depend on the working directory.
const std::string kNumbersPeer =
    std::string(LMSX_SOURCE_DIR) + "/firmware/tools/output/tests/peers/buffer_numbers.py";

class CommToolBufferTest : public testing::Test {
protected:
    TempDataRoot root_;
};

// A buffer of `capacity` holding `held` bytes of text.
void fill(CommToolBuffer& buffer, int held) { ASSERT_TRUE(buffer.add_string(std::string(held, 'a').c_str())); }

// ---- room and overflow -----------------------------------------------------

struct RoomCase {
    const char* name;
    std::function<bool(CommToolBuffer&)> append;
    bool answer;
    // Expected byte count after the append, the 8 bytes already held included.
    int bytes;
    bool overflow;
};

// Each case starts with 8 of 10 bytes used, so 2 are left. The cases separate two policies: a
// single number is written first and may run into the slack behind the capacity, while strings and
// points are measured first and dropped whole. "12345" therefore leaves 8 + 5 = 13 bytes and "xyz"
// leaves 8, though both answer false and set the flag. The widest number has 47 characters: a
// sign, 39 digits, the point and 6 decimals.
TEST_F(CommToolBufferTest, AppendsNearTheCapacity)
{
    const std::vector<RoomCase> cases = {
        {"number crossing the capacity lands in the slack", [](CommToolBuffer& b) { return b.add_ascii_int(12345); },
         false, 13, true},
        {"string crossing the capacity is dropped", [](CommToolBuffer& b) { return b.add_string("xyz"); }, false, 8,
         true},
        {"string filling the capacity exactly", [](CommToolBuffer& b) { return b.add_string("xy"); }, true, 10, false},
        {"empty string at any point", [](CommToolBuffer& b) { return b.add_string(""); }, true, 8, false},
        {"point that does not fit is dropped whole",
         [](CommToolBuffer& b) { return b.add_ascii_point(Point{1.5, 2.5}); }, false, 8, true},
        {"widest number stays inside the slack",
         [](CommToolBuffer& b) { return b.add_ascii_float_ncdot6(-std::numeric_limits<float>::max()); }, false, 8 + 47,
         true},
    };
    for (const RoomCase& c : cases) {
        SCOPED_TRACE(c.name);
        CommToolBuffer buffer(10);
        fill(buffer, 8);
        EXPECT_EQ(c.append(buffer), c.answer);
        EXPECT_EQ(buffer.GetNumBytesInBuffer(), c.bytes);
        EXPECT_EQ(buffer.is_overflowed(), c.overflow);
        // Goes negative when a number ended in the slack: 10 - 13 = -3.
        EXPECT_EQ(buffer.GetBufferRoomLeft(), 10 - c.bytes);
        const char* head = buffer.get_buffer_head_ptr();
        EXPECT_EQ(head[c.bytes], '\0');
        // The last slack byte must still be zero; a number long enough to reach the end of the
        // slack would show here.
        EXPECT_EQ(head[10 + CommToolBuffer::SLACK - 1], '\0');
        EXPECT_EQ(std::string(head, 8), "aaaaaaaa");
    }
}

// The flag, not the room, decides once an overflow has happened, so a short append cannot slip in
// after a lost one and leave a gap in the output unnoticed.
TEST_F(CommToolBufferTest, AfterAnOverflowEverythingIsRefusedUntilReset)
{
    CommToolBuffer buffer(10);
    fill(buffer, 8);
    // The number itself is kept in the slack, yet the answer is already false: false does not mean
    // that nothing was written.
    EXPECT_FALSE(buffer.add_ascii_int(12345));
    const std::string before = bufferBytes(buffer);
    EXPECT_EQ(before, "aaaaaaaa12345");
    EXPECT_FALSE(buffer.add_string("b"));
    EXPECT_FALSE(buffer.add_ascii_float(1.0f));
    EXPECT_FALSE(buffer.add_ascii_point(Point{1, 2}));
    EXPECT_EQ(bufferBytes(buffer), before);
    EXPECT_TRUE(buffer.is_overflowed());

    // A reset clears the count, the flag and the first byte, so the same buffer can be filled
    // again.
    buffer.reset_buffer();
    EXPECT_FALSE(buffer.is_overflowed());
    EXPECT_EQ(buffer.GetNumBytesInBuffer(), 0);
    EXPECT_EQ(buffer.get_buffer_head_ptr()[0], '\0');
    EXPECT_TRUE(buffer.add_string("ok"));
    EXPECT_EQ(bufferBytes(buffer), "ok");
}

// A capacity of zero or less gives a buffer with a null head. Readers of the head pointer must
// expect that, and expand_buffer does not create a block afterwards.
TEST_F(CommToolBufferTest, WithoutABlockNothingIsAccepted)
{
    for (int capacity : {0, -5}) {
        SCOPED_TRACE(capacity);
        CommToolBuffer buffer(capacity);
        EXPECT_EQ(buffer.get_buffer_head_ptr(), nullptr);
        EXPECT_EQ(buffer.GetCapacity(), 0);
        EXPECT_TRUE(buffer.add_string(""));
        EXPECT_FALSE(buffer.is_overflowed());
        {
            ConsoleCapture console;
            const char one = 'x';
            // A refused binary block leaves the overflow flag alone; the number below is the
            // append that sets it.
            EXPECT_FALSE(buffer.add_binary(&one, 1));
            EXPECT_NE(console.text().find("add_binary() ERROR"), std::string::npos);
        }
        EXPECT_FALSE(buffer.add_ascii_int(1));
        EXPECT_TRUE(buffer.is_overflowed());
        EXPECT_FALSE(buffer.add_string("a"));
        EXPECT_EQ(buffer.GetNumBytesInBuffer(), 0);
        EXPECT_FALSE(buffer.expand_buffer(100));
        EXPECT_EQ(buffer.GetCapacity(), 0);
        CommToolBuffer copy(buffer);
        EXPECT_EQ(copy.get_buffer_head_ptr(), nullptr);
        EXPECT_EQ(copy.GetNumBytesInBuffer(), 0);
    }
}

// ---- binary blocks, copies and growth -------------------------------------

const char kBinary[] = {'A', 'B', '\0', 'C', 'D', '\xFF', '\0', 'E'};

// Unlike a string that is too long, a refused binary block does not close the buffer. With 4 of 10
// bytes used, 7 bytes are refused with a console line, and the first 6 are then accepted and fill
// it exactly. The block contains a zero byte, so a copy that stopped at a terminator would come
// out short.
TEST_F(CommToolBufferTest, BinaryBlockLargerThanTheRoomIsRefusedLoudlyButLeavesTheFlag)
{
    CommToolBuffer buffer(10);
    fill(buffer, 4);
    {
        ConsoleCapture console;
        EXPECT_FALSE(buffer.add_binary(kBinary, 7));
        EXPECT_EQ(console.text(),
                  "CommToolBuffer::add_binary() ERROR - Attempting to store more data than buffer can hold \n");
    }
    EXPECT_FALSE(buffer.is_overflowed());
    EXPECT_EQ(buffer.GetNumBytesInBuffer(), 4);
    EXPECT_TRUE(buffer.add_binary(kBinary, 6));
    EXPECT_EQ(bufferBytes(buffer), std::string("aaaa") + std::string(kBinary, 6));
    EXPECT_TRUE(buffer.add_string(""));
    EXPECT_FALSE(buffer.add_string("z"));
}

// Writing in place takes three steps: ask binary_room for a pointer, fill it, then call
// commit_binary with the size. The bytes belong to the content after the commit alone, and a later
// append would otherwise start at the same place.
TEST_F(CommToolBufferTest, BinaryWrittenInPlaceCountsOnlyOnceCommitted)
{
    CommToolBuffer buffer(10);
    fill(buffer, 4);
    {
        ConsoleCapture console;
        EXPECT_EQ(buffer.binary_room(7), nullptr);
        EXPECT_EQ(console.text(),
                  "CommToolBuffer::add_binary() ERROR - Attempting to store more data than buffer can hold \n");
    }
    // The commit checks the room by itself, so committing a size that binary_room refused fails as
    // well.
    EXPECT_FALSE(buffer.commit_binary(7));
    char* room = buffer.binary_room(6);
    ASSERT_EQ(room, buffer.get_buffer_head_ptr() + 4);
    std::memcpy(room, kBinary, 6);
    EXPECT_EQ(buffer.GetNumBytesInBuffer(), 4) << "nothing counted before the commit";
    EXPECT_TRUE(buffer.commit_binary(6));
    EXPECT_EQ(bufferBytes(buffer), std::string("aaaa") + std::string(kBinary, 6));
    EXPECT_FALSE(buffer.is_overflowed());
    // The buffer is now full at 10 bytes, so even one more is refused and the count stays.
    EXPECT_FALSE(buffer.commit_binary(1));
    EXPECT_EQ(buffer.GetNumBytesInBuffer(), 10);
    CommToolBuffer none(0);
    ConsoleCapture quiet;
    // Without a block even a request for zero bytes gets null, so null does not by itself mean
    // that the size was too large.
    EXPECT_EQ(none.binary_room(0), nullptr);
}

// A copy needs its own block, since source and copy are appended to and destroyed independently.
// It also has to go by the byte count, because the content holds zero bytes.
TEST_F(CommToolBufferTest, CopyKeepsBinaryBytesCountsAndFlag)
{
    CommToolBuffer source(64);
    ASSERT_TRUE(source.add_string("head:"));
    ASSERT_TRUE(source.add_binary(kBinary, sizeof kBinary));
    CommToolBuffer copy(source);
    EXPECT_EQ(copy.GetCapacity(), 64);
    EXPECT_EQ(copy.GetNumBytesInBuffer(), source.GetNumBytesInBuffer());
    EXPECT_EQ(bufferBytes(copy), bufferBytes(source));
    EXPECT_NE(copy.get_buffer_head_ptr(), source.get_buffer_head_ptr());
    // The copy goes on where the source stopped.
    EXPECT_TRUE(copy.add_string("!"));
    EXPECT_EQ(bufferBytes(copy), "head:" + std::string(kBinary, sizeof kBinary) + "!");

    CommToolBuffer full(4);
    // Six digits in a capacity of 4 put two bytes into the slack. The copy must take these along
    // with the flag, or its count would cover bytes it does not have.
    full.add_ascii_int(123456);
    CommToolBuffer fullCopy(full);
    EXPECT_TRUE(fullCopy.is_overflowed());
    EXPECT_EQ(bufferBytes(fullCopy), "123456");
    EXPECT_EQ(fullCopy.get_buffer_head_ptr()[4 + CommToolBuffer::SLACK - 1], '\0');
}

TEST_F(CommToolBufferTest, ExpandKeepsTheContentAndAddsRoom)
{
    CommToolBuffer buffer(8);
    ASSERT_TRUE(buffer.add_binary(kBinary, 8));
    // The argument is the room to add, not the new capacity. Zero and negative amounts are
    // refused, and so is INT_MAX, because 8 + INT_MAX does not fit an int; a refusal leaves the
    // capacity as it was.
    EXPECT_FALSE(buffer.expand_buffer(0));
    EXPECT_FALSE(buffer.expand_buffer(-3));
    EXPECT_FALSE(buffer.expand_buffer(INT_MAX));
    EXPECT_EQ(buffer.GetCapacity(), 8);

    ASSERT_TRUE(buffer.expand_buffer(100));
    EXPECT_EQ(buffer.GetCapacity(), 108);
    EXPECT_EQ(buffer.GetBufferRoomLeft(), 100);
    EXPECT_EQ(bufferBytes(buffer), std::string(kBinary, 8));
    // The slack moves with the capacity: it now lies behind byte 108, so numbers may still cross
    // the new end.
    EXPECT_EQ(buffer.get_buffer_head_ptr()[108 + CommToolBuffer::SLACK - 1], '\0');
    EXPECT_TRUE(buffer.add_binary(std::string(100, 'q').data(), 100));
    EXPECT_EQ(buffer.GetBufferRoomLeft(), 0);
}

// ---- number formats --------------------------------------------------------

// The formatter of each kind the peer knows.
struct Formatter {
    // Name under which the peer script knows the conversion; it goes on the command line as it
    // stands here.
    const char* kind;
    bool (CommToolBuffer::*add)(float);
    const char* printfFormat;  // the conversion the kind stands for
};

// Kinds with the same printf format can still differ in their range rules: 1000.0 comes out as
// 999.99 from the f2d kind, and the angle kind writes 0.00 for it. The printf formats are used for
// NaN alone, where no range rule applies.
const Formatter kFormatters[] = {
    {"f2", &CommToolBuffer::add_ascii_float, "%-.2f"},
    {"f1d", &CommToolBuffer::add_ascii_float_1d, "%-.1f"},
    {"f2d", &CommToolBuffer::add_ascii_float_2d, "%-.2f"},
    {"f3d", &CommToolBuffer::add_ascii_float_3d, "%-.3f"},
    {"f86d", &CommToolBuffer::add_ascii_float_8_6d, "%-.6f"},
    {"f6", &CommToolBuffer::add_ascii_float_ncdot6, "%-.6f"},
    {"g", &CommToolBuffer::add_ascii_float_nopad, "%g"},
    {"g7", &CommToolBuffer::add_ascii_float_7digits, "%7g"},
    {"angle", &CommToolBuffer::add_ascii_angle_2d, "%-.2f"},
};

// Chosen around rounding and range edges. 0.125 and 0.375 are exact in binary, so they are true
// ties at two decimals and give 0.12 and 0.38 when ties go to even; 0.005 and 2.675 are not exact
// and round by their stored value. Values on both sides of 999.99 and 180 test the bounds, and
// 16777217 is already 16777216 as a float.
const float kValues[] = {
    0.0f, -0.0f, 1.0f, -1.0f, 0.005f, 0.015f, 0.125f, 0.375f, 2.675f, 3.14159f, 12.34f, -0.5f, 999.99f, 999.994f,
    999.995f, 1000.0f, 1e10f, 0.0001f, 1e-5f, 123456.789f, 99999999.9f, 99999992.0f, 999999999.999999f, 16777217.0f,
    std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), std::numeric_limits<float>::denorm_min(),
    std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), 180.0f, -180.0f, 180.01f,
    179.995f, -180.0001f, 999.0f, 360.0f};

const int kInts[] = {0, 1, -1, 12345, INT_MAX, INT_MIN};

std::string peerArgument(const char* kind, uint32_t bits)
{
    char text[32];
    // The value travels as its bit pattern, so the script formats exactly the same float and no
    // decimal conversion gets in between: 1.0 for f2 becomes " f2:3f800000". The leading space
    // separates it from the argument before.
    std::snprintf(text, sizeof text, " %s:%08" PRIx32, kind, bits);
    return text;
}

struct NumberCase {
    // Names the kind and value in a failure message; it takes no part in the comparison.
    std::string label;
    std::string text;  // what the buffer wrote
};

// Arguments and cases are collected in the same loops, so the script's nth output line belongs to
// the nth case. One process formats all the values, which is much cheaper than one start per
// number. Any change to the loops must keep both lists in step.
TEST_F(CommToolBufferTest, NumbersMatchPythonFormattingOfTheSameFloat)
{
    if (!storagetest::toolAvailable("python3")) GTEST_SKIP() << "python3 missing";
    std::vector<NumberCase> cases;
    std::string arguments;
    auto written = [](const std::function<void(CommToolBuffer&)>& add) {
        ConsoleCapture quiet;  // the angle's out-of-bounds lines
        // A fresh buffer per value, so an earlier number can neither overflow it nor stand in
        // front of the text.
        CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
        add(buffer);
        return bufferBytes(buffer);
    };
    for (const Formatter& f : kFormatters) {
        for (float v : kValues) {
            arguments += peerArgument(f.kind, std::bit_cast<uint32_t>(v));
            cases.push_back({std::string(f.kind) + " " + std::to_string(v),
                             written([&](CommToolBuffer& b) { (b.*f.add)(v); })});
        }
    }
    for (int v : kInts) {
        // The cast keeps the two's complement bits: -1 is sent as ffffffff and INT_MIN as
        // 80000000.
        arguments += peerArgument("int", static_cast<uint32_t>(v));
        cases.push_back({"int " + std::to_string(v), written([&](CommToolBuffer& b) { b.add_ascii_int(v); })});
    }
    // Starts as a failure, so the assertion below also fails if the call leaves it unset.
    int status = -1;
    std::istringstream expected(
        storagetest::runCommand("python3 " + storagetest::shellQuote(kNumbersPeer) + arguments, &status));
    ASSERT_EQ(status, 0);
    for (const NumberCase& c : cases) {
        std::string line;
        // Stops at the first missing line; otherwise the remaining cases would be compared with
        // empty text.
        ASSERT_TRUE(std::getline(expected, line)) << c.label;
        EXPECT_EQ(c.text, line) << c.label;
    }
}

// Python writes every NaN as "nan"; glibc's printf keeps the sign bit
// ("-nan"), and the buffer writes what printf writes (no clamp catches a NaN).
TEST_F(CommToolBufferTest, NotANumberIsWrittenAsGlibcPrintfWritesIt)
{
    const float nans[] = {std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN()};
    for (const Formatter& f : kFormatters) {
        for (float v : nans) {
            char expected[32];
            // printf gets the float as a double, as a variadic call does, and the sign of the NaN
            // survives that.
            std::snprintf(expected, sizeof expected, f.printfFormat, static_cast<double>(v));
            CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
            (buffer.*f.add)(v);
            EXPECT_EQ(bufferBytes(buffer), expected) << f.kind;
        }
    }
    // A width of 7 pads the four characters of "-nan" with three spaces on the left.
    CommToolBuffer buffer(CommToolBuffer::DEFAULT_CAPACITY);
    buffer.add_ascii_float_7digits(-std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(bufferBytes(buffer), "   -nan");
}

struct ExampleCase {
    const char* name;
    std::function<bool(CommToolBuffer&)> add;
    const char* text;
};

TEST_F(CommToolBufferTest, FormatExamplesAndClamps)
{
    TY_BARCODE_COORDINATES corners;
    // Gives -1.0 to 2.5 in steps of 0.5, values a float holds exactly, so the expected text does
    // not depend on rounding.
    for (int i = 0; i < 8; ++i) corners.xy[i] = 0.5f * static_cast<float>(i) - 1.0f;
    TY_BARCODE_2D_DIMENSION dimension;
    dimension.rows = 12;
    dimension.columns = 14;
    // A value below the 1d range gives the upper limit, not zero. The limits 99999999.9 and
    // 999999999.999999 have no float of their own: the nearest floats are 100000000 and
    // 1000000000. A clamp done in float would therefore print different digits.
    const std::vector<ExampleCase> cases = {
        {"1d below 0", [](CommToolBuffer& b) { return b.add_ascii_float_1d(-0.5f); }, "99999999.9"},
        {"1d in range", [](CommToolBuffer& b) { return b.add_ascii_float_1d(12.34f); }, "12.3"},
        {"2d at the bound", [](CommToolBuffer& b) { return b.add_ascii_float_2d(999.99f); }, "999.99"},
        {"2d above", [](CommToolBuffer& b) { return b.add_ascii_float_2d(1000.0f); }, "999.99"},
        {"2d in range", [](CommToolBuffer& b) { return b.add_ascii_float_2d(3.14159f); }, "3.14"},
        {"8.6d above", [](CommToolBuffer& b) { return b.add_ascii_float_8_6d(2e9f); }, "999999999.999999"},
        {"nopad small", [](CommToolBuffer& b) { return b.add_ascii_float_nopad(0.0001f); }, "0.0001"},
        {"nopad large", [](CommToolBuffer& b) { return b.add_ascii_float_nopad(1e10f); }, "1e+10"},
        {"7 digits pads", [](CommToolBuffer& b) { return b.add_ascii_float_7digits(1.5f); }, "    1.5"},
        {"2d dimension", [&](CommToolBuffer& b) { return b.add_ascii_point(dimension); }, "(12 14)"},
        {"corners", [&](CommToolBuffer& b) { return b.add_ascii_point(corners); },
         "{-1.00 -0.50 0.00 0.50 1.00 1.50 2.00 2.50}"},
    };
    for (const ExampleCase& c : cases) {
        SCOPED_TRACE(c.name);
        CommToolBuffer buffer(64);
        EXPECT_TRUE(c.add(buffer));
        EXPECT_EQ(bufferBytes(buffer), c.text);
        EXPECT_EQ(buffer.get_buffer_head_ptr()[buffer.GetNumBytesInBuffer()], '\0');
    }
}

struct AngleCase {
    float value;
    const char* text;
    // Whether a console line is expected besides the text; 999 is the case that writes 0.00
    // without one.
    bool message;
};

// A receiver parses the angle field as a number: an angle outside -180..180
// is written as 0.00, with a console line (except for the "no angle" 999).
TEST_F(CommToolBufferTest, AnglesOutsideTheirRangeWriteZero)
{
    // Both ends of the range are valid and keep their value, while 180.01 is already outside.
    const AngleCase cases[] = {
        {180.0f, "180.00", false},  {-180.0f, "-180.00", false}, {45.678f, "45.68", false},
        {180.01f, "0.00", true},    {-180.5f, "0.00", true},     {999.0f, "0.00", false},
        {720.0f, "0.00", true},
    };
    for (const AngleCase& c : cases) {
        SCOPED_TRACE(c.value);
        CommToolBuffer buffer(64);
        ConsoleCapture console;
        // An angle out of range still answers true: it was written, as 0.00, so the field stays in
        // its place.
        EXPECT_TRUE(buffer.add_ascii_angle_2d(c.value));
        EXPECT_EQ(bufferBytes(buffer), c.text);
        // Stays empty for cases without a message, so the comparison below also proves that they
        // print nothing.
        char line[128] = "";
        if (c.message) {
            std::snprintf(line, sizeof line,
                          "CommToolBuffer::add_ascii_angle_2d  - ERROR: angle data out of bounds (%f) \n",
                          static_cast<double>(c.value));
        }
        EXPECT_EQ(console.text(), line);
    }
}

TEST_F(CommToolBufferTest, PointsUseTheCameraConvertersDecimalPlaces)
{
    // The setting is an upper limit on decimals, not a fixed number: trailing zeros are trimmed,
    // so 3.5 stays "3.5", 2.0 becomes "2" and 0.004, rounded to 0.00, becomes "0".
    RwcConverter twoPlaces;
    twoPlaces.setNumDecimalPlaces(2);
    output_test::CameraConverterScope scope(twoPlaces);
    CommToolBuffer buffer(64);
    EXPECT_TRUE(buffer.add_ascii_point(Point{3.5, 2.0}));
    EXPECT_TRUE(buffer.add_ascii_point(1.234f, 0.004f));
    EXPECT_EQ(bufferBytes(buffer), "(3.5, 2)(1.23, 0)");
}

// A point's coordinates are doubles and are formatted as doubles: through a
// float, 16777217 would become 16777216 and -33554433.5 would become
// -33554432.
TEST_F(CommToolBufferTest, PointsKeepDoublePrecision)
{
    RwcConverter onePlace;
    onePlace.setNumDecimalPlaces(1);
    output_test::CameraConverterScope scope(onePlace);
    CommToolBuffer buffer(64);
    EXPECT_TRUE(buffer.add_ascii_point(Point{16777217.0, -33554433.5}));
    // One decimal place rounds 0.26 up to 0.3 and 2.04 to 2.0, which is trimmed to "2".
    EXPECT_TRUE(buffer.add_ascii_point(Point{0.26, 2.04}));
    EXPECT_EQ(bufferBytes(buffer), "(16777217, -33554433.5)(0.3, 2)");
}

// The longest point text: both coordinates at the largest double, in the
// fixed form with the most decimal places (all zeros, trimmed away).
TEST_F(CommToolBufferTest, TheLongestPointIsWrittenWhole)
{
    // Before trimming a coordinate takes a sign, 309 digits, the point and 200 zeros, 511
    // characters, so any working space for it must hold that and not just the 310 that remain.
    RwcConverter manyPlaces;
    manyPlaces.setNumDecimalPlaces(200);
    output_test::CameraConverterScope scope(manyPlaces);
    const double largest = std::numeric_limits<double>::max();
    char digits[400];
    char* end = std::to_chars(digits, digits + sizeof digits, -largest, std::chars_format::fixed).ptr;
    const std::string coordinate(digits, static_cast<size_t>(end - digits));
    // The finished text has 2 * 310 + 4 = 624 characters, well within this capacity.
    CommToolBuffer buffer(2048);
    EXPECT_TRUE(buffer.add_ascii_point(Point{-largest, -largest}));
    EXPECT_EQ(bufferBytes(buffer), "(" + coordinate + ", " + coordinate + ")");
}

// Eight corners can take about 350 characters: far more than the slack, so
// they are added whole or not at all, like a string.
TEST_F(CommToolBufferTest, CornersThatDoNotFitAreDroppedWhole)
{
    TY_BARCODE_COORDINATES corners;
    // The longest corner value takes 43 characters: a sign, 39 digits, the point and two decimals.
    for (float& v : corners.xy) v = -std::numeric_limits<float>::max();
    CommToolBuffer small(16);
    ASSERT_TRUE(small.add_string("id"));
    EXPECT_FALSE(small.add_ascii_point(corners));
    EXPECT_TRUE(small.is_overflowed());
    // The earlier content survives whole, without an opening brace or a first corner behind it.
    EXPECT_EQ(bufferBytes(small), "id");

    CommToolBuffer large(400);
    EXPECT_TRUE(large.add_ascii_point(corners));
    // Eight values of 43 characters, seven spaces and two braces: 344 + 9 = 353, which fits into
    // 400.
    EXPECT_EQ(large.GetNumBytesInBuffer(), 8 * 43 + 9);
}

}  // namespace comm_tool_buffer_test
}  // namespace lmsx
