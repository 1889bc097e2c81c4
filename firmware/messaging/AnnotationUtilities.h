#pragma once
// The byte encoding of tool annotations, the graphic evidence of a tool run
// that the PC program draws over the image. Unlike the rest of the message
// framework, integers go least significant byte first while floats keep the
// sensor processor's order, most significant byte first; the PC program reads
// exactly this mix.
//
// Encoders write at `index` and advance it; they do not check the buffer, so
// the caller compares the buffer with the annotation's whole length first.
// Checked decoders take the buffer's total length, test every count and its
// elements against what remains after `index` before reading, and return
// false, leaving `index` and their output untouched, when a test fails.
#include <cstdint>
#include <vector>

#include "vision/ImageProcessing/BlobAnalysis/Blob.h"
#include "vision/ImageProcessing/ColorMatch.h"
#include "vision/ImageProcessing/Histogram.h"
#include "vision/ImageProcessing/ROI/ROISegment.h"
#include "vision/Math/FloatCartesianPoint.h"

namespace lmsx {

constexpr uint32_t ANNOTATION_HISTOGRAM_BUCKET_COUNT = 256;
constexpr uint32_t ANNOTATION_HISTOGRAM_BUFFER_LENGTH = 1024;  // 256 buckets of 4 bytes
constexpr uint32_t ANNOTATION_STREAK_BUFFER_LENGTH = 6;
constexpr uint32_t ANNOTATION_PERIMETER_POINT_BUFFER_LENGTH = 4;

// Scalars. The decoders read without a length check: callers test first.
void encodeUnsignedLong(uint32_t value, uint8_t* buffer, uint32_t& index);
uint32_t decodeUnsignedLong(const uint8_t* buffer, uint32_t& index);
void encodeUnsignedShort(uint16_t value, uint8_t* buffer, uint32_t& index);
uint16_t decodeUnsignedShort(const uint8_t* buffer, uint32_t& index);
void encodeInt(int32_t value, uint8_t* buffer, uint32_t& index);
int32_t decodeInt(const uint8_t* buffer, uint32_t& index);
void encodeFloat(const float& value, uint8_t* buffer, uint32_t& index);
float decodeFloat(const uint8_t* buffer, uint32_t& index);

// A count, then per run its row, first and last column as 16-bit values (the
// low 16 bits; the boundary flag is not written): 4 + 6n bytes. Decoded runs
// get flag 0 and are appended.
uint32_t computeStreakVectorLength(const std::vector<Streak>& streaks);
void encodeStreakVector(const std::vector<Streak>& streaks, uint8_t* buffer, uint32_t& index);
bool decodeStreakVector(const uint8_t* buffer, uint32_t length, uint32_t& index, std::vector<Streak>& streaks);

// A count, then x and y of each point as 16-bit values: 4 + 4n bytes.
uint32_t computeImagePointVectorLength(const std::vector<ImagePoint>& points);
void encodeImagePointVector(const std::vector<ImagePoint>& points, uint8_t* buffer, uint32_t& index);
bool decodeImagePointVector(const uint8_t* buffer, uint32_t length, uint32_t& index,
                            std::vector<ImagePoint>& points);

// A count, then x and y of each point as floats: 4 + 8n bytes.
uint32_t computeFloatPointVectorLength(const std::vector<FloatCartesianPoint>& points);
void encodeFloatPointVector(const std::vector<FloatCartesianPoint>& points, uint8_t* buffer, uint32_t& index);
bool decodeFloatPointVector(const uint8_t* buffer, uint32_t length, uint32_t& index,
                            std::vector<FloatCartesianPoint>& points);

// A count, then each value: 4 + 4n bytes.
uint32_t computeIntVectorLength(const std::vector<int32_t>& values);
void encodeIntVector(const std::vector<int32_t>& values, uint8_t* buffer, uint32_t& index);
bool decodeIntVector(const uint8_t* buffer, uint32_t length, uint32_t& index, std::vector<int32_t>& values);

// The n buckets without a count (both sides know n): 4n bytes.
void encodeHistogram(const uint32_t* buckets, uint8_t* buffer, uint32_t& index, uint32_t n);
bool decodeHistogram(const uint8_t* buffer, uint32_t length, uint32_t& index, uint32_t* buckets, uint32_t n);

// The mean grey byte, a count, then per non-empty finest bin (in the order of
// ColorModel::getElementsInto) its red bin byte, green bin byte and count:
// 5 + 6n bytes. Decoding rebuilds the model from the elements and the mean
// (ColorModel::configure); a bad buffer leaves the model as it was.
uint32_t computeEncodedColorModelLength(const ColorModel& model);
void encodeColorModel(const ColorModel& model, uint8_t* buffer, uint32_t& index);
bool decodeColorModel(const uint8_t* buffer, uint32_t length, uint32_t& index, ColorModel& model);

// Appends one run (flag 0) per region segment, in order: how the annotations
// carry the pixels of a region.
void appendSegmentsAsStreaks(const std::vector<ROISegment>& segments, std::vector<Streak>& streaks);

// Display heights 0..100 of the first n buckets of the histogram (buckets it
// lacks count 0): three passes of a 3-bucket mean, then a linear share of 80
// and a logarithmic share of 20 of the largest smoothed count. Everything is 0
// when that count is not above 1. With lastBucket (and n >= 4) the last four
// entries show the last bucket's height, so that a saturated top grey level
// stands out. Single-precision arithmetic, truncating conversions.
void formatHistogram(const Histogram<uint32_t>& histogram, uint32_t* out, uint32_t n, bool lastBucket);

}  // namespace lmsx
