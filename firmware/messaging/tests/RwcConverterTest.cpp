// Real-world coordinate conversion: scaling, two-point calibration, angles
// and texts.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdint>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "messaging/RwcConverter.h"

namespace lmsx {
namespace {

// A caller's BUFF_SIZE text with guard bytes behind it.
struct GuardedText {
    char bytes[RwcConverter::BUFF_SIZE + 16];
    // The usable part is filled too, so the buffer holds no terminator until a text is written
    // into it. It must not be read as a string before that.
    GuardedText() { std::memset(bytes, '#', sizeof(bytes)); }
    char* buffer() { return bytes; }
    bool guardIntact() const
    {
        // Writes up to 16 bytes past BUFF_SIZE are noticed, provided they put something other than
        // '#' there. The number texts written in these tests contain no '#'.
        for (size_t i = RwcConverter::BUFF_SIZE; i < sizeof(bytes); ++i) {
            if (bytes[i] != '#') {
                return false;
            }
        }
        return true;
    }
};

// Native points (0, 0) and (100, 0) onto real points (0, 0) and (0, 10).
RwcConverter quarterTurnCalibration()
{
    RwcConverter converter;
    // The arguments run native x, y and real x, y for the first point, then the same for the
    // second, and last the reflection flag. A native distance of 100 becomes a real distance of
    // 10, a factor of 0.1, and the direction turns from the x axis to the y axis, 90 degrees.
    // EXPECT is used because ASSERT cannot stand in a function that returns a value.
    EXPECT_EQ(converter.setRwcViaNativeImagerCoords(0, 0, 0, 0, 100, 0, 0, 10, false), RWC_SUCCESS);
    return converter;
}

TEST(RwcConverter, ScalingIsCheckedAndRefusalsChangeNothing)
{
    RwcConverter converter;
    // The factor is units per pixel, 2.5 / 100 = 0.025, so 10 pixels measure 0.25 units. The two
    // numbers also appear as the x coordinates of the second calibration point: 100 native and 2.5
    // real.
    ASSERT_EQ(converter.setScaling(2.5f, 100.0f), RWC_SUCCESS);
    EXPECT_FLOAT_EQ(converter.getScalingFactor(), 0.025f);
    EXPECT_FLOAT_EQ(converter.distanceToRwc(10.0f), 0.25f);
    EXPECT_FALSE(converter.isRwcMode());
    EXPECT_FLOAT_EQ(converter.getP2NX(), 100.0f);
    EXPECT_FLOAT_EQ(converter.getP2RX(), 2.5f);

    struct Case {
        float units;
        float pixels;
        int result;
    };
    // 1 / 200000 = 0.000005 is positive but below the smallest accepted factor. NaN and infinity
    // are reported with the same code as zero and negative numbers. After each refusal the factor
    // and both counts from the accepted call must still stand.
    const Case refused[] = {
        {1.0f, 200000.0f, RWC_FACTOR_TOO_SMALL}, {0.0f, 10.0f, RWC_NOT_POSITIVE},
        {10.0f, -1.0f, RWC_NOT_POSITIVE},        {NAN, 10.0f, RWC_NOT_POSITIVE},
        {INFINITY, 10.0f, RWC_NOT_POSITIVE},
    };
    for (const auto& c : refused) {
        EXPECT_EQ(converter.setScaling(c.units, c.pixels), c.result) << c.units << "/" << c.pixels;
        EXPECT_FLOAT_EQ(converter.getScalingFactor(), 0.025f);
        EXPECT_FLOAT_EQ(converter.getUnitCount(), 2.5f);
        EXPECT_FLOAT_EQ(converter.getPixelCount(), 100.0f);
    }
}

TEST(RwcConverter, ScalingLeavesRwcMode)
{
    // Starting from a calibrated converter shows that setScaling() drops the rotation as well as
    // the mode. Afterwards x and y are just multiplied by 0.25: (8, 12) becomes (2, 3) with no
    // exchange of axes.
    RwcConverter converter = quarterTurnCalibration();
    ASSERT_EQ(converter.setScaling(1.0f, 4.0f), RWC_SUCCESS);
    EXPECT_FALSE(converter.isRwcMode());
    EXPECT_FALSE(converter.getReflect());
    converter.setApplyToOffsetsAndLocations(true);
    float x = 8.0f;
    float y = 12.0f;
    converter.locationToRwc(x, y);
    EXPECT_FLOAT_EQ(x, 2.0f);
    EXPECT_FLOAT_EQ(y, 3.0f);
}

TEST(RwcConverter, TwoPointCalibrationExample)
{
    RwcConverter converter = quarterTurnCalibration();
    EXPECT_TRUE(converter.isRwcMode());
    // With the factor 10 / 100 = 0.1, 50 pixels are 5 units. Distances are converted even though
    // locations are not yet, and the unit and pixel counts are the distances between the two
    // calibration points.
    EXPECT_FLOAT_EQ(converter.distanceToRwc(50.0f), 5.0f);
    EXPECT_FLOAT_EQ(converter.getUnitCount(), 10.0f);
    EXPECT_FLOAT_EQ(converter.getPixelCount(), 100.0f);

    float x = 100.0f;
    float y = 0.0f;
    converter.locationToRwc(x, y);  // not applied yet
    EXPECT_EQ(x, 100.0f);
    converter.setApplyToOffsetsAndLocations(true);
    converter.setImageUpperLeft(0, 0);
    converter.locationToRwc(x, y);
    EXPECT_NEAR(x, 0.0f, 1e-5f);
    EXPECT_NEAR(y, 10.0f, 1e-5f);
    converter.locationToPixels(x, y);
    // The way back divides by 0.1, which makes an error of 1e-5 units one of 1e-4 pixels, hence
    // the wider tolerance.
    EXPECT_NEAR(x, 100.0f, 1e-4f);
    EXPECT_NEAR(y, 0.0f, 1e-4f);
}

TEST(RwcConverter, ImageUpperLeftAppliesInRwcModeOnly)
{
    RwcConverter converter;
    // The corner may be set before calibration, but it has no effect on image coordinates until
    // the converter is in RWC mode, so 5 stays 5 here.
    converter.setImageUpperLeft(20, 30);
    EXPECT_FLOAT_EQ(converter.xImageToNativeImager(5.0f), 5.0f);

    // Image points (0, 0) and (10, 0) are native (20, 30) and (30, 30).
    ASSERT_EQ(converter.setRwcViaImageCoords(0, 0, 0, 0, 10, 0, 1, 0, false), RWC_SUCCESS);
    EXPECT_FLOAT_EQ(converter.getP1NX(), 20.0f);
    EXPECT_FLOAT_EQ(converter.getP1NY(), 30.0f);
    EXPECT_FLOAT_EQ(converter.getP2NX(), 30.0f);
    EXPECT_FLOAT_EQ(converter.getP1IX(), 0.0f);
    EXPECT_FLOAT_EQ(converter.getP2IX(), 10.0f);
    converter.setApplyToOffsetsAndLocations(true);
    // Image x 5 is native x 25, halfway between the calibration points at 20 and 30, and so
    // halfway between the real values 0 and 1.
    EXPECT_NEAR(converter.xToRwc(5.0f, 0.0f), 0.5f, 1e-6f);
}

TEST(RwcConverter, RefusedCalibrationKeepsTheMode)
{
    struct Case {
        bool startInRwcMode;
    };
    // Refusals are tried from both modes, because a refused call must neither enter RWC mode nor
    // leave it. The factor checked at the end is 0.1 for the calibrated converter and 1 for a new
    // one.
    for (const Case c : {Case{false}, Case{true}}) {
        RwcConverter converter = c.startInRwcMode ? quarterTurnCalibration() : RwcConverter();
        converter.setImageUpperLeft(5, 5);
        // Both image points are the same while the real points differ, so they give neither a
        // distance nor a direction to calibrate from. The native call below repeats this with
        // reflection, and the last one has a NaN coordinate.
        EXPECT_EQ(converter.setRwcViaImageCoords(3, 3, 0, 0, 3, 3, 1, 1, false), RWC_NO_TRANSFORM);
        EXPECT_EQ(converter.isRwcMode(), c.startInRwcMode);
        EXPECT_EQ(converter.setRwcViaNativeImagerCoords(1, 1, 0, 0, 1, 1, 5, 5, true),
                  RWC_NO_TRANSFORM);
        EXPECT_EQ(converter.setRwcViaNativeImagerCoords(0, 0, 0, 0, NAN, 1, 5, 5, false),
                  RWC_NO_TRANSFORM);
        EXPECT_EQ(converter.isRwcMode(), c.startInRwcMode);
        EXPECT_FLOAT_EQ(converter.getScalingFactor(), c.startInRwcMode ? 0.1f : 1.0f);
    }
}

TEST(RwcConverter, OffsetsWithoutApplyArePixelDifferences)
{
    RwcConverter converter = quarterTurnCalibration();
    // Without applying, the offsets are plain differences, 11 - 1 = 10 and 7 - 2 = 5, although the
    // converter is calibrated with a rotation.
    EXPECT_FLOAT_EQ(converter.calcOffsetX(1, 2, 11, 7), 10.0f);
    EXPECT_FLOAT_EQ(converter.calcOffsetY(1, 2, 11, 7), 5.0f);
    EXPECT_FLOAT_EQ(converter.offsetToRwc(30.0f), 30.0f);

    // Applied: a move along image x runs along real-world y, expressed in pixels.
    converter.setApplyToOffsetsAndLocations(true);
    EXPECT_NEAR(converter.calcOffsetX(0, 0, 40, 0), 0.0f, 1e-4f);
    // The move of 40 pixels is 4 units along real y, and dividing by the factor 0.1 gives 40
    // pixels again. offsetToRwc() below stays in units instead: 30 * 0.1 = 3.
    EXPECT_NEAR(converter.calcOffsetY(0, 0, 40, 0), 40.0f, 1e-3f);
    EXPECT_FLOAT_EQ(converter.offsetToRwc(30.0f), 3.0f);
}

TEST(RwcConverter, DistanceToPixelsWithoutFactorIsZero)
{
    RwcConverter converter;
    // A new converter has the factor 1, so a distance stays as it is. With 1 unit to 4 pixels, 2
    // units are 2 / 0.25 = 8 pixels.
    EXPECT_FLOAT_EQ(converter.distanceToPixels(8.0f), 8.0f);
    ASSERT_EQ(converter.setScaling(1.0f, 4.0f), RWC_SUCCESS);
    EXPECT_FLOAT_EQ(converter.distanceToPixels(2.0f), 8.0f);
}

TEST(RwcConverter, AnglesFollowTheCalibration)
{
    RwcConverter pixels;
    EXPECT_FLOAT_EQ(pixels.angleToRwc(400.0f, RWC_RANGE_0_TO_360), 400.0f);  // not folded

    const RwcConverter turned = quarterTurnCalibration();
    // The calibration adds its 90 degrees and the result is then folded: 300 + 90 = 390 becomes
    // 30. angleToNative() takes the 90 degrees off again.
    EXPECT_NEAR(turned.angleToRwc(0.0f, RWC_RANGE_0_TO_360), 90.0f, 1e-3f);
    EXPECT_NEAR(turned.angleToRwc(300.0f, RWC_RANGE_0_TO_360), 30.0f, 1e-3f);
    EXPECT_NEAR(turned.angleToNative(90.0f, RWC_RANGE_PLUS_MINUS_180), 0.0f, 1e-3f);

    RwcConverter mirrored;
    // Both points map onto themselves, so there is no turn and no scaling, and the change of sign
    // comes from the reflection alone.
    ASSERT_EQ(mirrored.setRwcViaNativeImagerCoords(0, 0, 0, 0, 1, 0, 1, 0, true), RWC_SUCCESS);
    EXPECT_NEAR(mirrored.angleToRwc(30.0f, RWC_RANGE_PLUS_MINUS_180), -30.0f, 1e-3f);
    EXPECT_FLOAT_EQ(mirrored.applyReflection(30.0f), -30.0f);
}

TEST(RwcConverter, ExtremeAnglesGiveTheRangeBounds)
{
    const RwcConverter turned = quarterTurnCalibration();
    struct Case {
        float angle;
        int range;
        float expected;
    };
    // The largest floats give the bound of the range on their own side, compared exactly. That
    // includes 360, which normalize() would fold to 0, and it also holds for angleToNative() on a
    // converter that was never calibrated.
    const Case cases[] = {
        {-FLT_MAX, RWC_RANGE_0_TO_360, 0.0f},          {FLT_MAX, RWC_RANGE_0_TO_360, 360.0f},
        {-FLT_MAX, RWC_RANGE_PLUS_MINUS_180, -180.0f}, {FLT_MAX, RWC_RANGE_PLUS_MINUS_180, 180.0f},
        {-FLT_MAX, RWC_RANGE_PLUS_MINUS_90, -90.0f},   {FLT_MAX, RWC_RANGE_PLUS_MINUS_90, 90.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(turned.angleToRwc(c.angle, c.range), c.expected) << c.range;
        EXPECT_EQ(RwcConverter().angleToNative(c.angle, c.range), c.expected) << c.range;
    }
}

TEST(RwcConverter, NormalizeFoldsIntoTheRange)
{
    struct Case {
        float angle;
        int range;
        float expected;
    };
    // Range 0 excludes 360 and range 1 excludes 180, which becomes -180, while range 2 keeps both
    // of its ends. Range 2 folds by half turns: 135 - 180 = -45 and -100 + 180 = 80. An unknown
    // range such as 7 returns the angle unchanged.
    const Case cases[] = {
        {-30, 0, 330}, {360, 0, 0}, {719, 0, 359}, {190, 1, -170}, {180, 1, -180}, {-180, 1, -180},
        {135, 2, -45}, {90, 2, 90}, {-90, 2, -90}, {-100, 2, 80},  {45, 7, 45},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(RwcConverter::normalize(c.angle, c.range), c.expected)
            << c.angle << " in range " << c.range;
    }
    // NaN is unequal even to itself, so it needs isnan() and not a comparison. Infinity cannot be
    // folded and comes back as it is.
    EXPECT_TRUE(std::isnan(RwcConverter::normalize(NAN, 0)));
    EXPECT_EQ(RwcConverter::normalize(INFINITY, 1), INFINITY);
}

TEST(RwcConverter, NormalizeEndsForHugeAngles)
{
    for (int range = 0; range <= 2; ++range) {
        // Near 1e30 neighbouring floats lie much further apart than 360, so subtracting one turn
        // at a time would not change the value and a loop doing so would not end. The exact angle
        // has no meaning at that size, so just the bounds are checked, with both ends allowed.
        for (const float angle : {1.0e30f, -3.0e38f, 123456789.0f}) {
            const float folded = RwcConverter::normalize(angle, range);
            EXPECT_GE(folded, range == 0 ? 0.0f : (range == 1 ? -180.0f : -90.0f)) << angle;
            EXPECT_LE(folded, range == 0 ? 360.0f : (range == 1 ? 180.0f : 90.0f)) << angle;
        }
    }
}

TEST(RwcConverter, FormatTable)
{
    struct Case {
        int decimals;  // -1: the default
        float value;
        bool rounded;
        const char* expected;
    };
    // Rounded texts lose their trailing zeros, while unrounded ones keep six decimals. With 3
    // places 2.0004 rounds to 2.000 and is written "2". With 0 places 2.5 gives "3", where
    // rounding halves to even would give "2".
    const Case cases[] = {
        {-1, 1.5f, true, "1.5"},
        {-1, 1.5f, false, "1.500000"},
        {3, 2.0004f, true, "2"},
        // "%g" would give an exponent form: fixed point with the decimals instead.
        {2, 12345678.0f, true, "12345678"},
        {6, 0.00001234f, true, "0.000012"},
        {2, -0.006f, true, "-0.01"},
        {0, 2.5f, true, "3"},
    };
    for (const auto& c : cases) {
        RwcConverter converter;
        if (c.decimals >= 0) {
            converter.setNumDecimalPlaces(c.decimals);
        }
        GuardedText text;
        // format() returns the buffer it was given, so the call can be used as a text directly.
        // For a null buffer both overloads return null, as checked after the loop.
        EXPECT_EQ(converter.format(c.value, c.rounded, text.buffer()), text.buffer());
        EXPECT_STREQ(text.buffer(), c.expected) << c.value << " with " << c.decimals;
    }
    EXPECT_EQ(RwcConverter().format(1.0f, true, nullptr), nullptr);
    EXPECT_EQ(RwcConverter().format(1.0f, 2.0f, true, nullptr), nullptr);
}

// "(x, y)", built by appending (operator+ on a literal draws GCC's false
// overflow warning in optimised builds).
std::string pairText(const char* x, const char* y)
{
    std::string text(1, '(');
    text += x;
    text += ", ";
    text += y;
    text += ')';
    return text;
}

TEST(RwcConverter, RoundedTextIsPrintfsGeneralFormOfTheRoundedValue)
{
    // Values of every magnitude "%g" writes without an exponent, with signs
    // and digits from a fixed pseudo-random sequence.
    uint32_t state = 12345;
    for (const int decimals : {0, 2, 6}) {
        RwcConverter converter;
        converter.setNumDecimalPlaces(decimals);
        for (int i = 0; i < 4000; ++i) {
            // The unsigned arithmetic wraps at 32 bits by definition, so the fixed start value
            // gives the same sequence in every run and a failure can be repeated.
            state = state * 1664525u + 1013904223u;
            // Dropping 8 bits leaves 24, as many as a float holds exactly, and 16777216 is 2 to
            // the 24th, so digits lies from 0 up to but not including 1. The next line takes the
            // sign from the lowest bit and scales by powers of ten from -3 to 6.
            const float digits = static_cast<float>(state >> 8) / 16777216.0f;
            const float value = (state & 1 ? -1.0f : 1.0f) * digits * std::pow(10.0f, static_cast<float>(i % 10 - 3));
            char expected[64];
            std::snprintf(expected, sizeof expected, "%g", converter.precisionRound(value));
            // Values that "%g" writes with an exponent are passed over, because format() writes a
            // single rounded number in fixed point and the two texts differ on purpose.
            if (std::strchr(expected, 'e') != nullptr) {
                continue;
            }
            GuardedText text;
            converter.format(value, true, text.buffer());
            ASSERT_STREQ(text.buffer(), expected) << value << " with " << decimals;
            GuardedText pair;
            converter.format(value, -value, true, pair.buffer());
            GuardedText negated;
            // The second number's text comes from formatting -value itself. Putting a minus sign
            // before the first text would assume that rounding treats both signs alike.
            converter.format(-value, true, negated.buffer());
            ASSERT_EQ(std::string(pair.buffer()), pairText(expected, negated.buffer()));
        }
    }
}

TEST(RwcConverter, PairJoinsTheTwoTextsWhileTheyFitTheCallersBuffer)
{
    // Long fixed-point texts of tiny values: their lengths grow with the
    // decimal places, so the pair passes the 49 characters somewhere here.
    for (int decimals = 10; decimals <= 40; ++decimals) {
        RwcConverter converter;
        converter.setNumDecimalPlaces(decimals);
        // With and without a sign, so that both parities of length occur.
        for (const float x : {1.0e-9f, 3.0e-12f, 2.5e-10f, -1.0e-9f}) {
            // y is the magnitude of x, so its text has the same digits. Brackets, comma and space
            // add 4 characters: two texts of length n give 2n + 4, an even number, and a sign on x
            // makes it odd.
            const float y = x > 0.0f ? x : -x;
            GuardedText xText;
            GuardedText yText;
            converter.format(x, true, xText.buffer());
            converter.format(y, true, yText.buffer());
            const std::string joined = pairText(xText.buffer(), yText.buffer());
            char fallback[RwcConverter::BUFF_SIZE];
            // When the joined text is too long, the pair is expected in "%g" form. That keeps six
            // significant digits and uses an exponent, so it stays short however many decimal
            // places are set.
            std::snprintf(fallback, sizeof fallback, "(%g, %g)", converter.precisionRound(x),
                          converter.precisionRound(y));
            GuardedText pair;
            converter.format(x, y, true, pair.buffer());
            EXPECT_TRUE(pair.guardIntact());
            EXPECT_EQ(std::string(pair.buffer()),
                      joined.size() < RwcConverter::BUFF_SIZE ? joined : std::string(fallback))
                << x << " with " << decimals;
        }
    }
}

TEST(RwcConverter, TextsNeverPassTheCallersBuffer)
{
    struct Case {
        int decimals;
        float x;
        float y;
        bool rounded;
    };
    // FLT_MAX has 39 digits before the point, so with sign, point and six decimals one such number
    // takes 47 characters and a pair takes 98. The cases with 150 and 40 places make tiny values
    // long behind the point instead, and the last one is an ordinary pair.
    const Case cases[] = {
        {6, -FLT_MAX, -FLT_MAX, false},
        {6, -FLT_MAX, -FLT_MAX, true},
        {150, 1.17549435e-38f, -2.5e-30f, true},
        {40, 1.0e-30f, 3.0e37f, true},
        {6, 123456.0f, 7.0f, false},
    };
    for (const auto& c : cases) {
        RwcConverter converter;
        converter.setNumDecimalPlaces(c.decimals);
        GuardedText pair;
        converter.format(c.x, c.y, c.rounded, pair.buffer());
        EXPECT_TRUE(pair.guardIntact()) << c.x << ", " << c.y;
        ASSERT_LT(std::strlen(pair.buffer()), RwcConverter::BUFF_SIZE);
        // Still a readable pair of numbers.
        char* end = nullptr;
        // Parsing starts behind the opening bracket, and strtof() leaves end at the first
        // character it did not use. That has to be the comma and space, then after the second
        // number the closing bracket and nothing more.
        const float x = std::strtof(pair.buffer() + 1, &end);
        ASSERT_EQ(std::string(end, 2), ", ") << pair.buffer();
        const float y = std::strtof(end + 2, &end);
        EXPECT_STREQ(end, ")");
        // The relative part allows for texts shortened to six significant digits. The absolute
        // part is for tiny values, where 1e-5 of the value would be next to nothing and the text
        // may have been rounded to zero.
        EXPECT_NEAR(x, c.x, std::fabs(c.x) * 1e-5f + 1e-6f) << pair.buffer();
        EXPECT_NEAR(y, c.y, std::fabs(c.y) * 1e-5f + 1e-6f) << pair.buffer();

        for (const float value : {c.x, c.y}) {
            GuardedText single;
            converter.format(value, c.rounded, single.buffer());
            EXPECT_TRUE(single.guardIntact()) << value;
            EXPECT_NEAR(std::strtof(single.buffer(), nullptr), value,
                        std::fabs(value) * 1e-5f + 1e-6f)
                << single.buffer();
        }
    }
}

TEST(RwcConverter, LocationTextIsTheConvertedPoint)
{
    RwcConverter converter;
    ASSERT_EQ(converter.setScaling(1.0f, 4.0f), RWC_SUCCESS);
    converter.setApplyToOffsetsAndLocations(true);
    GuardedText text;
    // At 0.25 units per pixel the point (10, 6) becomes (2.5, 1.5). The text overload takes the
    // pixel coordinates by value and writes the converted pair into the buffer.
    converter.locationToRwc(10.0f, 6.0f, true, text.buffer());
    EXPECT_STREQ(text.buffer(), "(2.5, 1.5)");
    converter.locationToRwc(10.0f, 6.0f, false, text.buffer());
    EXPECT_STREQ(text.buffer(), "(2.500000, 1.500000)");
    converter.getScalingFactor(text.buffer());
    EXPECT_STREQ(text.buffer(), "0.250000");
}

TEST(RwcConverter, TrimZerosTable)
{
    // Zeros are removed only behind a decimal point, so "100" keeps its zeros. The point goes too
    // when nothing is left after it, and ".000" still gives a digit.
    const char* cases[][2] = {
        {"0.000", "0"}, {"120.50", "120.5"}, {"100", "100"}, {".000", "0"}, {"-2.500", "-2.5"},
    };
    for (const auto& c : cases) {
        char text[16];
        // trimZeros() shortens the text in place, so each literal is copied into a writable array
        // first. A null text is accepted, as the call after the loop checks.
        std::strcpy(text, c[0]);
        RwcConverter::trimZeros(text);
        EXPECT_STREQ(text, c[1]) << c[0];
    }
    RwcConverter::trimZeros(nullptr);
}

TEST(RwcConverter, DecimalPlacesOfAValue)
{
    // The sign does not affect the count, and a whole number has 0 places. The seven decimals of
    // 0.1234567 are counted as 6.
    const double cases[][2] = {{2.25, 2}, {-2.25, 2}, {3.0, 0}, {0.1234567, 6}, {10.5, 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(RwcConverter::calcNumDecimalPlaces(c[0]), c[1]) << c[0];
    }
}

TEST(RwcConverter, RoundingSteps)
{
    EXPECT_FLOAT_EQ(RwcConverter::calcRoundTo(3), 0.001f);
    // 2.25 is exact in binary and lies halfway between two steps of 0.1. Both signs round upwards,
    // so 2.25 gives 2.3 but -2.25 gives -2.2.
    EXPECT_FLOAT_EQ(RwcConverter::roundPixelValue(2.25f), 2.3f);
    EXPECT_FLOAT_EQ(RwcConverter::roundPixelValue(-2.25f), -2.2f);
    RwcConverter converter;
    converter.setNumDecimalPlaces(2);
    // Two decimal places mean steps of 0.01, so 1.004 falls back to 1 and 2.347 goes up to 2.35.
    EXPECT_FLOAT_EQ(converter.getPrecision(), 0.01f);
    EXPECT_FLOAT_EQ(converter.precisionRound(1.004f), 1.0f);
    EXPECT_FLOAT_EQ(converter.precisionRound(2.347f), 2.35f);
}

TEST(RwcConverter, CopiesCarryTheirOwnCalibration)
{
    RwcConverter original = quarterTurnCalibration();
    const RwcConverter copy = original;
    // Scaling takes the original out of RWC mode. The copy made before must keep its mode and its
    // turn of 90 degrees, which it could not if the two shared their calibration.
    ASSERT_EQ(original.setScaling(1.0f, 1.0f), RWC_SUCCESS);
    EXPECT_TRUE(copy.isRwcMode());
    EXPECT_NEAR(copy.angleToRwc(0.0f, RWC_RANGE_0_TO_360), 90.0f, 1e-3f);
}

}  // namespace
}  // namespace lmsx
