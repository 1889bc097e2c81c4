// The array-element, region, ribbon and colour readers, on arrays set in a
// real interpreter as a binding's "array set" leaves them.
#include <gtest/gtest.h>
#include <tcl.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bindings/Extract.h"
#include "bindings/tests/BindTestSupport.h"
#include "vision/ImageProcessing/ROI/CircularRibbon.h"
#include "vision/ImageProcessing/ROI/EllipticalROI.h"
#include "vision/ImageProcessing/ROI/LinearRibbon.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vxworks/console.h"

namespace {

using bindtest::PackageInterp;
using namespace lmsx;

// load() fills the array of this name and the readers are given the same name, so the two must
// agree.
constexpr const char* kArray = "tcl_extract";
// The lists give angles in degrees while regions and ribbons keep radians; float precision matches
// the values compared.
constexpr float kRadiansPerDegreeForTest = 3.1415927f / 180.0f;

// Each test gets its own interpreter, so arrays and tools from one test are not seen by the next.
// A test calls load() and then hands the interpreter, array name and element name to a reader.
class ExtractTest : public ::testing::Test {
protected:
    // Replaces the array by the key-value list.
    void load(const std::string& list)
    {
        // "array set" merges into an existing array, so without the unset a param_masks element
        // from an earlier load would still be there. On the first load there is nothing to unset
        // and the result is ignored.
        Tcl_UnsetVar(interp.get(), kArray, 0);
        // Passing the list as one word keeps Tcl from substituting or splitting it before "array
        // set" reads it. A failed assertion here ends load() but not the calling test.
        const char* words[] = {"array", "set", kArray, list.c_str()};
        ASSERT_EQ(TCLWrapper::TclInvoke(interp.get(), 4, words), TCL_OK) << interp.result();
    }

