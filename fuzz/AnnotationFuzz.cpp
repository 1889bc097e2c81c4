// Tool annotations read back from bytes of outside origin. The input goes to
// every annotation's decode and to every checked list decoder. Whatever is
// accepted must encode again: byte for byte where the format keeps every
// value, and for the annotations that carry a colour model (which drops
// duplicate, empty and out-of-grid bins) to bytes that read back unchanged.
#include <algorithm>
#include <cstring>
#include <vector>

#include "FuzzHarness.h"
#include "messaging/AnnotationUtilities.h"
#include "messaging/AverageColorToolAnnotation.h"
#include "messaging/AverageGrayToolAnnotation.h"
#include "messaging/BeadToolAnnotation.h"
#include "messaging/BlobToolAnnotation.h"
#include "messaging/ColorMatchToolAnnotation.h"
#include "messaging/ProfileToolAnnotation.h"

using namespace lmsx;

namespace {

// The buffer is exactly as long as computeEncodedLength says, so a length that is too small shows
// up as a refused encode or as a write past the end.
template <class Annotation>
std::vector<uint8_t> encoded(const Annotation& annotation)
{
    std::vector<uint8_t> bytes(annotation.computeEncodedLength());
    fuzz::check(annotation.encode(bytes.data(), static_cast<uint32_t>(bytes.size())), "encode fits its own length");
    return bytes;
}

// Annotations whose every value survives a round trip.
template <class Annotation>
void checkExact(const uint8_t* data, uint32_t length)
{
    Annotation annotation;
    // Refusing the input is a valid outcome; only what decode accepts has to meet the checks
    // below.
    if (!annotation.decode(data, length))
        return;
    const std::vector<uint8_t> bytes = encoded(annotation);
    // Comes before the comparison, which reads bytes.size() bytes of the input. A smaller size is
    // fine: the input may go on after the annotation, and those bytes are not compared.
    fuzz::check(bytes.size() <= length, "no more is decoded than the input holds");
    fuzz::check(std::memcmp(bytes.data(), data, bytes.size()) == 0, "encodes to the bytes it was read from");
}

// Annotations with a colour model: the model is rebuilt from its bins.
template <class Annotation>
void checkStable(const uint8_t* data, uint32_t length)
{
    Annotation annotation;
    if (!annotation.decode(data, length))
        return;
    // This encoding is not compared with the input, because bins dropped while the model is
    // rebuilt can make it shorter or different.
    const std::vector<uint8_t> first = encoded(annotation);
    fuzz::check(first.size() <= length, "no more is decoded than the input holds");
    Annotation again;
    fuzz::check(again.decode(first.data(), static_cast<uint32_t>(first.size())), "its own encoding reads back");
    // The first pass may drop bins, but its result has none left to drop, so a second pass must
    // give the same bytes.
    fuzz::check(encoded(again) == first, "reading back changes nothing");
}

// Checks a list's decoder, length function and encoder against each other. T is named by the
// caller, and the three functions must belong to the same list type.
template <class T>
void checkList(const uint8_t* data, uint32_t length,
               bool (*decode)(const uint8_t*, uint32_t, uint32_t&, std::vector<T>&),
               uint32_t (*measure)(const std::vector<T>&), void (*encode)(const std::vector<T>&, uint8_t*, uint32_t&))
{
    std::vector<T> values;
    uint32_t index = 0;
    if (!decode(data, length, index, values))
        return;
    // The decoder's own count of bytes used must agree with the separately computed length. The
    // buffer below is sized by it, and encode is given no capacity that could stop it at the end.
    fuzz::check(index <= length && index == measure(values), "the index ends after the list");
    std::vector<uint8_t> bytes(index);
    uint32_t written = 0;
    encode(values, bytes.data(), written);
    // Bytes are compared instead of values, which also works for float lists: a NaN is not equal
    // to itself, yet its bytes must come back unchanged.
    fuzz::check(written == index && std::memcmp(bytes.data(), data, index) == 0, "list encodes to its bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Clamped because a plain cast would wrap: a size of 4294967296 would become 0. The length
    // passed on is never more than the real size.
    const auto length = static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX));
    // No byte of the input selects a format. The same bytes go to each decoder from offset 0, so a
    // seed written for one annotation is also tried on the others.
    checkExact<AverageGrayToolAnnotation>(data, length);
    checkExact<BeadToolAnnotation>(data, length);
    checkExact<BlobToolAnnotation>(data, length);
    checkExact<ProfileToolAnnotation>(data, length);
    checkStable<AverageColorToolAnnotation>(data, length);
    checkStable<ColorMatchToolAnnotation>(data, length);
    checkList<Streak>(data, length, decodeStreakVector, computeStreakVectorLength, encodeStreakVector);
    checkList<ImagePoint>(data, length, decodeImagePointVector, computeImagePointVectorLength,
                          encodeImagePointVector);
    checkList<FloatCartesianPoint>(data, length, decodeFloatPointVector, computeFloatPointVectorLength,
                                   encodeFloatPointVector);
    checkList<int32_t>(data, length, decodeIntVector, computeIntVectorLength, encodeIntVector);
    return 0;
}

