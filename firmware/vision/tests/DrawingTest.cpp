// Overlay pictures: pixel increments, edge plots, 2-D histograms, patches,
// the hue wheel and its overlays, the intensity bar and the channel gradient.
#include "vision/ImageProcessing/Drawing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "vision/ImageProcessing/ColorAnalysis.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace drawingtest {
namespace {

// The colour of the reject-zone overlays, which the tests further down count pixel by pixel.
constexpr RGBPixel kOrange(255, 128, 0);
constexpr RGBPixel kUnset(1, 2, 3);  // a background no renderer draws

// Pixels are stored row by row. There is no bounds check, so callers must pass coordinates inside
// the image.
RGBPixel at(const Image<RGBPixel>& image, int32_t x, int32_t y) { return image.pixels[y * image.width + x]; }

// Turns a colour into text, so that a failed comparison prints readable numbers. The channels go
// through int because a stream would write an unsigned char as a character.
std::string show(const RGBPixel& p)
{
    std::ostringstream text;
    text << '(' << int{p.red} << ", " << int{p.green} << ", " << int{p.blue} << ')';
    return text.str();
}

struct Pixel {
    int32_t x, y;
    RGBPixel colour;
};

// Checks each listed pixel.
void expectPixels(const Image<RGBPixel>& image, const std::vector<Pixel>& expected)
{
    for (const Pixel& p : expected)
        EXPECT_EQ(show(at(image, p.x, p.y)), show(p.colour)) << "at (" << p.x << ", " << p.y << ")";
}

// The pixels of the colour, as (x, y) pairs.
std::vector<std::pair<int32_t, int32_t>> pixelsOf(const Image<RGBPixel>& image, RGBPixel colour)
{
    std::vector<std::pair<int32_t, int32_t>> found;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
            if (at(image, x, y) == colour)
                found.emplace_back(x, y);
    return found;
}

bool samePixels(const Image<RGBPixel>& a, const Image<RGBPixel>& b)
{
    // The sizes are compared first, since the loop below takes its bounds from a and would
    // otherwise read past the end of a smaller b.
    if (a.width != b.width || a.height != b.height)
        return false;
    for (int32_t i = 0; i < a.width * a.height; ++i)
        if (!(a.pixels[i] == b.pixels[i]))
            return false;
    return true;
}

// The wheel's hue and saturation of a pixel, as a reader of the picture
// would work them out: the angle clockwise on screen from the right, and the
// distance from the centre in percent of the radius.
double wheelHueOf(int32_t x, int32_t y, int32_t centre)
{
    // Image rows grow downwards, so atan2 already turns clockwise on screen. A pixel straight
    // above the centre gives -90, which becomes 270.
    const double degrees = std::atan2(y - centre, x - centre) * 180.0 / 3.141592653589793;
    return degrees < 0.0 ? degrees + 360.0 : degrees;
}

TEST(OverlayPixels, IncrementsGrowOneChannelAndClearTheOthers)
{
    using Increment = void (*)(Image<RGBPixel>&, int32_t, int32_t);
    struct Case {
        const char* name;
        Increment increment;
        RGBPixel before;
        int32_t x, y;
        RGBPixel after;
    };
    // A channel that is already at 255 leaves the whole pixel alone: the other two are then not
    // cleared either.
    const Case cases[] = {
        {"red full", incrementRed, {255, 10, 10}, 1, 0, {255, 10, 10}},
        {"red", incrementRed, {3, 10, 10}, 1, 0, {4, 0, 0}},
        {"green", incrementGreen, {3, 10, 10}, 1, 0, {0, 11, 0}},
        {"green full", incrementGreen, {3, 255, 10}, 1, 0, {3, 255, 10}},
        {"blue", incrementBlue, {3, 10, 254}, 1, 0, {0, 0, 255}},
        {"left of the image", incrementRed, {3, 10, 10}, -1, 0, {3, 10, 10}},
        {"below the image", incrementBlue, {3, 10, 10}, 1, 1, {3, 10, 10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image<RGBPixel> image(2, 1, c.before);
        c.increment(image, c.x, c.y);
        // The two cases outside the image must change nothing. In an unchecked row-by-row index,
        // (-1, 0) would fall before the buffer and (1, 1) would fall behind it.
        const RGBPixel expected = c.x == 1 && c.y == 0 ? c.after : c.before;
        EXPECT_EQ(show(at(image, 1, 0)), show(expected));
        EXPECT_EQ(show(at(image, 0, 0)), show(c.before));
    }
}

TEST(EdgeOverlay, PointsTakeThePaletteColourOfTheirGradientAngle)
{
    struct Case {
        const char* name;
        float angle;
        RGBPixel colour;
    };
    // Half a turn covers 126 palette entries, so the entry is (angle + pi) / pi * 126, cut to a
    // whole number: 0 gives 126 and pi / 2 gives 189. For +pi that would be 252, one past the last
    // entry, so it has to wrap to entry 0.
    const Case cases[] = {
        {"-pi: entry 0", -3.14159265f, {246, 252, 0}},
        {"-pi/2, a hair beyond: entry 62", -1.57079633f, {0, 252, 126}},
        {"0: entry 126", 0.0f, {6, 0, 252}},
        {"pi/2: entry 189", 1.57079633f, {252, 0, 120}},
        {"just below pi: entry 251", 3.14f, {252, 252, 0}},
        {"+pi: the direction of -pi", 3.14159265f, {246, 252, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EdgePoint p(2, 1);
        p.angle = c.angle;
        Image<RGBPixel> image(4, 3, kUnset);
        // The three extra points lie just past the right, left and bottom edges of the 4 x 3
        // image. One pixel of 12 is drawn, which leaves 11.
        plotEdgesOnImage({p, EdgePoint(4, 1), EdgePoint(-1, 0), EdgePoint(0, 3)}, image);
        EXPECT_EQ(show(at(image, 2, 1)), show(c.colour));
        EXPECT_EQ(pixelsOf(image, kUnset).size(), 11u);
    }
    // Gradients as the Sobel filter leaves them: the angle is worked out.
    Image<RGBPixel> image(4, 3, kUnset);
    // The last two numbers are the gradient in x and y: (5, 0) points along 0, (0, 7) along pi / 2
    // and (0, -3) along -pi / 2.
    plotEdgesOnImage({EdgePoint(0, 0, 5, 0), EdgePoint(1, 0, 0, 7), EdgePoint(2, 0, 0, -3)}, image);
    expectPixels(image, {{0, 0, {6, 0, 252}}, {1, 0, {252, 0, 120}}, {2, 0, {0, 252, 126}}});

    Image<RGBPixel> plain(3, 2, kUnset);
    // With a colour given, the angle no longer matters. The point at x = 3 is outside, so 2 of the
    // 6 pixels change.
    plotEdgesOnImage({EdgePoint(0, 1, 5, 0), EdgePoint(2, 0, 0, 1), EdgePoint(3, 0, 0, 1)}, plain, RGB_MAGENTA);
    expectPixels(plain, {{0, 1, RGB_MAGENTA}, {2, 0, RGB_MAGENTA}, {1, 0, kUnset}});
    EXPECT_EQ(pixelsOf(plain, kUnset).size(), 4u);
}

TEST(EdgeOverlay, SegmentsCycleThroughTwentyFourColours)
{
    std::vector<std::vector<SimpleEdgePoint>> segments;
    // Segment i fills column i, so each column shows the colour of one segment, and segment 24
    // starts the cycle again.
    for (int32_t i = 0; i < 25; ++i)
        segments.push_back({{i, 0, 0}, {i, 1, 0}});
    segments.push_back({{0, 5, 0}, {-1, 0, 0}, {30, 1, 0}});  // outside: skipped
    Image<RGBPixel> image(25, 2, kUnset);
    plotEdgeSegmentsOnImage(segments, image);
    // The colours run through the levels 80, 160 and 240 with blue changing fastest and red
    // slowest. That makes 27 triples, and leaving out the three greys gives 24. Skipping (80, 80,
    // 80) puts (80, 80, 160) first.
    expectPixels(image, {{0, 0, {80, 80, 160}},
                         {1, 1, {80, 80, 240}},
                         {2, 0, {80, 160, 80}},
                         {8, 0, {160, 80, 80}},
                         {12, 0, {160, 160, 240}},  // (160, 160, 160) is left out
                         {13, 0, {160, 240, 80}},
                         {22, 0, {240, 240, 80}},
                         {23, 0, {240, 240, 160}},
                         {24, 1, {80, 80, 160}}});
    EXPECT_TRUE(pixelsOf(image, kUnset).empty());
}

// One letter a pixel: G the grid's medium grey, W white, B black, and '?'
// for anything else.
std::vector<std::string> gridMap(const Image<RGBPixel>& image)
{
    std::vector<std::string> rows;
    for (int32_t y = 0; y < image.height; ++y) {
        std::string row;
        for (int32_t x = 0; x < image.width; ++x) {
            const RGBPixel p = at(image, x, y);
            row += p == RGB_MEDIUM_GRAY ? 'G' : p == RGB_WHITE ? 'W' : p == RGB_BLACK ? 'B' : '?';
        }
        rows.push_back(row);
    }
    return rows;
}

TEST(Histogram2DRendering, FullerBinsAreDarkerCellsInAGrid)
{
    // A histogram with no counts has a total of zero, and its cells all come out white.
    Histogram2D histogram(2, 2);
    Image<RGBPixel> image;
    renderHistogram2D(histogram, 3, image);
    // Two bins of cell size 3 make 6 pixels. Each cell ends in a grid line, at 2 and 5, and one
    // more line runs along 0, so the first cell shows one pixel of colour and the second shows
    // two.
    EXPECT_EQ(gridMap(image), std::vector<std::string>({"GGGGGG", "GWGWWG", "GGGGGG", "GWGWWG", "GWGWWG", "GGGGGG"}));

    // This bin now holds the whole total, so its grey is 240 - 240 = 0. The first index is the
    // column and the second is the row.
    histogram.at(1, 0) = 9;
    renderHistogram2D(histogram, 3, image);
    EXPECT_EQ(gridMap(image), std::vector<std::string>({"GGGGGG", "GWGBBG", "GGGGGG", "GWGWWG", "GWGWWG", "GGGGGG"}));

    // Shares of a quarter and three quarters: 240 - 60 and 240 - 180.
    histogram.clear();
    histogram.at(0, 1) = 1;
    histogram.at(1, 1) = 3;
    renderHistogram2D(histogram, 3, image);
    expectPixels(image, {{1, 3, {180, 180, 180}}, {1, 4, {180, 180, 180}}, {3, 4, {60, 60, 60}}, {1, 1, RGB_WHITE}});

    // Counts whose 32-bit total wraps: shares of 15/17 and 2/17 all the same.
    histogram.at(0, 1) = 0xF0000000u;
    histogram.at(1, 1) = 0x20000000u;
    renderHistogram2D(histogram, 3, image);
    expectPixels(image, {{1, 3, {28, 28, 28}}, {3, 3, {211, 211, 211}}});
}

TEST(Histogram2DRendering, ImagesThatCannotTakeThePictureStayAsTheyAre)
{
    Histogram2D histogram(2, 2);
    RGBPixel buffer[4] = {kUnset, kUnset, kUnset, kUnset};
    // The image sits on a buffer it does not own. The picture would need 6 x 6 pixels, so nothing
    // is drawn rather than the 2 x 2 buffer being outgrown.
    Image<RGBPixel> borrowed(2, 2, buffer, false);
    renderHistogram2D(histogram, 3, borrowed);
    EXPECT_EQ(pixelsOf(borrowed, kUnset).size(), 4u);

    // Cell sizes of zero or less make no picture, and 40000 bins of 70000 pixels would be 2.8
    // billion columns, beyond what an int32_t can hold.
    for (int32_t cellSize : {0, -3, 70000}) {
        SCOPED_TRACE(cellSize);
        Image<RGBPixel> image(2, 2, kUnset);
        renderHistogram2D(Histogram2D(40000, 1), cellSize, image);
        EXPECT_EQ(image.width, 2);
        EXPECT_EQ(pixelsOf(image, kUnset).size(), 4u);
    }
}

TEST(ColourPatch, PatchesFillThenFrameInWhite)
{
    RGBPixel green;
    computeRGBFromHSI(120, 100, 100, green, true);
    struct Case {
        const char* name;
        std::function<void(Image<RGBPixel>&)> render;
        RGBPixel inside;
    };
    // Channel values keep their low 8 bits: 300 becomes 300 - 256 = 44, and -1 becomes 255.
    const Case cases[] = {
        {"RGB, channels kept to 8 bits", [](Image<RGBPixel>& i) { renderRGBColorPatch(i, 300, -1, 20); },
         {44, 255, 20}},
        {"intensity", [](Image<RGBPixel>& i) { renderIntensityColorPatch(i, 77); }, {77, 77, 77}},
        {"HSI, grey level matched", [](Image<RGBPixel>& i) { renderHSIColorPatch(i, 120, 100, 100); }, green},
        {"border alone", renderBorder, kUnset},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image<RGBPixel> image(4, 3, kUnset);
        c.render(image);
        EXPECT_EQ(gridMap(image)[0], "WWWW");
        EXPECT_EQ(gridMap(image)[2], "WWWW");
        // In a 4 x 3 image the border takes the whole first and last rows and columns, so just (1,
        // 1) and (2, 1) show the patch colour.
        expectPixels(image, {{0, 1, RGB_WHITE}, {1, 1, c.inside}, {2, 1, c.inside}, {3, 1, RGB_WHITE}});
    }
    // Matched to grey level 100, pure green is brighter than value 100.
    EXPECT_EQ(green.red, 0);
    EXPECT_GT(green.green, 160);
    // A single pixel is all border, so the frame, drawn after the fill, hides the colour.
    Image<RGBPixel> single(1, 1, kUnset);
    renderRGBColorPatch(single, 5, 6, 7);
    EXPECT_EQ(show(at(single, 0, 0)), show(RGB_WHITE));
}

TEST(HueWheelOverlay, WheelOfTwentyPixelsHasCentreTenAndRadiusEight)
{
    Image<RGBPixel> image(30, 20, kUnset);
    renderHueWheel(image, 255);
    // At (17, 10) the distance is 7 of 8, or 87.5 percent, cut to 87. The weaker channels are then
    // 255 * 0.13 = 33. The disc's edge is exclusive, so a distance of exactly 8 is already black.
    expectPixels(image, {
                            {10, 10, RGB_WHITE},         // hue 0, saturation 0
                            {17, 10, {255, 33, 33}},     // hue 0, saturation 87
                            {10, 17, {147, 255, 33}},    // hue 89 (90 less a rounding), saturation 87
                            {3, 10, {33, 255, 251}},     // hue 179
                            {18, 10, RGB_BLACK},         // 8 from the centre: outside
                            {10, 2, RGB_BLACK},
                            {25, 10, RGB_BLACK},         // beyond the 20 x 20 square
                        });

    Image<RGBPixel> dim(20, 20);
    // The centre has no saturation, so it shows the brightness curve by itself as a plain grey.
    renderHueWheel(dim, 64);
    // (sqrt(64 / 255) + 64 / 255) / 2 * 255 = 95.9
    expectPixels(dim, {{10, 10, {95, 95, 95}}});

    // A brightness outside 0 to 255 blackens the image instead of leaving the old content in
    // place.
    for (int brightness : {-1, 256}) {
        SCOPED_TRACE(brightness);
        Image<RGBPixel> black(20, 20, kUnset);
        renderHueWheel(black, brightness);
        EXPECT_EQ(pixelsOf(black, RGB_BLACK).size(), 400u);
    }
}

TEST(HueWheelOverlay, WheelsOfAnotherSizeAreNotDrawnFromTheLastSizesPositions)
{
    Image<RGBPixel> first(20, 20);
    renderHueWheel(first, 200);
    // A 33 x 27 image gets a wheel 27 across, with centre 13. Drawing it between two wheels of 20
    // shows whether anything kept from one size leaks into the next.
    Image<RGBPixel> other(33, 27);
    renderHueWheel(other, 200);
    Image<RGBPixel> again(20, 20);
    renderHueWheel(again, 200);
    EXPECT_TRUE(samePixels(first, again));
    Image<RGBPixel> fresh(33, 27);
    // Repeats the second size after a wheel of another brightness. The result must depend on the
    // arguments of the last call and not on what was drawn before it.
    renderHueWheel(fresh, 120);
    renderHueWheel(fresh, 200);
    EXPECT_TRUE(samePixels(other, fresh));
    expectPixels(other, {{13, 13, {212, 212, 212}}, {30, 13, RGB_BLACK}});
}

TEST(HueWheelOverlay, RimBlendsTowardsGreyNearTheDiscsEdge)
{
    // Starts from plain red instead of a wheel, so the change to each pixel is due to the blending
    // alone.
    Image<RGBPixel> image(20, 20, RGB_RED);
    overlayBorderOnHueWheel(image);
    // Distance 7 and 9 from a radius of 8: two thirds of the colour.
    expectPixels(image, {{18, 10, {127, 127, 127}},
                         {10, 18, {127, 127, 127}},
                         {17, 10, {212, 42, 42}},
                         {19, 10, {212, 42, 42}},
                         {16, 10, RGB_RED},
                         {10, 10, RGB_RED},
                         {0, 0, RGB_RED}});
}

TEST(HueWheelOverlay, AverageColourCrossSitsAtTheColoursPlace)
{
    struct Case {
        const char* name;
        int hue, saturation;
        std::vector<Pixel> pixels;
    };
    // A 40 x 40 wheel: centre 20, radius 18.
    const Case cases[] = {
        {"grey: the centre",
         0,
         0,
         {{20, 11, RGB_WHITE},
          {19, 11, RGB_BLACK},
          {21, 11, RGB_BLACK},
          {20, 16, RGB_WHITE},
          {20, 17, kUnset},
          {20, 20, kUnset},
          {20, 24, RGB_WHITE},
          {20, 29, RGB_WHITE},
          {20, 30, kUnset},
          {11, 20, RGB_WHITE},
          {11, 19, RGB_BLACK},
          {11, 21, RGB_BLACK},
          {29, 20, RGB_WHITE},
          {30, 20, kUnset}}},
        {"hue 90, saturation 100: at the bottom, arms clipped",
         90,
         100,
         {{20, 29, RGB_WHITE}, {20, 34, RGB_WHITE}, {20, 35, kUnset}, {20, 39, kUnset}, {11, 38, RGB_WHITE},
          {11, 39, RGB_BLACK}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image<RGBPixel> image(40, 40, kUnset);
        overlayAverageColorOnHueWheel(image, c.hue, c.saturation);
        expectPixels(image, c.pixels);
        // An arm is 6 pixels long and 3 wide, so four arms make 72 pixels. At the bottom of the
        // image the lower arm would start at row 42 and is lost, which leaves 54.
        EXPECT_EQ(pixelsOf(image, RGB_WHITE).size() + pixelsOf(image, RGB_BLACK).size(),
                  c.saturation == 0 ? 72u : 54u);
    }
    // Hues run from 0 to 359 and saturations from 0 to 100. One value outside is enough for
    // nothing to be drawn.
    for (auto [hue, saturation] : {std::pair{360, 50}, std::pair{-1, 50}, std::pair{10, 101}, std::pair{10, -1}}) {
        Image<RGBPixel> image(40, 40, kUnset);
        overlayAverageColorOnHueWheel(image, hue, saturation);
        EXPECT_EQ(pixelsOf(image, kUnset).size(), 1600u) << hue << ", " << saturation;
    }
}

// Outlines on a 40 x 40 image (centre 20, radius 18): every outline pixel
// lies in the region, on its boundary; the named pixels must be outlined,
// the others not.
struct OutlineCase {
    const char* name;
    std::function<void(Image<RGBPixel>&)> overlay;
    // Takes the hue in whole degrees and the saturation in whole percent, both cut down from the
    // exact position by checkOutline.
    std::function<bool(int hue, int saturation)> inside;
    RGBPixel colour;
    std::vector<std::pair<int32_t, int32_t>> outlined;
    std::vector<std::pair<int32_t, int32_t>> notOutlined;
};

// Draws the overlay on an untouched image and checks every drawn pixel against the region, then
// the listed pixels one by one. The region test alone would let a filled area pass, which is why
// each case can also name pixels that must stay clear.
void checkOutline(const OutlineCase& c)
{
    SCOPED_TRACE(c.name);
    Image<RGBPixel> image(40, 40, kUnset);
    c.overlay(image);
    const auto drawn = pixelsOf(image, c.colour);
    // With no pixels drawn, the loop below would pass without checking anything. A failed ASSERT
    // leaves this helper but not the test that called it, so the remaining cases still run.
    ASSERT_FALSE(drawn.empty());
    EXPECT_EQ(drawn.size() + pixelsOf(image, kUnset).size(), 1600u) << "only the outline colour is drawn";
    for (auto [x, y] : drawn) {
        const double d = std::hypot(x - 20, y - 20);
        ASSERT_LT(d, 18.0) << x << ", " << y;
        const int hue = static_cast<int>(wheelHueOf(x, y, 20));
        const int saturation = static_cast<int>(d * 100.0 / 18.0);
        EXPECT_TRUE(c.inside(hue, saturation)) << x << ", " << y;
    }
    for (auto [x, y] : c.outlined)
        EXPECT_EQ(show(at(image, x, y)), show(c.colour)) << x << ", " << y;
    for (auto [x, y] : c.notOutlined)
        EXPECT_EQ(show(at(image, x, y)), show(kUnset)) << x << ", " << y;
}

// The range passes through 0, so its two ends are joined with "or". The lower bound is 349 and not
// 350 because the outlined pixel (37, 17) lies at 349.99 degrees, which checkOutline cuts to 349.
bool inWedgeAroundZero(int hue, int) { return hue >= 349 || hue <= 10; }

TEST(HueWheelOverlay, LimitOutlinesFollowTheRegionInside)
{
    // Distances are out of 18. For the ring, 6 pixels are 33 percent and 10 are 55, both just
    // inside the limits, while 5 (27 percent) and 11 (61) fall outside. A distance of 8 is within
    // the ring but not on its boundary, so it stays clear.
    const OutlineCase cases[] = {
        {"hues 350 to 10 on a dark wheel: a wedge round hue 0",
         [](Image<RGBPixel>& i) { overlayLimitsOnHueWheel(i, 350, 10, -1, -1, 0, true); }, inWedgeAroundZero,
         RGB_WHITE, {{20, 20}, {37, 20}, {37, 17}}, {{30, 20}, {5, 20}, {20, 30}}},
        {"inactive on a bright wheel", [](Image<RGBPixel>& i) { overlayLimitsOnHueWheel(i, 350, 10, -1, -1, 200, false); },
         inWedgeAroundZero, RGB_DARK_GRAY, {{20, 20}, {37, 20}}, {{30, 20}}},
        {"inactive on a dark wheel", [](Image<RGBPixel>& i) { overlayLimitsOnHueWheel(i, 350, 10, -1, -1, 100, false); },
         inWedgeAroundZero, RGB_LIGHT_GRAY, {{20, 20}}, {{30, 20}}},
        {"saturations 30 to 60, any hue: a ring",
         [](Image<RGBPixel>& i) { overlayLimitsOnHueWheel(i, -1, 200, 30, 60, 0, true); },
         [](int, int s) { return s >= 30 && s <= 60; }, RGB_WHITE, {{26, 20}, {30, 20}, {20, 14}},
         {{28, 20}, {20, 20}, {25, 20}, {31, 20}}},
        {"saturation 50 at most", [](Image<RGBPixel>& i) { overlayDesaturatedLimitsOnHueWheel(i, 50, 127, true); },
         [](int, int s) { return s <= 50; }, RGB_BLACK, {{29, 20}, {11, 20}}, {{20, 20}, {25, 20}, {30, 20}}},
    };
    for (const OutlineCase& c : cases)
        checkOutline(c);

    Image<RGBPixel> unrestricted(40, 40, kUnset);
    // With no limits at all the region is the full disc, so the outline follows the rim and the
    // centre is left alone.
    overlayLimitsOnHueWheel(unrestricted, -1, -1, -1, -1, 0, true);
    EXPECT_EQ(show(at(unrestricted, 37, 20)), show(RGB_WHITE)) << "the whole disc is inside";
    EXPECT_EQ(show(at(unrestricted, 20, 20)), show(kUnset));
}

TEST(HueWheelOverlay, ColourModelOutlineSurroundsTheColoursItMatches)
{
    // A model learnt from one orange-red colour (hue 10, saturation 80).
    Image<RGBPixel> sample(8, 8, RGBPixel(255, 85, 51));
    Image<unsigned char> sampleGray(8, 8, computeGrayLevel(RGBPixel(255, 85, 51)));
    ColorModel model;
    model.configure(sample, sampleGray, RectangularROI(FloatCartesianPoint(0, 0), FloatCartesianPoint(7, 7)), 0, 255);
    // Deliberately wide around hue 10, because the model also matches colours near the one it
    // learnt. The exact course of the outline is not fixed, so the cases below name pixels that
    // must stay clear but none that must be drawn.
    const auto nearRed = [](int hue, int) { return hue >= 300 || hue <= 60; };
    // The outline shade depends on both the brightness of the wheel and the last flag: 60 gives
    // white, or grey 160 when dimmed, while 200 gives black, or the darker grey 96 when dimmed.
    const OutlineCase cases[] = {
        {"half strength on a dark wheel",
         [&](Image<RGBPixel>& i) { overlayColorModelOnHueWheel(i, model, 0.5f, 60, false); }, nearRed, RGB_WHITE,
         {}, {{5, 20}, {20, 35}}},
        {"dimmed on a bright wheel", [&](Image<RGBPixel>& i) { overlayColorModelOnHueWheel(i, model, 0.5f, 200, true); },
         nearRed, RGBPixel(96, 96, 96), {}, {{5, 20}}},
        {"dimmed on a dark wheel", [&](Image<RGBPixel>& i) { overlayColorModelOnHueWheel(i, model, 0.5f, 60, true); },
         nearRed, RGBPixel(160, 160, 160), {}, {{5, 20}}},
        // Threshold 0 outlines every colour matched at all; it must not
        // wrap round to a threshold that selects nothing.
        {"threshold 0", [&](Image<RGBPixel>& i) { overlayColorModelOnHueWheel(i, model, 0.0f, 200, false); },
         [](int, int) { return true; }, RGB_BLACK, {}, {}},
    };
    for (const OutlineCase& c : cases)
        checkOutline(c);

    // A threshold that is not a number, or is as high as 2, selects no colours and leaves the
    // image as it was.
    for (float threshold : {std::numeric_limits<float>::quiet_NaN(), 2.0f}) {
        Image<RGBPixel> image(40, 40, kUnset);
        overlayColorModelOnHueWheel(image, model, threshold, 0, false);
        EXPECT_EQ(pixelsOf(image, kUnset).size(), 1600u) << threshold;
    }
}

TEST(DegreeAngleRange, ClockwiseRangesMayWrapPastZero)
{
    struct Case {
        int angle, from, to;
        bool inside;
    };
    // Both ends belong to the range. Angles and limits are taken modulo a full turn, so -10 counts
    // as 350 and 370 as 10. Equal ends hold that one angle and not the full circle.
    const Case cases[] = {
        {0, 350, 10, true},    {10, 350, 10, true},   {11, 350, 10, false}, {349, 350, 10, false},
        {180, 350, 10, false}, {-10, 350, 10, true},  {5, 0, 90, true},     {90, 0, 90, true},
        {91, 0, 90, false},    {370, 0, 90, true},    {45, -10, 50, true},  {60, -10, 50, false},
        {355, -10, 50, true},
        {100, 90, 90, false},  {90, 90, 90, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(angleIsBetweenCW(c.angle, c.from, c.to), c.inside) << c.angle << " in " << c.from << ".." << c.to;
}

// A 20 x 40 bar: 256 / 38 grey levels a row; level v on row 38 - (v / s).
TEST(IntensityBar, RampInAGreyFrameWithLevelRows)
{
    Image<RGBPixel> image(20, 40, kUnset);
    renderVerticalIntensityBar(image);
    // The frame takes columns 6 and 13, which leaves columns 7 to 12 and rows 1 to 38 for the
    // ramp. The bottom row stops at 255 - 249 = 6, since 37 steps of 256 / 38 come to 249.3.
    expectPixels(image, {{6, 0, RGB_MEDIUM_GRAY},
                         {13, 39, RGB_MEDIUM_GRAY},
                         {6, 20, RGB_MEDIUM_GRAY},
                         {13, 20, RGB_MEDIUM_GRAY},
                         {7, 1, RGB_WHITE},
                         {12, 38, {6, 6, 6}},
                         {9, 21, {121, 121, 121}},  // 255 - (256 / 38 * 20 = 134.7)
                         {5, 20, RGB_BLACK},
                         {14, 20, RGB_BLACK},
                         {0, 0, RGB_BLACK}});

    Image<RGBPixel> average(20, 40);
    renderVerticalIntensityBar(average);
    overlayAverageOnIntensityBar(average, 100);  // row 24
    // The marker is a full row of 20. The other 6 white pixels are the top row of the ramp, which
    // is white already.
    EXPECT_EQ(pixelsOf(average, RGB_WHITE).size(), 20u + 6u);
    expectPixels(average, {{0, 24, RGB_WHITE}, {19, 24, RGB_WHITE}, {0, 23, RGB_BLACK}});

    Image<RGBPixel> limits(20, 40);
    renderVerticalIntensityBar(limits);
    // Each limit is a full row with a short tick at both sides, 4 pixels long and pointing towards
    // the other limit: rows 30 to 27 from the lower one and 10 to 13 from the upper one.
    overlayLimitsOnIntensityBar(limits, 50, 200);  // rows 31 and 9
    expectPixels(limits, {{0, 31, RGB_WHITE},  {19, 9, RGB_WHITE},  {0, 27, RGB_WHITE}, {19, 27, RGB_WHITE},
                          {0, 26, RGB_BLACK},  {0, 13, RGB_WHITE},  {19, 13, RGB_WHITE}, {0, 14, RGB_BLACK},
                          {0, 32, RGB_BLACK},  {0, 8, RGB_BLACK},   {10, 31, RGB_WHITE}});

    // Levels must lie within 0 to 255. The average overlay is given whichever of the two values is
    // out of range.
    for (auto [low, high] : {std::pair{-1, 100}, std::pair{10, 256}}) {
        Image<RGBPixel> unchanged(20, 40, kUnset);
        overlayLimitsOnIntensityBar(unchanged, low, high);
        overlayAverageOnIntensityBar(unchanged, low < 0 ? low : high);
        EXPECT_EQ(pixelsOf(unchanged, kUnset).size(), 800u);
    }
}

// Reject levels on a 20 x 40 bar and a 40 x 20 gradient (level v on bar row
// 38 - v / s and in gradient column 1 + v / s, s = 256 / 38).
TEST(RejectLevelOverlay, ZonesBeyondTheLevelsAreHatched)
{
    const auto onBar = [](int low, int high) {
        Image<RGBPixel> image(20, 40, kUnset);
        overlayRejectLevelsOnIntensityBar(image, low, high);
        return image;
    };
    const auto onGradient = [](int low, int high) {
        Image<RGBPixel> image(40, 20, kUnset);
        overlayRejectLevelsOnHorizontalGradient(image, COLOR_CHANNEL_GRAY, low, high);
        return image;
    };
    struct Case {
        const char* name;
        // Both overlays are wrapped to take two levels and return an image, so a single loop can
        // check the bar and the gradient.
        std::function<Image<RGBPixel>(int, int)> overlay;
        int low, high;
        std::vector<Pixel> pixels;
        size_t orange;  // lines, zone sides, hatching
    };
    // In each count the first two terms are the lines closing the zone, the third is its two sides
    // and the last is the hatching. Level 50 sits on row 31, so its zone has lines at rows 31 and
    // 38, sides on the 6 rows between and 8 hatched pixels among the 24 inside.
    const Case cases[] = {
        {"bar, 0 and 255: nothing to reject", onBar, 0, 255, {}, 0},
        {"bar, 0 and 200: the upper zone only",
         onBar,
         0,
         200,
         {{7, 1, kOrange}, {12, 9, kOrange}, {7, 5, kOrange}, {12, 5, kOrange}, {10, 5, kOrange},
          {8, 5, kUnset}, {9, 5, kUnset}, {6, 5, kUnset}, {7, 10, kUnset}, {7, 38, kUnset}},
         6 + 6 + 7 * 2 + 9},
        {"bar, 50 and 255: the lower zone only",
         onBar,
         50,
         255,
         {{7, 31, kOrange}, {12, 38, kOrange}, {7, 35, kOrange}, {10, 32, kOrange}, {9, 32, kUnset},
          {7, 1, kUnset}, {7, 30, kUnset}},
         6 + 6 + 6 * 2 + 8},
        {"bar, level beyond 255", onBar, 50, 256, {}, 0},
        {"gradient, 0 and 255: nothing to reject", onGradient, 0, 255, {}, 0},
        {"gradient, 50 and 255: the lower lines and hatching, no line at the right end",
         onGradient,
         50,
         255,
         {{1, 7, kOrange}, {8, 12, kOrange}, {4, 7, kOrange}, {4, 12, kOrange}, {3, 9, kOrange},
          {4, 9, kUnset}, {38, 9, kUnset}, {9, 9, kUnset}},
         6 + 6 + 6 * 2 + 8},
        {"gradient, 0 and 200: the upper lines and hatching",
         onGradient,
         0,
         200,
         {{30, 9, kOrange}, {38, 9, kOrange}, {33, 9, kOrange}, {31, 7, kOrange}, {1, 9, kUnset}},
         6 + 6 + 7 * 2 + 10},
        {"gradient, negative level", onGradient, -1, 200, {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Image<RGBPixel> image = c.overlay(c.low, c.high);
        expectPixels(image, c.pixels);
        EXPECT_EQ(pixelsOf(image, kOrange).size(), c.orange);
    }
}

TEST(IntensityBar, BarsTooSmallStayBlackAndTakeNoOverlay)
{
    // One size is too narrow and the other too low. Rendering still clears the image to black, and
    // the overlays must turn down the same sizes, or they would mark a bar that is not there.
    for (auto [w, h] : {std::pair{14, 40}, std::pair{20, 4}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        Image<RGBPixel> image(w, h, kUnset);
        renderVerticalIntensityBar(image);
        EXPECT_EQ(pixelsOf(image, RGB_BLACK).size(), static_cast<size_t>(w * h));
        overlayAverageOnIntensityBar(image, 100);
        overlayLimitsOnIntensityBar(image, 50, 200);
        overlayRejectLevelsOnIntensityBar(image, 50, 200);
        EXPECT_EQ(pixelsOf(image, RGB_BLACK).size(), static_cast<size_t>(w * h));
    }
}

// A 40 x 20 gradient: 256 / 38 levels a column; level v in column 1 + v / s.
TEST(ChannelGradient, RampOfTheChannelBetweenGreyLines)
{
    struct Case {
        ColorChannel channel;
        RGBPixel at38;  // level 249
    };
    // Column 38 is 37 steps from the start: 37 * 256 / 38 = 249.3, cut to 249. A value that names
    // no channel gives a flat grey instead of a ramp.
    const Case cases[] = {
        {COLOR_CHANNEL_GRAY, {249, 249, 249}},
        {COLOR_CHANNEL_RED, {249, 0, 0}},
        {COLOR_CHANNEL_GREEN, {0, 249, 0}},
        {COLOR_CHANNEL_BLUE, {0, 0, 249}},
        {static_cast<ColorChannel>(9), RGB_MEDIUM_GRAY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.channel);
        Image<RGBPixel> image(40, 20, kUnset);
        renderHorizontalGradient(image, c.channel);
        expectPixels(image, {{0, 6, RGB_MEDIUM_GRAY},
                             {39, 13, RGB_MEDIUM_GRAY},
                             {0, 9, RGB_MEDIUM_GRAY},
                             {39, 9, RGB_MEDIUM_GRAY},
                             {38, 7, c.at38},
                             {38, 12, c.at38},
                             {0, 5, RGB_BLACK},
                             {20, 14, RGB_BLACK}});
        // Column 1 holds level 0, so it is black for the real channels. Just the value 9 exceeds 3
        // here, and its flat grey shows in this column too.
        EXPECT_EQ(show(at(image, 1, 9)), show(c.channel > 3 ? RGB_MEDIUM_GRAY : RGB_BLACK));
    }
    // Fourteen rows are too few. The renderer clears the image to black, and the overlays that
    // follow must leave it so.
    Image<RGBPixel> tooSmall(40, 14, kUnset);
    renderHorizontalGradient(tooSmall, COLOR_CHANNEL_RED);
    overlayAverageOnHorizontalGradient(tooSmall, COLOR_CHANNEL_RED, 100);
    overlayLimitsOnHorizontalGradient(tooSmall, COLOR_CHANNEL_RED, 50, 200);
    EXPECT_EQ(pixelsOf(tooSmall, RGB_BLACK).size(), 40u * 14u);
}

TEST(ChannelGradient, LevelOverlaysAreColumns)
{
    Image<RGBPixel> average(40, 20, kUnset);
    // Level 100 lies 100 / (256 / 38) = 14.8 steps in, cut to 14, and the ramp starts at column 1.
    // The marker runs the full height of the image, beyond the ramp.
    overlayAverageOnHorizontalGradient(average, COLOR_CHANNEL_RED, 100);  // column 15
    EXPECT_EQ(pixelsOf(average, RGB_WHITE).size(), 20u);
    expectPixels(average, {{15, 0, RGB_WHITE}, {15, 19, RGB_WHITE}});

    Image<RGBPixel> limits(40, 20, kUnset);
    overlayLimitsOnHorizontalGradient(limits, COLOR_CHANNEL_RED, 50, 200);  // columns 8 and 30
    expectPixels(limits, {{8, 10, RGB_WHITE}, {30, 10, RGB_WHITE}, {12, 0, RGB_WHITE}, {12, 19, RGB_WHITE},
                          {13, 0, kUnset}, {26, 19, RGB_WHITE}, {25, 19, kUnset}, {7, 0, kUnset}});
    // Two full columns of 20, plus ticks of 4 pixels at the top and bottom of each, which point
    // towards the other limit.
    EXPECT_EQ(pixelsOf(limits, RGB_WHITE).size(), 2u * 20u + 2u * 8u);

    Image<RGBPixel> reversed(40, 20, kUnset);
    // A lower limit above the upper one draws nothing; the two are not swapped.
    overlayLimitsOnHorizontalGradient(reversed, COLOR_CHANNEL_RED, 200, 50);
    EXPECT_EQ(pixelsOf(reversed, kUnset).size(), 800u);
}

// Pictures written as BMP files and read back by ImageMagick, which also
// works out the hue and saturation of the wheel's pixels independently.
class OverlayBmpPeer : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping in SetUp also keeps the test body from running, so a machine without the tool
        // reports a skip and not a failure.
        if (access("/usr/bin/convert", X_OK) != 0)
            GTEST_SKIP() << "ImageMagick is not installed (scripts/setup installs it)";
    }

    // The peer's output for the file written as /Tffs0/<name>.
    std::string peer(const std::string& name, const std::string& options)
    {
        // The output goes through a file in the temporary directory and error messages are
        // dropped. If the command fails, the result is an empty string, which the tests notice
        // when they read numbers or check the size.
        const std::string out = root_.path() + "/peer.txt";
        const std::string command = "/usr/bin/convert '" + root_.path() + "/Tffs0/" + name + "' " + options + " > '" +
                                    out + "' 2>/dev/null";
        if (std::system(command.c_str()) != 0)
            return "";
        std::ifstream in(out);
        // The stream buffer iterator hands over bytes as they are. An iterator that skips white
        // space would lose pixel bytes that happen to equal a space or a line feed.
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // Files the code writes below /Tffs0 end up under this directory's path, which is where peer
    // looks for them.
    TempDataRoot root_;
};

TEST_F(OverlayBmpPeer, WheelColoursCarryTheirPlacesHueAndSaturation)
{
    // A wheel of 41 has its centre at 20 and a radius of 18, the values used in the sums below.
    Image<RGBPixel> wheel(41, 41);
    renderHueWheel(wheel, 255);
    ASSERT_EQ(writeImageToFile(wheel, "/Tffs0/wheel.bmp", IMAGE_FILE_BMP), 0);

    struct Probe {
        int32_t x, y;
    };
    std::vector<Probe> probes;
    std::string format;
    for (int degrees = 0; degrees < 360; degrees += 30) {
        // Twelve directions at three distances make 36 probes, all asked for in a single run of
        // the tool with two numbers each.
        for (double r : {6.0, 12.0, 17.0}) {
            const double a = degrees * 3.141592653589793 / 180.0;
            const Probe p{20 + static_cast<int32_t>(std::lround(r * std::cos(a))),
                          20 + static_cast<int32_t>(std::lround(r * std::sin(a)))};
            probes.push_back(p);
            const std::string at = "p{" + std::to_string(p.x) + "," + std::to_string(p.y) + "}";
            // After the conversion to HSB the red channel carries the hue and the green one the
            // saturation, both from 0 to 1. They are scaled here to degrees and percent.
            format += "%[fx:360*" + at + ".r] %[fx:100*" + at + ".g] ";
        }
    }
    std::istringstream read(peer("wheel.bmp", "-colorspace HSB -format '" + format + "' info:"));
    for (const Probe& p : probes) {
        double hue = -1.0;
        double saturation = -1.0;
        // Stops at the first missing number, since hue and saturation are read in pairs and
        // nothing after it could be matched to its probe.
        ASSERT_TRUE(read >> hue >> saturation) << "peer output ends before (" << p.x << ", " << p.y << ")";
        // Works from the rounded pixel and not from the angle asked for, because near the centre
        // rounding shifts the direction by several degrees.
        const double expectedHue = wheelHueOf(p.x, p.y, 20);
        // The remainder brings the difference into -180 to 180, so 359 against 1 counts as 2
        // degrees apart and not 358.
        const double hueError = std::fabs(std::remainder(hue - expectedHue, 360.0));
        EXPECT_LT(hueError, 2.0) << "(" << p.x << ", " << p.y << "): " << hue << " against " << expectedHue;
        EXPECT_NEAR(saturation, std::hypot(p.x - 20, p.y - 20) * 100.0 / 18.0, 2.0) << p.x << ", " << p.y;
    }
}

TEST_F(OverlayBmpPeer, GradientAndRejectZonesReadBackPixelForPixel)
{
    Image<RGBPixel> image(40, 20);
    renderHorizontalGradient(image, COLOR_CHANNEL_RED);
    overlayRejectLevelsOnHorizontalGradient(image, COLOR_CHANNEL_RED, 0, 200);
    ASSERT_EQ(writeImageToFile(image, "/Tffs0/gradient.bmp", IMAGE_FILE_BMP), 0);
    const std::string raw = peer("gradient.bmp", "-depth 8 rgb:-");
    // Raw output has 3 bytes per pixel and no header. The size must be exact before peerPixel,
    // which does not check its index, may read from it.
    ASSERT_EQ(raw.size(), 40u * 20u * 3u);
    const auto peerPixel = [&](int32_t x, int32_t y) {
        const size_t i = (static_cast<size_t>(y) * 40 + x) * 3;
        return RGBPixel(static_cast<unsigned char>(raw[i]), static_cast<unsigned char>(raw[i + 1]),
                        static_cast<unsigned char>(raw[i + 2]));
    };
    // Row 10, left of the upper reject zone: the red ramp, levels 256 / 38 apart.
    for (int32_t x = 1; x <= 29; ++x) {
        // The same step as in the renderer, cut to a whole level. Column 29, the last before the
        // reject zone, gives 28 * 256 / 38 = 188.6, so 188.
        const auto level = static_cast<unsigned char>(static_cast<float>(x - 1) * (256.0f / 38.0f));
        EXPECT_EQ(show(peerPixel(x, 10)), show(RGBPixel(level, 0, 0))) << x;
    }
    // Covers the closing lines of the zone at columns 30 and 38, a hatched pixel between them, the
    // grey frame and the black background.
    for (Pixel p : std::vector<Pixel>{{30, 9, kOrange}, {38, 12, kOrange}, {33, 9, kOrange}, {0, 9, RGB_MEDIUM_GRAY},
                                      {5, 6, RGB_MEDIUM_GRAY}, {5, 3, RGB_BLACK}})
        EXPECT_EQ(show(peerPixel(p.x, p.y)), show(p.colour)) << p.x << ", " << p.y;
}

}  // namespace
}  // namespace drawingtest
}  // namespace lmsx
