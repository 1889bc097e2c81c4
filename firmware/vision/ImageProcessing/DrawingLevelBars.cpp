// The vertical intensity bar and the horizontal channel gradient with their
// level overlays. Every write is clipped: the overlays' size conditions do
// not keep all of their lines inside small images.
#include "vision/ImageProcessing/Drawing.h"
#include "vision/ImageProcessing/DrawingTemplates.h"

namespace lmsx {

namespace {

// A level outside 0 to 255 makes the calling overlay return before it draws anything, so one bad
// limit also suppresses the other limit's line.
bool isLevel(int v) { return v >= 0 && v <= 255; }

void setBarPixel(Image<RGBPixel>& image, int64_t x, int64_t y, RGBPixel colour)
{
    detail::setPixelIfInside(image, x, y, colour);
}

// Both ends are inclusive and a range with toX below fromX draws nothing; column follows the same
// rule.
void row(Image<RGBPixel>& image, int64_t y, int64_t fromX, int64_t toX, RGBPixel colour)
{
    for (int64_t x = fromX; x <= toX; ++x)
        setBarPixel(image, x, y, colour);
}

void column(Image<RGBPixel>& image, int64_t x, int64_t fromY, int64_t toY, RGBPixel colour)
{
    for (int64_t y = fromY; y <= toY; ++y)
        setBarPixel(image, x, y, colour);
}

// Width 15 leaves a ramp one pixel wide: it runs from x = 7 to w - 8, which is also 7, with its
// frame at 6 and 8. Height 5 leaves three ramp rows between the frame lines. The gradient has the
// same limits with the axes swapped.
bool barDrawn(const Image<RGBPixel>& image) { return image.height >= 5 && image.width >= 15; }
bool gradientDrawn(const Image<RGBPixel>& image) { return image.width >= 5 && image.height >= 15; }

// Grey levels per bar row, or per gradient column, of a ramp of n pixels.
float levelsPerPixel(int32_t n) { return 256.0f / static_cast<float>(n); }
// Truncation lets neighbouring levels share a pixel when the ramp has fewer than 256: with 128
// pixels s is 2, so levels 100 and 101 both give 50.
int32_t pixelsBelow(int level, float s) { return static_cast<int32_t>(static_cast<float>(level) / s); }

// Counts upwards from the bottom ramp row, height - 2, because the bar is brightest at the top. At
// height 130 level 0 gives row 128, level 100 row 78 and level 255 row 1. The height must exceed
// 2, or the ramp has no pixels to divide by.
int64_t barRow(const Image<RGBPixel>& image, int level)
{
    return int64_t{image.height} - pixelsBelow(level, levelsPerPixel(image.height - 2)) - 2;
}

// Counts to the right from the first ramp column, 1. At width 130 level 100 gives column 51 and
// level 255 column 128, the last one before the frame.
int64_t gradientColumn(const Image<RGBPixel>& image, int level)
{
    return int64_t{pixelsBelow(level, levelsPerPixel(image.width - 2))} + 1;
}

bool rejectLevelsDrawn(const Image<RGBPixel>& image, int low, int high)
{
    // With low 0 and high 255 both reject zones are empty, so there is nothing to draw.
    return barDrawn(image) && isLevel(low) && isLevel(high) && !(low == 0 && high == 255);
}

// One row of a bar's reject zone: its sides and every third pixel between.
void hatchBarRow(Image<RGBPixel>& image, int64_t y)
{
    // Testing the sum of both coordinates moves the pattern by one pixel from row to row, which
    // yields diagonals: row 1 sets x = 8, 11, 14 and row 2 sets x = 10, 13, 16.
    for (int64_t x = 8; x <= int64_t{image.width} - 9; ++x)
        if ((y + x) % 3 == 0)
            setBarPixel(image, x, y, RGB_REJECT_ORANGE);
    setBarPixel(image, 7, y, RGB_REJECT_ORANGE);
    setBarPixel(image, int64_t{image.width} - 8, y, RGB_REJECT_ORANGE);
}

// One column of a gradient's reject zone: its ends and every third pixel between.
void hatchGradientColumn(Image<RGBPixel>& image, int64_t x)
{
    for (int64_t y = 8; y <= int64_t{image.height} - 9; ++y)
        if ((x + y) % 3 == 0)
            setBarPixel(image, x, y, RGB_REJECT_ORANGE);
    setBarPixel(image, x, 7, RGB_REJECT_ORANGE);
    setBarPixel(image, x, int64_t{image.height} - 8, RGB_REJECT_ORANGE);
}

RGBPixel channelColour(ColorChannel channel, unsigned char v)
{
    switch (channel) {
    case COLOR_CHANNEL_GRAY: return RGBPixel(v, v, v);
    case COLOR_CHANNEL_RED: return RGBPixel(v, 0, 0);
    case COLOR_CHANNEL_GREEN: return RGBPixel(0, v, 0);
    case COLOR_CHANNEL_BLUE: return RGBPixel(0, 0, v);
    }
    // Reached only by a value that is none of the four channels.
    return RGB_MEDIUM_GRAY;
}

}  // namespace

void renderVerticalIntensityBar(Image<RGBPixel>& image)
{
    // Clearing comes before the size test, so an image too small for the bar ends up black and
    // keeps none of its old pixels.
    image.setAllPixels(RGB_BLACK);
    if (!barDrawn(image))
        return;
    const int32_t w = image.width;
    const int32_t h = image.height;
    const float s = levelsPerPixel(h - 2);
    row(image, 0, 6, w - 7, RGB_MEDIUM_GRAY);
    row(image, h - 1, 6, w - 7, RGB_MEDIUM_GRAY);
    for (int32_t y = 1; y <= h - 2; ++y) {
        // At h = 130 s is 2, so row 1 gets 255, row 2 gets 253 and the last ramp row, 128, gets 1.
        // The ramp needs at least 256 rows to reach 0.
        const auto v = static_cast<unsigned char>(255 - static_cast<int>(s * static_cast<float>(y - 1)));
        row(image, y, 7, w - 8, RGBPixel(v, v, v));
        setBarPixel(image, 6, y, RGB_MEDIUM_GRAY);
        setBarPixel(image, w - 7, y, RGB_MEDIUM_GRAY);
    }
}

void overlayAverageOnIntensityBar(Image<RGBPixel>& image, int level)
{
    if (!barDrawn(image) || !isLevel(level))
        return;
    // The line spans the whole width, past the ramp and its frame, so it still shows on the black
    // margins where the ramp itself is white.
    row(image, barRow(image, level), 0, image.width - 1, RGB_WHITE);
}

void overlayLimitsOnIntensityBar(Image<RGBPixel>& image, int low, int high)
{
    if (!barDrawn(image) || !isLevel(low) || !isLevel(high))
        return;
    const int64_t lowRow = barRow(image, low);
    const int64_t highRow = barRow(image, high);
    const int64_t right = int64_t{image.width} - 1;
    row(image, lowRow, 0, right, RGB_WHITE);
    row(image, highRow, 0, right, RGB_WHITE);
    // Brackets facing each other: up from the low level, down from the high one.
    for (int64_t x : {int64_t{0}, right}) {
        // Rows grow downwards, so lowRow - 4 lies above the low line. At height 130 a low level of
        // 250 gives row 3, and the bracket's topmost pixel, at row -1, is clipped.
        column(image, x, lowRow - 4, lowRow, RGB_WHITE);
        column(image, x, highRow, highRow + 4, RGB_WHITE);
    }
}

void overlayRejectLevelsOnIntensityBar(Image<RGBPixel>& image, int low, int high)
{
    if (!rejectLevelsDrawn(image, low, high))
        return;
    const float s = levelsPerPixel(image.height - 2);
    // The bottom ramp row; e - highRows and e - lowRows are the rows barRow gives for the two
    // levels.
    const int64_t e = int64_t{image.height} - 2;
    const int64_t lowRows = pixelsBelow(low, s);
    const int64_t highRows = pixelsBelow(high, s);
    const int64_t right = int64_t{image.width} - 8;
    if (high <= 254) {
        row(image, 1, 7, right, RGB_REJECT_ORANGE);
        row(image, e - highRows, 7, right, RGB_REJECT_ORANGE);
        // At height 130 with high = 200, highRows is 100: the solid boundary is row 28 and rows 1
        // to 27 are hatched. Hatching row 1 again leaves its solid line intact, as both use one
        // colour.
        for (int64_t y = 1; y <= e - highRows - 1; ++y)
            hatchBarRow(image, y);
    }
    if (low > 0) {
        row(image, e - lowRows, 7, right, RGB_REJECT_ORANGE);
        row(image, e, 7, right, RGB_REJECT_ORANGE);
        // At height 130 with low = 50, lowRows is 25: the boundary is row 103 and rows 104 to 128
        // are hatched. A low level that rounds to 0 rows leaves this loop empty and only the line
        // at e.
        for (int64_t y = e - lowRows + 1; y <= e; ++y)
            hatchBarRow(image, y);
    }
}

void renderHorizontalGradient(Image<RGBPixel>& image, ColorChannel channel)
{
    image.setAllPixels(RGB_BLACK);
    if (!gradientDrawn(image))
        return;
    const int32_t w = image.width;
    const int32_t h = image.height;
    const float s = levelsPerPixel(w - 2);
    // Rows 0 to 5 and the last six rows stay black, as margins on which the overlay lines and
    // brackets stand out.
    row(image, 6, 0, w - 1, RGB_MEDIUM_GRAY);
    row(image, h - 7, 0, w - 1, RGB_MEDIUM_GRAY);
    column(image, 0, 7, h - 8, RGB_MEDIUM_GRAY);
    column(image, w - 1, 7, h - 8, RGB_MEDIUM_GRAY);
    for (int32_t x = 1; x <= w - 2; ++x) {
        // Brightness rises to the right: at w = 130 column 1 gets 0 and column 128 gets 254.
        const auto v = static_cast<unsigned char>(static_cast<int>(s * static_cast<float>(x - 1)));
        column(image, x, 7, h - 8, channelColour(channel, v));
    }
}

// The channel has no influence, because the marker is white on a ramp of any colour.
void overlayAverageOnHorizontalGradient(Image<RGBPixel>& image, ColorChannel, int level)
{
    if (!gradientDrawn(image) || !isLevel(level))
        return;
    column(image, gradientColumn(image, level), 0, image.height - 1, RGB_WHITE);
}

void overlayLimitsOnHorizontalGradient(Image<RGBPixel>& image, ColorChannel, int low, int high)
{
    // Equal levels pass; both lines then fall on one column and the brackets extend to both sides
    // of it.
    if (!gradientDrawn(image) || !isLevel(low) || !isLevel(high) || low > high)
        return;
    const int64_t lowColumn = gradientColumn(image, low);
    const int64_t highColumn = gradientColumn(image, high);
    const int64_t bottom = int64_t{image.height} - 1;
    column(image, lowColumn, 0, bottom, RGB_WHITE);
    column(image, highColumn, 0, bottom, RGB_WHITE);
    // Brackets facing each other: right from the low level, left from the high one.
    for (int64_t y : {int64_t{0}, bottom}) {
        row(image, y, lowColumn, lowColumn + 4, RGB_WHITE);
        row(image, y, highColumn - 4, highColumn, RGB_WHITE);
    }
}

void overlayRejectLevelsOnHorizontalGradient(Image<RGBPixel>& image, ColorChannel, int low, int high)
{
    if (!rejectLevelsDrawn(image, low, high))
        return;
    const float s = levelsPerPixel(image.width - 2);
    const int64_t lowColumns = pixelsBelow(low, s);
    const int64_t highColumns = pixelsBelow(high, s);
    const int64_t bottom = int64_t{image.height} - 8;
    const int64_t last = int64_t{image.width} - 2;
    if (low > 0) {
        column(image, 1, 7, bottom, RGB_REJECT_ORANGE);
        column(image, lowColumns + 1, 7, bottom, RGB_REJECT_ORANGE);
        // At width 130 with low = 50, lowColumns is 25: columns 1 to 25 are hatched and column 26
        // is the solid boundary.
        for (int64_t x = 1; x <= lowColumns; ++x)
            hatchGradientColumn(image, x);
    }
    if (high <= 254) {
        column(image, highColumns + 1, 7, bottom, RGB_REJECT_ORANGE);
        column(image, last, 7, bottom, RGB_REJECT_ORANGE);
        // At width 130 with high = 200, highColumns is 100: column 101 is the solid boundary and
        // columns 102 to 128 are hatched.
        for (int64_t x = highColumns + 2; x <= last; ++x)
            hatchGradientColumn(image, x);
    }
}

}  // namespace lmsx