namespace {

ColorModel sampleModel()
{
    ColorModel model;
    model.configure(std::vector<ColorModelElement>{{3, 4, 100}, {40, 20, 7}, {63, 63, 1}}, 128);
    return model;
}

// Built from a pair of iterators, so zero bytes in the encoding stay in the seed.
template <class Annotation>
std::string seedOf(const Annotation& annotation)
{
    const std::vector<uint8_t> bytes = encoded(annotation);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

// The seeds are made by the same encoders that are under test, so they follow a change of format
// without being edited. They give the fuzzer accepted input to mutate, which random bytes would
// seldom reach.
void fuzz::writeSeeds(SeedFolder& seeds)
{
    // Shared by the grey and the colour seed; the colour one adds the sample model.
    ColorStatistics statistics;
    statistics.red.histogram.buckets[20] = 500;
    statistics.hue.histogram.buckets[359] = 40;
    statistics.intensity.histogram.buckets[255] = 900;
    seeds.add("grey", seedOf(AverageGrayToolAnnotation(statistics)));
    seeds.add("colour", seedOf(AverageColorToolAnnotation(statistics, sampleModel())));
    seeds.add("colour-match", seedOf(ColorMatchToolAnnotation(sampleModel())));

    // None of the four streak lists is left empty, so mutations of this seed can reach the
    // elements of each list and not just its length.
    BeadToolAnnotation bead;
    bead.heights[100] = 100;
    bead.regionStreaks = {Streak{10, 5, 30}, Streak{11, 5, 30}};
    bead.thresholdStreaks = {Streak{10, 12, 14}};
    bead.goodStreaks = {Streak{10, 5, 11}};
    bead.wideStreaks = {Streak{11, 20, 30}};
    seeds.add("bead", seedOf(bead));

    BlobToolAnnotation blobs;
    blobs.heights[0] = 80;
    blobs.regionStreaks = {Streak{0, 0, 9}, Streak{1, 0, 9}};
    blobs.thresholdStreaks = {Streak{1, 2, 3}};
    BlobAnnotation blob;
    blob.streaks = {Streak{1, 2, 3}};
    blob.perimeter = {{2, 1}, {3, 1}};
    // A filled blob is followed by one with nothing set, so the seed covers both an element with
    // content and a default one.
    blobs.blobs = {blob, BlobAnnotation()};
    seeds.add("blob", seedOf(blobs));

    // These values are exact in binary floating point, so the seed holds them without rounding.
    seeds.add("profile", seedOf(ProfileToolAnnotation({{1.0f, 2.0f}, {-0.5f, 479.75f}}, {{3.25f, 4.0f}})));
}