    PackageInterp interp;
};

// One text and what each scalar reader must make of it. The numeric readers accept every text and
// return 0, reading 0 where no number starts; the boolean reader takes just the lower-case words.
struct ScalarCase {
    const char* text;
    // 1 marks a bad word, and the value is then set to false, unlike a missing element, which also
    // returns 1 but keeps the value.
    int boolReturn;
    bool boolValue;
    int intValue;
    float floatValue;
    // The low eight bits of the integer reading: 300 gives 44, -2.75 is cut to -2 and gives 254,
    // and the limits INT32_MAX and INT32_MIN give 255 and 0.
    unsigned char byteValue;
};

TEST_F(ExtractTest, ScalarReadersConvertTheElement)
{
    const ScalarCase cases[] = {
        {"true", 0, true, 0, 0.0f, 0},       {"false", 0, false, 0, 0.0f, 0},
        {"TRUE", 1, false, 0, 0.0f, 0},      {"1", 1, false, 1, 1.0f, 1},
        {"300", 1, false, 300, 300.0f, 44},  {"-2.75", 1, false, -2, -2.75f, 254},
        {"12abc", 1, false, 12, 12.0f, 12},  {"", 1, false, 0, 0.0f, 0},
        // Beyond 32 bits a number stops at the limit instead of wrapping.
        {"99999999999", 1, false, INT32_MAX, 99999999999.0f, 255},
        {"-99999999999", 1, false, INT32_MIN, -99999999999.0f, 0},
    };
    for (const ScalarCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The braces keep the empty text as an element with an empty value; without them the list
        // would have a key and no value, and "array set" would fail.
        load(std::string("param_v {") + c.text + "}");
        ConsoleCapture console;
        // The starting values here and below differ from the expected results, so a reader that
        // returns without storing is noticed.
        bool flag = true;
        EXPECT_EQ(extractTrueFalseValue(interp.get(), kArray, "param_v", flag), c.boolReturn);
        EXPECT_EQ(flag, c.boolValue);
        if (c.boolReturn != 0) {
            EXPECT_EQ(console.text(), std::string("ERROR: '") + c.text +
                                          "' is a bad string in extractTrueFalseValue, defaulting to false\n");
        }
        int number = -1;
        EXPECT_EQ(extractInt(interp.get(), kArray, "param_v", number), 0);
        EXPECT_EQ(number, c.intValue);
        float real = -1.0f;
        EXPECT_EQ(extractFloat(interp.get(), kArray, "param_v", real), 0);
        EXPECT_EQ(real, c.floatValue);
        unsigned char byte = 7;
        EXPECT_EQ(extractUnsignedChar(interp.get(), kArray, "param_v", byte), 0);
        EXPECT_EQ(byte, c.byteValue);
        const char* text = nullptr;
        EXPECT_EQ(extractString(interp.get(), kArray, "param_v", text), 0);
        EXPECT_STREQ(text, c.text);
    }
}

TEST_F(ExtractTest, TextFormsAgreeWithTheArrayReaders)
{
    // Every text goes to every reader, including those it makes no sense for, so the two forms
    // must also agree on how they refuse.
    for (const char* text : {"true", "false", "True", "1", "0", "absolute", "relative", "Absolute", "-9", "4.5e1", ""}) {
        SCOPED_TRACE(text);
        load(std::string("param_v {") + text + "}");
        ConsoleCapture quiet;
        // Both sides start from the same value. Where a reader refuses a text and stores nothing,
        // the two must still be equal afterwards.
        bool fromArray = true;
        bool fromText = true;
        EXPECT_EQ(extractTrueFalseValue(interp.get(), kArray, "param_v", fromArray), parseTrueFalseValue(text, fromText));
        EXPECT_EQ(fromArray, fromText);
        ROTATIONTYPE arrayType = ROTATION_RELATIVE;
        ROTATIONTYPE textType = ROTATION_RELATIVE;
        EXPECT_EQ(extractRotationType(interp.get(), kArray, "param_v", arrayType), parseRotationType(text, textType));
        EXPECT_EQ(arrayType, textType);
        float arrayReal = 0.0f;
        float textReal = 0.0f;
        EXPECT_EQ(extractFloat(interp.get(), kArray, "param_v", arrayReal), parseFloat(text, textReal));
        EXPECT_EQ(arrayReal, textReal);
        int arrayInt = 0;
        int textInt = 0;
        EXPECT_EQ(extractInt(interp.get(), kArray, "param_v", arrayInt), parseInt(text, textInt));
        EXPECT_EQ(arrayInt, textInt);
        unsigned char arrayByte = 0;
        unsigned char textByte = 0;
        EXPECT_EQ(extractUnsignedChar(interp.get(), kArray, "param_v", arrayByte), parseUnsignedChar(text, textByte));
        EXPECT_EQ(arrayByte, textByte);
    }
}

TEST_F(ExtractTest, MissingElementsReturnOneAndKeepTheValue)
{
    // The array exists and holds another element, so the readers fail on the element and not on
    // the array.
    load("param_other 1");
    bool flag = true;
    int number = 5;
    float real = 2.5f;
    unsigned char byte = 9;
    const char* text = "kept";
    ROTATIONTYPE type = ROTATION_RELATIVE;
    // This address serves as a recognisable non-null pointer. It points to no tool, so it may be
    // compared but not dereferenced.
    Shim* tool = reinterpret_cast<Shim*>(&number);
    std::vector<Point> points{{1.0, 2.0}};
    EXPECT_EQ(extractTrueFalseValue(interp.get(), kArray, "param_v", flag), 1);
    EXPECT_EQ(extractInt(interp.get(), kArray, "param_v", number), 1);
    EXPECT_EQ(extractFloat(interp.get(), kArray, "param_v", real), 1);
    EXPECT_EQ(extractUnsignedChar(interp.get(), kArray, "param_v", byte), 1);
    EXPECT_EQ(extractString(interp.get(), kArray, "param_v", text), 1);
    EXPECT_EQ(extractRotationType(interp.get(), kArray, "param_v", type), 1);
    EXPECT_EQ(extractRotationTool(interp.get(), kArray, "param_v", tool, shimTable()), 1);
    EXPECT_EQ(extractPointVector(interp.get(), kArray, "param_v", points), 1);
    EXPECT_TRUE(flag);
    EXPECT_EQ(number, 5);
    EXPECT_EQ(real, 2.5f);
    EXPECT_EQ(byte, 9);
    EXPECT_STREQ(text, "kept");
    EXPECT_EQ(type, ROTATION_RELATIVE);
    EXPECT_EQ(tool, reinterpret_cast<Shim*>(&number));
    EXPECT_EQ(points.size(), 1u);
}

TEST_F(ExtractTest, RotationTypeAndTool)
{
    load("param_rotation_type absolute param_bad_type RELATIVE");
    ROTATIONTYPE type = ROTATION_RELATIVE;
    EXPECT_EQ(extractRotationType(interp.get(), kArray, "param_rotation_type", type), 0);
    EXPECT_EQ(type, ROTATION_ABSOLUTE);
    // Upper case is refused here, and the type keeps the absolute value stored by the call before.
    // The refused word names the other type, so a reader that ignored case would change it.
    EXPECT_EQ(extractRotationType(interp.get(), kArray, "param_bad_type", type), 1);
    EXPECT_EQ(type, ROTATION_ABSOLUTE);

    // The makers are set up before the pattern command runs, because the tool it creates must be
    // in the shim table for the lookup by name.
    bindtest::RecordingMakers makers{{TT_PATTERN}};
    ASSERT_EQ(interp.eval("pattern finder"), TCL_OK);
    load("param_rotation_tool finder param_missing_tool nowhere");
    Shim* tool = nullptr;
    EXPECT_EQ(extractRotationTool(interp.get(), kArray, "param_rotation_tool", tool, shimTable()), 0);
    EXPECT_EQ(tool, FindShim(shimTable(), "finder"));
    // The interpreter's result is cleared so that the message compared below can come from the
    // failed lookup alone.
    Tcl_ResetResult(interp.get());
    // An unknown tool name returns 0 like a good one. The pointer is set to null and the message
    // goes to the interpreter, so a caller has to check the pointer and not just the return value.
    EXPECT_EQ(extractRotationTool(interp.get(), kArray, "param_missing_tool", tool, shimTable()), 0);
    EXPECT_EQ(tool, nullptr);
    EXPECT_EQ(interp.result(), "Unknown Pattern: nowhere");
}

TEST_F(ExtractTest, PointVectorsAppend)
{
    load("param_points {{1 2} {3.5 -4} {7}}");
    // The point already in the vector must stay in front: one old and three new points make four,
    // so index 2 is the list's second point. The last point has one number and its y reads as 0.
    std::vector<Point> points{{9.0, 9.0}};
    EXPECT_EQ(extractPointVector(interp.get(), kArray, "param_points", points), 0);
    ASSERT_EQ(points.size(), 4u);
    EXPECT_EQ(points[0].x, 9.0);
    EXPECT_EQ(points[2].x, 3.5);
    EXPECT_EQ(points[2].y, -4.0);
    EXPECT_EQ(points[3].x, 7.0);
    EXPECT_EQ(points[3].y, 0.0);
}

TEST_F(ExtractTest, SingleRegionsBecomeRectanglesAndEllipses)
{
    AreaROI* raw = nullptr;
    // The shape word is accepted in capitals. The first four numbers are the two opposite corners,
    // and the last is the rotation in degrees.
    ASSERT_EQ(extractSingleRegion(interp.get(), "RECTANGLE 10 20 110 220 0.00 0.00 90", raw), 0);
    // The reader hands over a new region as a plain pointer, and the caller has to delete it.
    std::unique_ptr<AreaROI> region(raw);
    auto* rectangle = dynamic_cast<RectangularROI*>(region.get());
    ASSERT_NE(rectangle, nullptr);
    EXPECT_EQ(rectangle->getUpperLeftCorner().x, 10.0f);
    EXPECT_EQ(rectangle->getLowerRightCorner().y, 220.0f);
    EXPECT_FLOAT_EQ(rectangle->getRotation(), 90.0f * kRadiansPerDegreeForTest);

    // For ellipses the numbers are centre, full width and full height, and a and b are the half
    // axes with the longer one first. A 10 by 40 ellipse at 30 degrees becomes a = 20, b = 5, and
    // swapping the axes turns the angle by 90 degrees to -60. The 40 by 10 one needs no swap and
    // keeps its 10 degrees.
    const struct {
        const char* text;
        float a;
        float b;
        float degrees;
    } ellipses[] = {{"ellipse 100 80 10 40 0 0 30", 20.0f, 5.0f, -60.0f},
                    {"Circle 50 60 30 30 0 0 0", 15.0f, 15.0f, 0.0f},
                    {"ellipse 5 5 40 10 0 0 10", 20.0f, 5.0f, 10.0f}};
    for (const auto& c : ellipses) {
        SCOPED_TRACE(c.text);
        raw = nullptr;
        ASSERT_EQ(extractSingleRegion(interp.get(), c.text, raw), 0);
        region.reset(raw);
        auto* ellipse = dynamic_cast<EllipticalROI*>(region.get());
        ASSERT_NE(ellipse, nullptr);
        EXPECT_EQ(ellipse->getEllipse().myA, c.a);
        EXPECT_EQ(ellipse->getEllipse().myB, c.b);
        // The region keeps its angle within one turn.
        EXPECT_NEAR(std::remainder(ellipse->getEllipse().myTheta - c.degrees * kRadiansPerDegreeForTest,
                                   2.0f * 3.1415927f),
                    0.0f, 1e-5f);
    }

    ConsoleCapture console;
    raw = nullptr;
    EXPECT_EQ(extractSingleRegion(interp.get(), "square 1 2 3 4 0 0 0", raw), 1);
    EXPECT_EQ(raw, nullptr);
    // The text is compared before the next two calls, so their output, if they print any, plays no
    // part.
    EXPECT_EQ(console.text(), "extractSingleRegion: unknown region type (square)\n");
    EXPECT_EQ(extractSingleRegion(interp.get(), "", raw), 1);
    // The open brace makes this text no valid Tcl list, which has to fail like an unknown shape
    // and leave the pointer null.
    EXPECT_EQ(extractSingleRegion(interp.get(), "{rectangle", raw), 1);
    EXPECT_EQ(raw, nullptr);
}

TEST_F(ExtractTest, RegionWithMasks)
{
    AreaROI* region = nullptr;
    load("param_region {rectangle 0 0 100 100 0 0 0} param_masks {{circle 50 50 20 20 0 0 0} {rectangle 0 0 9 9 0 0 0}}");
    // The region comes back with its masks attached, so deleting the region is all that is left to
    // the caller.
    ASSERT_EQ(extractROIAndMasks(interp.get(), kArray, region), 0);
    ASSERT_NE(region, nullptr);
    EXPECT_EQ(region->getMasks().size(), 2u);

    // A failure on the way deletes what the pointer held and leaves null.
    load("param_region {rectangle 0 0 100 100 0 0 0} param_masks {{circle 50 50 20 20 0 0 0} {hexagon 1 2 3 4}}");
    ConsoleCapture quiet;
    // The pointer still holds the region from the first load. The first mask of this list is good
    // and the second is not, so the failure comes after part of the work has been done.
    EXPECT_EQ(extractROIAndMasks(interp.get(), kArray, region), 1);
    EXPECT_EQ(region, nullptr);

    load("param_region {ellipse 50 50 20 10 0 0 0}");
    // Masks are optional: without the element the region simply has none. The region is not, as
    // the next list shows with masks alone.
    ASSERT_EQ(extractROIAndMasks(interp.get(), kArray, region), 0);
    EXPECT_TRUE(region->getMasks().empty());
    load("param_masks {}");
    EXPECT_EQ(extractROIAndMasks(interp.get(), kArray, region), 1);
    // The last call deleted the ellipse region, so the test has nothing left to free.
    EXPECT_EQ(region, nullptr);
}

TEST_F(ExtractTest, CircularRibbonPutsTheRateOnItsSpine)
{
    Ribbon* ribbon = nullptr;
    // A sample rate of 4 means one sample in four units, which gives 1 / 4 = 0.25 along the spine,
    // while the span stays at 1. The circle's 80 is a diameter, so the spine radius is 40.
    load("param_start_angle 0 param_stop_angle 90 param_roi_width 12 param_profile_sample_rate 4 "
         "param_region {circle 100 120 80 80 0 0 0}");
    ASSERT_EQ(extractCircularRibbonROI(interp.get(), kArray, ribbon), 0);
    std::unique_ptr<Ribbon> owned(ribbon);
    auto* circular = dynamic_cast<CircularRibbon*>(ribbon);
    ASSERT_NE(circular, nullptr);
    EXPECT_EQ(circular->getCenterX(), 100.0f);
    EXPECT_EQ(circular->getCenterY(), 120.0f);
    EXPECT_EQ(circular->getSpineRadius(), 40.0f);
    EXPECT_FLOAT_EQ(circular->getEndAngleRadians(), 90.0f * kRadiansPerDegreeForTest);
    EXPECT_EQ(circular->getSpan(), 12.0f);
    EXPECT_EQ(circular->getSpanSampleRate(), 1.0f);
    EXPECT_EQ(circular->getSpineSampleRate(), 0.25f);
    // The list has no key for a scan direction, so these are the values a ribbon gets by default.
    EXPECT_TRUE(circular->getScanOutwards());
    EXPECT_TRUE(circular->getScanPositiveDirection());
    owned.reset();
    // The ribbon was just deleted through its owner, so the plain pointer must not be handed to
    // the reader again.
    ribbon = nullptr;

    // An ellipse or a missing region is refused without a word. In the last row the reader goes on
    // after each missing key, so all four are reported, and the rate that was not found then
    // counts as an invalid 0.
    const struct {
        const char* list;
        const char* console;
    } failures[] = {
        {"param_start_angle 0 param_stop_angle 90 param_roi_width 12 param_profile_sample_rate 4 "
         "param_region {ellipse 1 2 3 4 0 0 0}",
         ""},
        {"param_start_angle 0 param_stop_angle 90 param_roi_width 12 param_profile_sample_rate 4", ""},
        {"param_region {circle 1 2 3 4 0 0 0}",
         "ERROR: no start angle when parsing circular ribbon from tcl\n"
         "ERROR: no stop angle when parsing circular ribbon from tcl\n"
         "ERROR: no span when parsing circular ribbon from tcl\n"
         "ERROR: no sample rate when parsing circular ribbon from tcl\n"
         "ERROR: invalid sample rate 0 when parsing circular ribbon from tcl\n"},
    };
    for (const auto& c : failures) {
        SCOPED_TRACE(c.list);
        load(c.list);
        ConsoleCapture console;
        // Each pass hands in a live ribbon, since a failing reader has to delete what the pointer
        // holds and set it to null.
        ribbon = new LinearRibbon();
        EXPECT_EQ(extractCircularRibbonROI(interp.get(), kArray, ribbon), 1);
        EXPECT_EQ(ribbon, nullptr);
        EXPECT_EQ(console.text(), c.console);
    }
}

TEST_F(ExtractTest, LinearRibbonPutsTheRateOnItsSpan)
{
    Ribbon* ribbon = nullptr;
    // Here the rate applies across the line: 2 gives 1 / 2 = 0.5 on the span and the spine stays
    // at 1, the reverse of the circular ribbon.
    load("param_roi_width 8 param_profile_sample_rate 2 param_start_point {10 20} param_end_point {110.5 20}");
    ASSERT_EQ(extractLinearRibbonROI(interp.get(), kArray, ribbon), 0);
    std::unique_ptr<Ribbon> owned(ribbon);
    auto* linear = dynamic_cast<LinearRibbon*>(ribbon);
    ASSERT_NE(linear, nullptr);
    EXPECT_EQ(linear->getType(), RibbonType::LINEAR);
    EXPECT_EQ(linear->getStartPoint().x, 10.0f);
    EXPECT_EQ(linear->getEndPoint().x, 110.5f);
    EXPECT_EQ(linear->getSpan(), 8.0f);
    EXPECT_EQ(linear->getSpineSampleRate(), 1.0f);
    EXPECT_EQ(linear->getSpanSampleRate(), 0.5f);
    // Ownership goes back to the plain pointer without deleting, because the failing call below
    // deletes the ribbon itself. An owner still holding it would delete it a second time.
    owned.release();

    load("param_roi_width 8 param_profile_sample_rate -3 param_start_point {10 20} param_end_point {110 20}");
    ConsoleCapture console;
    // A negative rate is refused like 0, before it can be turned into a fraction.
    EXPECT_EQ(extractLinearRibbonROI(interp.get(), kArray, ribbon), 1);
    EXPECT_EQ(ribbon, nullptr);
    EXPECT_EQ(console.text(), "ERROR: invalid sample rate -3 when parsing linear ribbon from tcl\n");
    load("param_roi_width 8 param_profile_sample_rate 2 param_start_point {10 20}");
    // Without an end point there is no line, so the reader fails although every other key is good.
    EXPECT_EQ(extractLinearRibbonROI(interp.get(), kArray, ribbon), 1);
}

TEST_F(ExtractTest, RibbonsOutsideAnyImageAreRefused)
{
    // Each row has one value far out of range, in turn an end point, the width, a start point, the
    // circle's size and its centre. The other keys are good, so the refusal can be traced to that
    // value.
    const struct {
        const char* list;
        bool circular;
    } cases[] = {
        {"param_roi_width 8 param_profile_sample_rate 1 param_start_point {0 0} param_end_point {1e30 20}", false},
        {"param_roi_width 1e9 param_profile_sample_rate 1 param_start_point {0 0} param_end_point {10 20}", false},
        {"param_roi_width 8 param_profile_sample_rate 1 param_start_point {-1e300 0} param_end_point {10 20}", false},
        {"param_start_angle 0 param_stop_angle 90 param_roi_width 12 param_profile_sample_rate 1 "
         "param_region {circle 100 100 1e30 80 0 0 0}",
         true},
        {"param_start_angle 0 param_stop_angle 90 param_roi_width 12 param_profile_sample_rate 1 "
         "param_region {circle -200001 100 80 80 0 0 0}",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        load(c.list);
        ConsoleCapture console;
        Ribbon* ribbon = nullptr;
        // The flag picks the reader, and both must refuse in the same way, with the pointer left
        // null and a message that differs in one word.
        EXPECT_EQ(c.circular ? extractCircularRibbonROI(interp.get(), kArray, ribbon)
                             : extractLinearRibbonROI(interp.get(), kArray, ribbon),
                  1);
        EXPECT_EQ(ribbon, nullptr);
        EXPECT_EQ(console.text(), std::string("ERROR: ") + (c.circular ? "circular" : "linear") +
                                      " ribbon from tcl lies outside any image\n");
    }
}

TEST_F(ExtractTest, HsiPixelsAreCheckedBeforeAnyFieldIsStored)
{
    // The good rows touch the limits: hue 0 to 359, saturation 0 to 100 and intensity 0 to 255.
    // Most bad rows go one step past a limit; the last two have too few numbers and an open brace.
    const struct {
        const char* text;
        int result;
        const char* console;
    } cases[] = {
        {"359 100 255", 0, ""},
        {"0 0 0", 0, ""},
        {"360 50 50", 1, "ERROR: extractHSIPixel got invalid hue: 360\n"},
        {"-1 50 50", 1, "ERROR: extractHSIPixel got invalid hue: -1\n"},
        {"10 101 50", 1, "ERROR: extractHSIPixel got invalid saturation: 101\n"},
        {"10 50 256", 1, "ERROR: extractHSIPixel got invalid intensity: 256\n"},
        {"10 50", 1, "ERROR: extractHSIPixel got a list length of 2\n"},
        {"{10 50", 1, "ERROR: extractHSIPixel got null list length\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ConsoleCapture console;
        // The sevens show whether a field was written. In "10 50 256" the hue and saturation are
        // valid, yet they must not be stored because the intensity fails.
        HSIPixel pixel{7, 7, 7};
        EXPECT_EQ(extractHSIPixel(interp.get(), c.text, pixel), c.result);
        EXPECT_EQ(console.text(), c.console);
        if (c.result == 0) {
            // The expected numbers are read again from the row's own text, so the table need not
            // repeat them.
            const TclList list(c.text);
            EXPECT_EQ(pixel.hue, list.toInt(0));
            EXPECT_EQ(pixel.saturation, list.toInt(1));
            EXPECT_EQ(pixel.intensity, list.toInt(2));
        } else {
            EXPECT_EQ(pixel.hue, 7);
            EXPECT_EQ(pixel.saturation, 7);
            EXPECT_EQ(pixel.intensity, 7);
        }
    }
}

}  // namespace
