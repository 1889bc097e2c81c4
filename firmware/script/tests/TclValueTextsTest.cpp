/*
 * Checks both directions between values and their Tcl script text: the writers that fill a
 * caller's buffer and the parsers that read a parameter line back. The write tests compare exact
 * text and then look at refusals, such as a buffer that is too small. One test sends a region
 * through writer and parser to join the two halves. The parse tests reuse variables over several
 * calls, so some expectations depend on what the call before left in them.
 */
#include "script/TclValueTexts.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

using namespace lmsx;

namespace tcl_value_texts_test {

// Takes the values in the order the script text lists them: shape, four integers, three reals.
Tcl_Region region(int32_t shape, int32_t a, int32_t b, int32_t c, int32_t d, float r1, float r2, float r3)
{
    Tcl_Region r;
    r.shape = shape;
    r.ints[0] = a;
    r.ints[1] = b;
    r.ints[2] = c;
    r.ints[3] = d;
    r.reals[0] = r1;
    r.reals[1] = r2;
    r.reals[2] = r3;
    return r;
}

// Compares the number arrays byte by byte, so the reals must match bit for bit: no rounding
// tolerance applies, and 0.0 and -0.0 would count as different.
bool sameRegion(const Tcl_Region& a, const Tcl_Region& b)
{
    return a.shape == b.shape && std::memcmp(a.ints, b.ints, sizeof a.ints) == 0 &&
           std::memcmp(a.reals, b.reals, sizeof a.reals) == 0;
}


TEST(TclValueTextsTest, WritersGiveTheScriptForms)
{
    char out[256];
    // The fields picked out by the writers below hold different numbers (12.5, 87.25, 1.5 and 7),
    // so a writer that takes the wrong one gives the wrong text.
    GEO_MATCH_POINT match{12.5f, 1, 2, 87.25f, 1.5f, 0, 7, 3, 0};
    using Write = std::function<bool(char*, size_t)>;
    // Wrapping each call in a lambda lets overloads with different argument types share one table.
    // Shape 7 has no word, so its text starts with the numbers. The double nearest 1.005 lies just
    // below it and prints as 1.00. For a circle at 10.7, -3.2 the integers drop the fraction (10,
    // -3) while the reals keep it.
    struct Case {
        Write write;
        const char* text;
    } cases[] = {
        {[&](char* o, size_t n) { return TclValueTexts::Region2String(region(0, 10, 20, 110, 220, 0, 0, 12.5f), o, n); },
         "{rectangle 10 20 110 220 0.00 0.00 12.50} "},
        {[&](char* o, size_t n) { return TclValueTexts::Region2String(region(7, 1, 2, 3, 4, 0, 0, 0), o, n); }, "{1 2 3 4 0.00 0.00 0.00} "},
        {[&](char* o, size_t n) { return TclValueTexts::Point2String(Point{1.005, -2.5}, o, n); }, "{1.00 -2.50}"},
        {[&](char* o, size_t n) { return TclValueTexts::Point2String(TY_BARCODE_COORDINATES{{1, 2, 3, 4, 5, 6, 7, 8}}, o, n); },
         "{1.00 2.00 3.00 4.00 5.00 6.00 7.00 8.00}"},
        {[&](char* o, size_t n) { return TclValueTexts::Point2String(TY_BARCODE_2D_DIMENSION{16, -1}, o, n); }, "{16 -1}"},
        {[&](char* o, size_t n) { return TclValueTexts::Angle2String(match, o, n); }, "{12.50}"},
        {[&](char* o, size_t n) { return TclValueTexts::Percent2String(match, o, n); }, "{87.25}"},
        {[&](char* o, size_t n) { return TclValueTexts::Scale2String(match, o, n); }, "{1.50}"},
        {[&](char* o, size_t n) { return TclValueTexts::ExtraSegments2String(match, o, n); }, "{7}"},
        {[&](char* o, size_t n) { return TclValueTexts::ColorProbeHSI2String("average_color", HSIPixel{120, 50, 80}, o, n); },
         "average_color {120, 50, 80}"},
        {[&](char* o, size_t n) { return TclValueTexts::CirclePoint2Region("roi", Point{10.7, -3.2}, o, n); },
         "roi {circle 10 -3 4 4 10.70 -3.20 0.00} "},
        {[&](char* o, size_t n) { return TclValueTexts::Masks2String({}, o, n); }, ""},
    };
    for (const Case& c : cases) {
        // The rows share the buffer, so it is emptied first: otherwise the last row, an empty mask
        // list, could find the text of the row before.
        out[0] = '\0';
        EXPECT_TRUE(c.write(out, sizeof out));
        EXPECT_STREQ(out, c.text);
    }
    // Each region brings its own trailing space, so a list is the regions joined with no further
    // separator.
    std::list<Tcl_Region> masks{region(0, 1, 2, 3, 4, 0, 0, 0), region(2, 5, 6, 4, 4, 5, 6, 0)};
    EXPECT_TRUE(TclValueTexts::Masks2String(masks, out, sizeof out));
    EXPECT_STREQ(out, "{rectangle 1 2 3 4 0.00 0.00 0.00} {circle 5 6 4 4 5.00 6.00 0.00} ");
}

TEST(TclValueTextsTest, WritersRefuseWhatDoesNotFit)
{
    // Holds seven characters and the terminator, while {1000.00 2000.00} needs seventeen. The old
    // content must survive the refusal, with no cut-off text in its place.
    char out[8] = "same";
    EXPECT_FALSE(TclValueTexts::Point2String(Point{1, 2}, nullptr, 64));
    EXPECT_FALSE(TclValueTexts::Point2String(Point{1000, 2000}, out, sizeof out));
    EXPECT_STREQ(out, "same");
    EXPECT_FALSE(TclValueTexts::ColorProbeHSI2String(nullptr, HSIPixel{}, out, sizeof out));
    EXPECT_FALSE(TclValueTexts::CirclePoint2Region(nullptr, Point{}, out, sizeof out));
    char big[256];
    // Coordinates beyond the 32-bit range saturate instead of overflowing.
    EXPECT_TRUE(TclValueTexts::CirclePoint2Region("roi", Point{1e300, -1e300}, big, sizeof big));
    // The reals are floats, for which 1e300 is too large, hence inf; only the integers saturate.
    EXPECT_STREQ(big, "roi {circle 2147483647 -2147483648 4 4 inf -inf 0.00} ");
}

TEST(TclValueTextsTest, RegionsReadBackAsWritten)
{
    char out[256];
    // 12.5 survives the two decimals of the text exactly, which the bitwise comparison below
    // needs; 0.125 would come back changed.
    const Tcl_Region written = region(0, 10, 20, 110, 220, 0, 0, 12.5f);
    ASSERT_TRUE(TclValueTexts::Region2String(written, out, sizeof out));
    Tcl_Region read;
    EXPECT_TRUE(TclValueTexts::ParseRegionParam((std::string("param_fov_region ") + out + "\n").c_str(), read));
    EXPECT_TRUE(sameRegion(read, written));

    // The word is searched anywhere, rectangle first; missing numbers read 0.
    EXPECT_TRUE(TclValueTexts::ParseRegionParam("param_rectangle_roi {circle 1 2 3 4 5 6 7}", read));
    // The shape comes from the word inside the parameter's name, although the braces say circle.
    EXPECT_EQ(read.shape, TCL_RECTANGLE);
    EXPECT_EQ(read.ints[0], 0);  // "_roi" is where the numbers start
    EXPECT_TRUE(TclValueTexts::ParseRegionParam("m {ellipse 1 2}", read));
    EXPECT_TRUE(sameRegion(read, region(1, 1, 2, 0, 0, 0, 0, 0)));
    // A shape word with no number after it is refused, unlike the short ellipse above, and so is a
    // word that names no shape.
    EXPECT_FALSE(TclValueTexts::ParseRegionParam("m {circle}", read));
    EXPECT_FALSE(TclValueTexts::ParseRegionParam("m {square 1 2 3 4}", read));
    // Numbers out of range do not fail the read: the integers stop at the 32-bit ends, and 1e39,
    // above the largest float (about 3.4e38), is accepted too.
    EXPECT_TRUE(TclValueTexts::ParseRegionParam("m {circle 99999999999 -99999999999 1 1 1e39 0 0}", read));
    EXPECT_EQ(read.ints[0], INT32_MAX);
    EXPECT_EQ(read.ints[1], INT32_MIN);
}

TEST(TclValueTextsTest, NumbersAndWords)
{
    int32_t value = -1;
    EXPECT_TRUE(TclValueTexts::ParseIntParam("param_exposure 120\n", "param_exposure", value));
    EXPECT_EQ(value, 120);
    EXPECT_TRUE(TclValueTexts::ParseIntParam("param_exposure_max {-7}", "param_exposure", value));
    EXPECT_EQ(value, 0);  // the key's first occurrence, inside a longer word
    // A closing brace in place of the number is a failure, while the letters after the key in the
    // case above read as 0.
    EXPECT_FALSE(TclValueTexts::ParseIntParam("param_exposure }", "param_exposure", value));
    // Set to a known number first, to show that a missing key leaves the caller's value alone.
    value = 5;
    EXPECT_FALSE(TclValueTexts::ParseIntParam("param_other 1", "param_exposure", value));
    EXPECT_EQ(value, 5);
    EXPECT_TRUE(TclValueTexts::ParseIntParam("param_x 3000000000", "param_x", value));
    EXPECT_EQ(value, INT32_MAX);

    char word[16] = "same";
    EXPECT_TRUE(TclValueTexts::ParseCharParam("param_image_pattern bayer\n", "param_image_pattern", word, 16));
    EXPECT_STREQ(word, "bayer");
    // The key is found but no word follows, and the buffer is emptied: the word from the read
    // above is gone.
    EXPECT_FALSE(TclValueTexts::ParseCharParam("param_s}", "param_s", word, sizeof word));
    EXPECT_STREQ(word, "");
    // Seventeen letters do not fit in 16 bytes with the terminator.
    EXPECT_FALSE(TclValueTexts::ParseCharParam("param_s abcdefghijklmnopq", "param_s", word, sizeof word));

    // Without a key, the number may follow a leading word and several spaces, or stand alone as in
    // the next call.
    EXPECT_TRUE(TclValueTexts::ParseIntParam("element   42 rest", value));
    EXPECT_EQ(value, 42);
    EXPECT_TRUE(TclValueTexts::ParseIntParam("17\n", value));
    EXPECT_EQ(value, 17);
    float real = 0;
    EXPECT_TRUE(TclValueTexts::ParseDoubleParam("x 2.5\n", real));
    EXPECT_FLOAT_EQ(real, 2.5f);
}

TEST(TclValueTextsTest, ColoursPointsListsAndConditions)
{
    HSIPixel pixel{1, 1, 1};
    EXPECT_TRUE(TclValueTexts::ParseColorHSIParam("average_color {120, 50, 80}", pixel));
    EXPECT_EQ(pixel.hue, 120);
    EXPECT_EQ(pixel.saturation, 50);
    EXPECT_EQ(pixel.intensity, 80);
    // Two numbers of three fail the read yet still change the pixel: hue goes from 120 to 0, so a
    // caller cannot count on keeping the old colour.
    EXPECT_FALSE(TclValueTexts::ParseColorHSIParam("c {120, 50}", pixel));
    EXPECT_EQ(pixel.hue, 0);
    EXPECT_TRUE(TclValueTexts::ParseColorHSIParam("c {1, 2, 3, 4}", pixel));
    EXPECT_EQ(pixel.intensity, 3);

    Point point;
    EXPECT_TRUE(TclValueTexts::ParsePointParam("p {1.5 -2.25}", point));
    EXPECT_DOUBLE_EQ(point.x, 1.5);
    EXPECT_DOUBLE_EQ(point.y, -2.25);
    EXPECT_FALSE(TclValueTexts::ParsePointParam("p 1 2", point));

    // A successful read hands over the first word of the list, to be released with DeleteString; a
    // failed one leaves the pointer null.
    char* word = nullptr;
    EXPECT_TRUE(TclValueTexts::ParseStringList("param_inputs {Blob1 Blob2}", word));
    EXPECT_STREQ(word, "Blob1");
    TclValueTexts::DeleteString(word);
    EXPECT_FALSE(TclValueTexts::ParseStringList("param_inputs { }", word));
    EXPECT_EQ(word, nullptr);
    // A word of 400 letters is cut to 255 and still counts as a success.
    EXPECT_TRUE(TclValueTexts::ParseStringList(("l {" + std::string(400, 'w') + "}").c_str(), word));
    EXPECT_EQ(std::strlen(word), 255u);
    TclValueTexts::DeleteString(word);

    bool enabled = false;
    float low = 0, high = 0, tolLow = 0, tolHigh = 0;
    int32_t tolerance = 0, index = 0;
    // The numbers fill the arguments in the order they are passed, and runs of spaces between them
    // do not matter.
    EXPECT_TRUE(TclValueTexts::ParseConditionParam("result_x {1 0       100     5 2 -5      105    }", enabled, low,
                                                   high, tolerance, index, tolLow, tolHigh));
    EXPECT_TRUE(enabled);
    EXPECT_FLOAT_EQ(high, 100);
    EXPECT_EQ(tolerance, 5);
    EXPECT_EQ(index, 2);
    EXPECT_FLOAT_EQ(tolLow, -5);
    EXPECT_FLOAT_EQ(tolHigh, 105);
    // Four numbers of seven are too few; the call after this one has all seven but lacks the
    // braces.
    EXPECT_FALSE(TclValueTexts::ParseConditionParam("result_x {1 0 100 5}", enabled, low, high, tolerance, index,
                                                    tolLow, tolHigh));
    EXPECT_FALSE(TclValueTexts::ParseConditionParam("result_x 1 0 100 5 2 3 4", enabled, low, high, tolerance, index,
                                                    tolLow, tolHigh));
}

}  // namespace tcl_value_texts_test
