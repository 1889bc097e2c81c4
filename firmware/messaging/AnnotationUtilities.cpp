/*
 * Converts the parts of a tool annotation to bytes and back, and scales histograms to display
 * heights. The counted lists share one pair of templates, which handle the count and the loop
 * while a lambda or a scalar function handles one element. The scalar functions advance the shared
 * index by exactly what they write or read, so calls made in sequence lay fields end to end.
 * Writers rely on a buffer already known to be large enough, whereas the list, histogram and color
 * model decoders test the remaining bytes through remains before they read.
 */
#include "messaging/AnnotationUtilities.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "messaging/ByteOrder.h"
#include "vision/Utility/LittleEndian.h"

namespace lmsx {

namespace {

constexpr uint32_t kCountLength = 4;
constexpr uint32_t kFloatPointLength = 8;
constexpr uint32_t kIntLength = 4;
// One mean byte plus the 4-byte count; each element is then two bin bytes and a 4-byte count.
constexpr uint32_t kColorModelHeaderLength = 5;
constexpr uint32_t kColorModelElementLength = 6;

// Whether `bytes` more bytes lie within the buffer after `index`; an index
// already past the end leaves nothing.
bool remains(uint32_t length, uint32_t index, uint64_t bytes)
{
    // The index test must come first, because the unsigned subtraction would wrap: with length 10
    // and index 12 it would yield a huge remainder instead of none.
    return index <= length && bytes <= uint64_t{length} - index;
}

// The checked reading of a counted list: the count, then n elements of
// elementLength bytes, all tested before the first is read. The elements are
// appended to `out` by readOne; index advances only on success.
template <class T, class ReadOne>
bool decodeCounted(const uint8_t* buffer, uint32_t length, uint32_t& index, uint32_t elementLength,
                   std::vector<T>& out, ReadOne readOne)
{
    if (!remains(length, index, kCountLength))
        return false;
    uint32_t at = index;
    // With 16 bytes from index 0 and 6-byte elements, a count of 2 needs 4 + 12 and passes, while
    // 3 needs 22 and fails. A count of 0x40000000 with 4-byte elements would give 0 as a 32-bit
    // product and pass.
    const uint32_t n = decodeUnsignedLong(buffer, at);
    // 64-bit product: a forged count must not wrap into a small length.
    if (!remains(length, at, uint64_t{n} * elementLength))
        return false;
    // Reserving only after the test bounds the allocation by the bytes really present, not by
    // whatever count was received.
    out.reserve(out.size() + n);
    // Only the total was tested, so readOne must consume exactly elementLength bytes per call;
    // reading more would run past the tested range.
    for (uint32_t i = 0; i < n; ++i)
        out.push_back(readOne(buffer, at));
    index = at;
    return true;
}

// A counted list: the count, then each element as writeOne writes it.
template <class T, class WriteOne>
void encodeCounted(const std::vector<T>& values, uint8_t* buffer, uint32_t& index, WriteOne writeOne)
{
    encodeUnsignedLong(static_cast<uint32_t>(values.size()), buffer, index);
    for (const T& value : values)
        writeOne(value, buffer, index);
}

// The element length must match what the list's writeOne emits, since callers size their buffers
// from this sum. Three streaks give 4 + 3 * 6 = 22.
uint32_t countedLength(size_t n, uint32_t elementLength)
{
    return kCountLength + static_cast<uint32_t>(n) * elementLength;
}

// A float-to-unsigned step of the display arithmetic: truncation toward
// zero, kept within 0..UINT32_MAX (sums of three full 32-bit counts exceed it).
uint32_t truncateToUnsigned(float value)
{
    // The negated comparison also catches NaN, which fails every ordered comparison and has no
    // defined conversion to an integer.
    if (!(value > 0.0f))
        return 0;
    // The limit is 2^32, which a float holds exactly; UINT32_MAX itself would round up to it. From
    // there on the cast would be undefined, so the value is capped.
    if (value >= 4294967296.0f)
        return UINT32_MAX;
    return static_cast<uint32_t>(value);
}

}  // namespace

void encodeUnsignedLong(uint32_t value, uint8_t* buffer, uint32_t& index)
{
    storeLE32(buffer + index, value);
    index += 4;
}

uint32_t decodeUnsignedLong(const uint8_t* buffer, uint32_t& index)
{
    const uint32_t value = loadLE32(buffer + index);
    index += 4;
    return value;
}

void encodeUnsignedShort(uint16_t value, uint8_t* buffer, uint32_t& index)
{
    storeLE16(buffer + index, value);
    index += 2;
}

uint16_t decodeUnsignedShort(const uint8_t* buffer, uint32_t& index)
{
    const uint16_t value = loadLE16(buffer + index);
    index += 2;
    return value;
}

void encodeInt(int32_t value, uint8_t* buffer, uint32_t& index)
{
    // The cast keeps the bit pattern, so -1 travels as four 0xFF bytes and decodeInt turns it back
    // into -1.
    encodeUnsignedLong(static_cast<uint32_t>(value), buffer, index);
}

int32_t decodeInt(const uint8_t* buffer, uint32_t& index)
{
    return static_cast<int32_t>(decodeUnsignedLong(buffer, index));
}

void encodeFloat(const float& value, uint8_t* buffer, uint32_t& index)
{
    // The bits are stored unchanged, with the highest byte first: 1.0f is 0x3F800000 and becomes
    // 3F 80 00 00, whereas the integer 1 becomes 01 00 00 00.
    storeBE32(buffer + index, std::bit_cast<uint32_t>(value));
    index += 4;
}

float decodeFloat(const uint8_t* buffer, uint32_t& index)
{
    const float value = std::bit_cast<float>(loadBE32(buffer + index));
    index += 4;
    return value;
}

uint32_t computeStreakVectorLength(const std::vector<Streak>& streaks)
{
    return countedLength(streaks.size(), ANNOTATION_STREAK_BUFFER_LENGTH);
}

void encodeStreakVector(const std::vector<Streak>& streaks, uint8_t* buffer, uint32_t& index)
{
    // Three 16-bit fields make up the 6 bytes that computeStreakVectorLength counts per run; a new
    // field must change that constant and the decoder's reads as well. A value of 70000 would be
    // written as 4464.
    encodeCounted(streaks, buffer, index, [](const Streak& s, uint8_t* b, uint32_t& at) {
        encodeUnsignedShort(static_cast<uint16_t>(s.row), b, at);
        encodeUnsignedShort(static_cast<uint16_t>(s.first), b, at);
        encodeUnsignedShort(static_cast<uint16_t>(s.last), b, at);
    });
}

bool decodeStreakVector(const uint8_t* buffer, uint32_t length, uint32_t& index, std::vector<Streak>& streaks)
{
    return decodeCounted(buffer, length, index, ANNOTATION_STREAK_BUFFER_LENGTH, streaks,
                         [](const uint8_t* b, uint32_t& at) {
                             Streak s;
                             s.row = decodeUnsignedShort(b, at);
                             s.first = decodeUnsignedShort(b, at);
                             s.last = decodeUnsignedShort(b, at);
                             return s;
                         });
}

uint32_t computeImagePointVectorLength(const std::vector<ImagePoint>& points)
{
    return countedLength(points.size(), ANNOTATION_PERIMETER_POINT_BUFFER_LENGTH);
}

void encodeImagePointVector(const std::vector<ImagePoint>& points, uint8_t* buffer, uint32_t& index)
{
    encodeCounted(points, buffer, index, [](const ImagePoint& p, uint8_t* b, uint32_t& at) {
        encodeUnsignedShort(static_cast<uint16_t>(p.x), b, at);
        encodeUnsignedShort(static_cast<uint16_t>(p.y), b, at);
    });
}

bool decodeImagePointVector(const uint8_t* buffer, uint32_t length, uint32_t& index,
                            std::vector<ImagePoint>& points)
{
    return decodeCounted(buffer, length, index, ANNOTATION_PERIMETER_POINT_BUFFER_LENGTH, points,
                         [](const uint8_t* b, uint32_t& at) {
                             ImagePoint p;
                             p.x = decodeUnsignedShort(b, at);
                             p.y = decodeUnsignedShort(b, at);
                             return p;
                         });
}

uint32_t computeFloatPointVectorLength(const std::vector<FloatCartesianPoint>& points)
{
    return countedLength(points.size(), kFloatPointLength);
}

void encodeFloatPointVector(const std::vector<FloatCartesianPoint>& points, uint8_t* buffer, uint32_t& index)
{
    encodeCounted(points, buffer, index, [](const FloatCartesianPoint& p, uint8_t* b, uint32_t& at) {
        encodeFloat(p.x, b, at);
        encodeFloat(p.y, b, at);
    });
}

bool decodeFloatPointVector(const uint8_t* buffer, uint32_t length, uint32_t& index,
                            std::vector<FloatCartesianPoint>& points)
{
    // Two separate statements fix the order of the reads. As arguments of one constructor call
    // they could be evaluated in either order and swap x and y.
    return decodeCounted(buffer, length, index, kFloatPointLength, points, [](const uint8_t* b, uint32_t& at) {
        const float x = decodeFloat(b, at);
        const float y = decodeFloat(b, at);
        return FloatCartesianPoint(x, y);
    });
}

uint32_t computeIntVectorLength(const std::vector<int32_t>& values)
{
    return countedLength(values.size(), kIntLength);
}

void encodeIntVector(const std::vector<int32_t>& values, uint8_t* buffer, uint32_t& index)
{
    encodeCounted(values, buffer, index, encodeInt);
}

bool decodeIntVector(const uint8_t* buffer, uint32_t length, uint32_t& index, std::vector<int32_t>& values)
{
    return decodeCounted(buffer, length, index, kIntLength, values, decodeInt);
}

void encodeHistogram(const uint32_t* buckets, uint8_t* buffer, uint32_t& index, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        encodeUnsignedLong(buckets[i], buffer, index);
}

bool decodeHistogram(const uint8_t* buffer, uint32_t length, uint32_t& index, uint32_t* buckets, uint32_t n)
{
    // All n buckets are tested at once, so the loop can advance the caller's index directly: it
    // either moves by 4n or not at all.
    if (!remains(length, index, uint64_t{n} * 4))
        return false;
    for (uint32_t i = 0; i < n; ++i)
        buckets[i] = decodeUnsignedLong(buffer, index);
    return true;
}

uint32_t computeEncodedColorModelLength(const ColorModel& model)
{
    // The size depends on how many elements the model yields now, so the model must not change
    // between this call and encodeColorModel, which collects them again.
    std::vector<ColorModelElement> elements;
    model.getElementsInto(elements);
    return kColorModelHeaderLength + static_cast<uint32_t>(elements.size()) * kColorModelElementLength;
}

void encodeColorModel(const ColorModel& model, uint8_t* buffer, uint32_t& index)
{
    std::vector<ColorModelElement> elements;
    model.getElementsInto(elements);
    buffer[index++] = model.meanIntensity;
    encodeCounted(elements, buffer, index, [](const ColorModelElement& e, uint8_t* b, uint32_t& at) {
        b[at++] = e.redBin;
        b[at++] = e.greenBin;
        encodeUnsignedLong(e.count, b, at);
    });
}

bool decodeColorModel(const uint8_t* buffer, uint32_t length, uint32_t& index, ColorModel& model)
{
    // Covers the mean byte read next; decodeCounted then tests the list count and the elements
    // itself.
    if (!remains(length, index, kColorModelHeaderLength))
        return false;
    const uint8_t meanIntensity = buffer[index];
    // Works on a copy of the index and a temporary list, so neither the caller's index nor the
    // model is touched until the whole list has been read.
    uint32_t at = index + 1;
    std::vector<ColorModelElement> elements;
    if (!decodeCounted(buffer, length, at, kColorModelElementLength, elements, [](const uint8_t* b, uint32_t& i) {
            ColorModelElement e;
            e.redBin = b[i++];
            e.greenBin = b[i++];
            e.count = decodeUnsignedLong(b, i);
            return e;
        }))
        return false;
    // Bins beyond the 64 x 64 grid are dropped by configure.
    model.configure(elements, meanIntensity);
    index = at;
    return true;
}

void appendSegmentsAsStreaks(const std::vector<ROISegment>& segments, std::vector<Streak>& streaks)
{
    streaks.reserve(streaks.size() + segments.size());
    for (const ROISegment& segment : segments) {
        Streak s;
        s.row = segment.row;
        s.first = segment.fromColumn;
        s.last = segment.toColumn;
        streaks.push_back(s);
    }
}

void formatHistogram(const Histogram<uint32_t>& histogram, uint32_t* out, uint32_t n, bool lastBucket)
{
    if (n == 0)
        return;
    std::vector<uint32_t> counts(n, 0);
    std::copy_n(histogram.buckets, std::min(n, histogram.bucketCount), counts.begin());

    std::vector<uint32_t> smoothed(n);
    for (int pass = 0; pass < 3; ++pass) {
        // Each pass reads counts and writes smoothed, so a mean never mixes in values of its own
        // pass. The ends average just two buckets. For {0, 0, 90, 0, 0} the passes give {0, 30,
        // 30, 30, 0}, {15, 20, 30, 20, 15} and {17, 21, 23, 21, 17}.
        for (uint32_t i = 0; i < n; ++i) {
            float sum = 0.0f;
            float k = 0.0f;
            for (uint32_t j = i == 0 ? 0 : i - 1; j <= i + 1 && j < n; ++j) {
                sum += static_cast<float>(counts[j]);
                k += 1.0f;
            }
            smoothed[i] = truncateToUnsigned(sum / k);
        }
        counts.swap(smoothed);
    }
    std::copy(counts.begin(), counts.end(), out);

    float max = 0.0f;
    for (uint32_t i = 0; i < n; ++i)
        max = std::max(max, static_cast<float>(out[i]));
    // A largest count of 0 or 1 would make logMax minus infinity or 0 and spoil the divisions
    // below.
    if (!(max > 1.0f)) {
        std::fill_n(out, n, 0u);
        return;
    }
    const float logMax = std::log(max);
    for (uint32_t i = 0; i < n; ++i) {
        // Entry n - 1 is overwritten last, so out[j] still holds its smoothed count.
        const uint32_t j = lastBucket && n >= 4 && i >= n - 4 ? n - 1 : i;
        const float v = static_cast<float>(out[j]);
        // Counts up to 4 get no logarithmic share. With a maximum of 100, a count of 50 gives 40 +
        // 16.99, stored as 56, and a count of 3 gives 2.4, stored as 2.
        const float logV = v > 4.0f ? std::log(v) : 0.0f;
        out[i] = truncateToUnsigned(80.0f * v / max + 20.0f * logV / logMax);
    }
}

}  // namespace lmsx
