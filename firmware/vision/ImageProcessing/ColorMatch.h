#pragma once
// The colour model: a brightness-independent description of a set of
// colours as a pyramid of four 2-D histograms over the red and green
// chromaticity of pixels (8x8 up to 64x64 non-uniform bins, finest around
// grey), plus a grey-level range and a flag for black. Models are learnt from
// a region, rebuilt from their bins or built from colour probes, and compared
// with each other or with single pixels.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/ColorAnalysis.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"
#include "vision/ImageProcessing/ROI/AreaROI.h"
#include "vision/Math/Histogram2D.h"

namespace lmsx {

// Bin i covers the chromaticities gblColorHistogramLimits64[i] up to, not
// including, gblColorHistogramLimits64[i + 1].
extern const int32_t gblColorHistogramLimits64[65];
// The bin of every chromaticity 0..255, built by initializeBins.
extern uint8_t gblBins64[256];
extern int32_t gblBinsInitialized;

// Fills gblBins64 from the limits and sets gblBinsInitialized.
void initializeBins();
// The red and green chromaticity bins (0..63) of a pixel; builds the bin
// table on first use (once, also under concurrent first uses).
void rgbToAdjustedRG(const RGBPixel& p, unsigned& redBin, unsigned& greenBin);

// Black: a grey level at or below the limit of the colour's saturation.
int computeBlackIntensityLimit(int saturation);
int computeBlackSaturationLimit(int intensity);
bool isBlack(const HSIPixel& p);
bool isBlack(const RGBPixel& p);

// One non-empty finest-level bin.
struct ColorModelElement {
    uint8_t redBin = 0;
    uint8_t greenBin = 0;
    uint32_t count = 0;
};

// A colour probe of the blob tool: its region, its hue/saturation/intensity
// tolerances and the average colour measured in the region.
struct ColorProbe {
    AreaROI* roi = nullptr;
    HSIPixel tolerance{};
    int32_t valid = 0;
    HSIPixel averageColor{};
};

// Status bits of learning from a region.
enum ColorModelStatus : int32_t {
    COLOR_MODEL_OK = 0,
    COLOR_MODEL_SATURATED = 2,     // more than a quarter of the pixels has a channel above 244
    COLOR_MODEL_SPREAD = 4,        // the colours do not gather around one coarse bin
    COLOR_MODEL_EMPTY_REGION = 16, // the region has no area
};

class ColorModel {
public:
    static const float HISTOGRAM_NEIGHBOR_WEIGHT;             // 1.0
    static const float HISTOGRAM_NEIGHBOR_WEIGHT_AT_64_BY_64; // 0.6
    static constexpr int LEVEL_COUNT = 4;

    // Four cleared levels; mean 0, grey range 0..255, black not included.
    ColorModel();
    // Copies every field: the bins, the mean, the grey range and the black flag.
    ColorModel(const ColorModel& other) = default;
    ColorModel& operator=(const ColorModel& other) = default;

    // Learns the model from the region's pixels inside the image (a grey
    // band other than lowGray..highGray = 0..255 skips pixels outside it);
    // the grey range is the 1 % points of the region's grey histogram.
    // Returns the sum of the ColorModelStatus bits that apply; the model is
    // learnt in every case.
    int32_t configure(const Image<RGBPixel>& image, const Image<unsigned char>& grayImage, const AreaROI& roi,
                      int lowGray, int highGray);
    // Rebuilds the bins from elements (elements naming a bin beyond 63 are
    // skipped); the grey range is kept. Returns 0.
    int32_t configure(const std::vector<ColorModelElement>& elements, const unsigned char& meanGray);
    // Sets every finest bin whose centre colour the first accepting probe
    // takes by hue and saturation; black probes set includesBlack. The grey
    // range spans the non-black probes' intensities and tolerances. Returns 0.
    int32_t configure(const std::vector<ColorProbe>& probes);
    // Rebuilds levels 2..0 from level 3 (the coarser levels must be clear).
    void decimateHistograms();
    // 0..1: 1/16, 1/8, 1/4 and 1/2 for a hit at levels 3 to 0, 0.6 of that
    // for a hit in the left, upper-left or upper neighbour, scaled by 16/15.
    float computeMatchStrength(const RGBPixel& p) const;
    // Appends the non-empty finest bins, green bin outermost, then red, both ascending.
    void getElementsInto(std::vector<ColorModelElement>& elements) const;

    uint8_t meanIntensity = 0;
    uint8_t lowIntensity = 0;
    uint8_t highIntensity = 255;
    int32_t includesBlack = 0;
    // Levels 0..3: 8x8, 16x16, 32x32, 64x64; x the red bin, y the green bin.
    Histogram2D histograms[LEVEL_COUNT];

private:
    void clearLevels();
};

// The similarity of the candidate's levels to the reference's, weighted
// 1/2, 1/4, 1/8, 1/16 from the coarsest level and scaled by 16/15; a level
// that cannot be compared (an empty reference level) adds 0. Returns 0.
int computeColorMatch(const ColorModel& reference, const ColorModel& candidate, float& match);

// Resizes the output to the colour image (an owned one) and writes, for each
// region pixel inside the image, 255 when the pixel is black and the model
// includes black, or when its grey level lies in the model's range and its
// finest bin is set; otherwise 0. smoothing averages each pixel with its
// eight neighbours (1 2 1 binomial weights) where all lie inside the image.
// Pixels outside the region keep their values. Returns 0, or 1 (nothing
// written) when the images differ in size or a borrowed output cannot take it.
int applyColorModelThreshold(const Image<RGBPixel>& image, const Image<unsigned char>& grayImage, const AreaROI& roi,
                             const ColorModel& model, bool smoothing, Image<unsigned char>& output);

}  // namespace lmsx
