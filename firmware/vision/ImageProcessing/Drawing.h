#pragma once
// Pictures for the PC and for debugging, drawn into colour images: edge
// points and segments, 2-D histograms, colour patches, the hue/saturation
// wheel with its overlays, and the intensity bar and channel gradient with
// theirs. Nothing is reported: inputs outside the stated conditions leave
// the image black, unchanged or partly drawn. Pixels outside the image are
// skipped. Renderers that resize their target need an image that owns its
// pixels or already has the size; a borrowed image of another size is left
// as it is.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/ColorMatch.h"
#include "vision/ImageProcessing/EdgePoint.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"
#include "vision/Math/Histogram2D.h"

namespace lmsx {

// The channel a horizontal gradient shows.
enum ColorChannel : int32_t {
    COLOR_CHANNEL_GRAY = 0,
    COLOR_CHANNEL_RED = 1,
    COLOR_CHANNEL_GREEN = 2,
    COLOR_CHANNEL_BLUE = 3,
};

// The colour of reject zones on the bar and the gradient.
inline constexpr RGBPixel RGB_REJECT_ORANGE(255, 128, 0);

// Pixel (x, y), when inside the image: unless the named channel is 255, it
// grows by one and the two other channels become 0.
void incrementRed(Image<RGBPixel>& image, int32_t x, int32_t y);
void incrementGreen(Image<RGBPixel>& image, int32_t x, int32_t y);
void incrementBlue(Image<RGBPixel>& image, int32_t x, int32_t y);

// Each point's pixel in the colour of its gradient angle: a 252-colour
// circle starting (246, 252, 0) at -pi; +pi is the same direction as -pi
// and takes the same colour.
void plotEdgesOnImage(const std::vector<EdgePoint>& points, Image<RGBPixel>& image);
void plotEdgesOnImage(const std::vector<EdgePoint>& points, Image<RGBPixel>& image, RGBPixel colour);
// Segment i in colour i mod 24 of the colours whose channels are each 80,
// 160 or 240, greys left out, in ascending (red, green, blue) order.
void plotEdgeSegmentsOnImage(const std::vector<std::vector<SimpleEdgePoint>>& segments, Image<RGBPixel>& image);

// Resizes the image to cellSize times the histogram's width and height: one
// cellSize square per bin, grey 255 for an empty bin, else
// 240 - 240 * count / total (fuller is darker), with medium-grey grid lines
// on the last column and row of every cell and on column 0 and row 0 of the
// image. A cell size below 1 or a picture beyond the image limits draws
// nothing.
void renderHistogram2D(const Histogram2D& histogram, int32_t cellSize, Image<RGBPixel>& image);

// A white one-pixel frame around the image.
void renderBorder(Image<RGBPixel>& image);
// The whole image in one colour, then the frame. The HSI patch matches the
// colour's grey level to the intensity; the RGB patch keeps each channel's
// low 8 bits, as does the intensity patch its grey level.
void renderHSIColorPatch(Image<RGBPixel>& image, int hue, int saturation, int intensity);
void renderRGBColorPatch(Image<RGBPixel>& image, int red, int green, int blue);
void renderIntensityColorPatch(Image<RGBPixel>& image, int gray);

// The hue wheel lives in the top-left m x m square, m the smaller side:
// centre c = m / 2 in both coordinates, radius R = m / 2 - 2. A pixel lies
// in the disc when its squared distance d^2 from the centre is below R^2;
// its hue (degrees) grows clockwise on screen from the right-hand direction
// and its saturation is 100 d / R (percent), both truncated.
//
// Black everywhere, then every disc pixel in the colour of its hue and
// saturation at a value lifted from brightness (0..255; other values leave
// the image black). The hue and saturation of each pixel are kept for the
// last image size drawn and reused while the size stays: wheels must not
// be drawn from two tasks at once.
void renderHueWheel(Image<RGBPixel>& image, int brightness);
// Blends the pixels within 1.5 of the disc's edge towards grey 127, the
// more the nearer they are to the edge.
void overlayBorderOnHueWheel(Image<RGBPixel>& image);
// Outlines the wheel region whose colours (at the given intensity, grey
// level matched) match the model: where 255 x the match strength, truncated,
// exceeds 255 x threshold - 1, truncated and kept to 0..255 (a NaN threshold
// outlines nothing). Black on a bright wheel (intensity 127 or more), white
// on a dark one; dimmed, (96, 96, 96) and (160, 160, 160).
void overlayColorModelOnHueWheel(Image<RGBPixel>& image, const ColorModel& model, float threshold, int intensity,
                                 bool dimmed);
// A white cross with black edging, arms 9 pixels long leaving the 7 centre
// pixels free, at the wheel position of the colour; nothing for a hue
// outside 0..359 or a saturation outside 0..100.
void overlayAverageColorOnHueWheel(Image<RGBPixel>& image, int hue, int saturation);
// Outlines the wheel region inside the limits: hues clockwise from hueLow to
// hueHigh (when both are 0 or more) and saturations saturationLow..
// saturationHigh (when both are 0 or more); a pair with a negative member does not restrict.
// Active: black on a bright wheel (intensity 127 or more), white on a dark
// one; inactive: dark grey, light grey.
void overlayLimitsOnHueWheel(Image<RGBPixel>& image, int hueLow, int hueHigh, int saturationLow,
                             int saturationHigh, int intensity, bool active);
// Outlines the wheel region at or below the saturation limit, coloured as
// the limits are.
void overlayDesaturatedLimitsOnHueWheel(Image<RGBPixel>& image, int saturationLimit, int intensity, bool active);
// Whether angle lies in the clockwise range from..to, in whole degrees; each
// angle is brought into 0..360 by one turn at most, and to < from is a range
// that wraps past 0.
bool angleIsBetweenCW(int angle, int from, int to);

// The intensity bar: black, then (when the image is at least 15 wide and 5
// high) a bar in columns 6..width - 7 with a medium-grey frame and a grey
// ramp inside, white at the top. Grey level v sits on row
// height - 2 - v (height - 2) / 256 (truncated).
void renderVerticalIntensityBar(Image<RGBPixel>& image);
// A white row across the whole image at the level (0..255).
void overlayAverageOnIntensityBar(Image<RGBPixel>& image, int level);
// White rows at both levels (0..255), with brackets on the outer columns
// reaching 4 rows up from the low level and 4 rows down from the high one.
void overlayLimitsOnIntensityBar(Image<RGBPixel>& image, int low, int high);
// Orange lines at the reject levels and hatching of the zones beyond them:
// above the high level when it is below 255, below the low level when it is
// above 0. Nothing for the levels (0, 255) or a level outside 0..255.
void overlayRejectLevelsOnIntensityBar(Image<RGBPixel>& image, int low, int high);

// The channel gradient: black, then (when the image is at least 5 wide and
// 15 high) a ramp of the channel from 0 on the left, in rows 7..height - 8
// and columns 1..width - 2, with medium-grey lines above, below and at the
// ends. A channel other than 0..3 shows medium grey. Level v sits in column
// 1 + v (width - 2) / 256 (truncated).
void renderHorizontalGradient(Image<RGBPixel>& image, ColorChannel channel);
// The overlays of the gradient, as those of the bar turned on their side;
// the channel is not read. Limits need low <= high.
void overlayAverageOnHorizontalGradient(Image<RGBPixel>& image, ColorChannel channel, int level);
void overlayLimitsOnHorizontalGradient(Image<RGBPixel>& image, ColorChannel channel, int low, int high);
// As for the bar: the image must be at least 15 wide and 5 high.
void overlayRejectLevelsOnHorizontalGradient(Image<RGBPixel>& image, ColorChannel channel, int low, int high);

}  // namespace lmsx
