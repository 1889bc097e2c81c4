// The annotation encodings checked against an independent peer: a python3
// `struct` script writes every case from the format's description, and our
// encoders must write the same bytes and read the script's bytes back.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "AnnotationTestSupport.h"
#include "messaging/AnnotationUtilities.h"
#include "messaging/AverageColorToolAnnotation.h"
#include "messaging/AverageGrayToolAnnotation.h"
#include "messaging/BeadToolAnnotation.h"
#include "messaging/BlobToolAnnotation.h"
#include "messaging/ColorMatchToolAnnotation.h"
#include "messaging/ProfileToolAnnotation.h"
#include "vision/ImageProcessing/ROI/RectangularROI.h"

namespace lmsx::annotation_golden_test {

using namespace annotation_test;

// Debian's interpreter, named directly so that no wrapper on the PATH stands
// between the test and the peer.
constexpr const char* kPython = "/usr/bin/python3";
// LMSX_SOURCE_DIR has to be a string literal, because the path is formed by joining adjacent
// literals at compile time.
constexpr const char* kScript = LMSX_SOURCE_DIR "/firmware/messaging/tests/golden_annotations.py";

// Case name -> bytes, as the script prints them; empty when it fails.
std::map<std::string, Bytes> peerCases()
{
    std::map<std::string, Bytes> cases;
    // popen runs the command through a shell; the quotes keep a source path with blanks in one
    // piece.
    const std::string command = std::string(kPython) + " '" + kScript + "'";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return cases;
    std::string output;
    char chunk[4096];
    size_t got;
    // The output is read to its end before pclose, so the script can finish writing and its exit
    // status reflects its own work.
    while ((got = std::fread(chunk, 1, sizeof chunk, pipe)) > 0)
        output.append(chunk, got);
    // A non-zero exit drops whatever was printed, so a script that stopped halfway cannot pass for
    // a complete set of cases.
    if (pclose(pipe) != 0)
        return {};
    std::istringstream lines(output);
    std::string name;
    std::string hex;
    // Names and hex texts are paired by white space alone. A case printed without any hex digits
    // would shift the pairs after it.
    while (lines >> name >> hex) {
        Bytes bytes;
        // Two digits make a byte: "0aff" becomes 10 and 255. The bound i + 1 keeps substr on whole
        // pairs, so a lone last digit is left out.
        for (size_t i = 0; i + 1 < hex.size(); i += 2)
            bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
        cases[name] = bytes;
    }
    return cases;
}

// The histogram contents of the script's cases.
const BucketCounts kGreySpike = {{10, 900}};
const BucketCounts kGreySaturated = {{100, 300}, {254, 40}, {255, 5000}};
// LengthsFollowTheContents counts these rows at 6 bytes apiece, 18 in total. Both the average
// colour and the colour match cases use them, so a change here affects several peer cases.
const std::vector<ColorModelElement> kModelBins = {{63, 2, 7}, {0, 40, 0xFFFFFFFF}, {5, 2, 1000}};

AverageGrayToolAnnotation greyFrom(BucketCounts counts)
{
    // Just the intensity histogram is filled; the other channels keep their defaults.
    ColorStatistics statistics;
    setBuckets(statistics.intensity.histogram, counts);
    return AverageGrayToolAnnotation(statistics);
}

AverageColorToolAnnotation colourWithModel()
{
    // Every channel gets different contents, so an encoder that swapped two of them would no
    // longer match the peer.
    ColorStatistics statistics;
    setBuckets(statistics.red.histogram, {{10, 900}});
    setBuckets(statistics.green.histogram, {{200, 9}});
    setBuckets(statistics.blue.histogram, {{255, 1000}});
    setBuckets(statistics.hue.histogram, {{0, 50}, {359, 60}});
    setBuckets(statistics.saturation.histogram, {{100, 77}});
    setBuckets(statistics.intensity.histogram, {{0, 1234}, {128, 4}});
    return AverageColorToolAnnotation(statistics, modelWithBins(117, kModelBins));
}

BeadToolAnnotation beadWithLists()
{
    Histogram<uint32_t> histogram(256);
    setBuckets(histogram, {{50, 640}, {51, 12}});
    // The constructor asks for a path, but the streak lists are assigned by hand below, so the
    // expected bytes can be written down without tracing it.
    const ConnectedLineROI unusedPath({{0, 0}, {10, 0}}, 3, 1, false, false);
    BeadToolAnnotation bead(histogram, unusedPath);
    bead.regionStreaks = {Streak{11, 5, 34, 1}, Streak{12, 5, 34}};
    // 70000 and 65545 are above 65535, so this row pins what is written for numbers that do not
    // fit in 16 bits.
    bead.rejectStreaks = {Streak{70000, 3, 65536 + 9}};
    bead.goodStreaks = {Streak{12, 10, 13}, Streak{13, 10, 13}, Streak{12, 20, 22}};
    bead.narrowStreaks = {Streak{1, 2, 3}};
    bead.wideStreaks = {Streak{640, 0, 1279}};
    return bead;
}

BlobToolAnnotation blobWithLists()
{
    Histogram<uint32_t> histogram(256);
    setBuckets(histogram, {{3, 17}});
    const RectangularROI region(FloatCartesianPoint(0, 0), FloatCartesianPoint(6, 1));
    BlobToolAnnotation annotation(histogram, region);
    annotation.aboveBandStreaks = {Streak{3, 5, 5}};
    annotation.thresholdStreaks = {Streak{1, 1, 2}, Streak{2, 1, 2}};
    Blob square(Streak{1, 1, 2}, 0);
    square.streaks = {Streak{1, 1, 2}, Streak{2, 1, 2}};
    square.perimeterPoints = {{1, 1}, {2, 1}, {1, 2}, {2, 2}};
    // The three blobs cover three ways to get one: converted from a Blob, left empty, and filled
    // field by field. The empty one sits in the middle, so a decoder that misjudges its size also
    // misreads the blob after it.
    annotation.blobs.emplace_back(square);
    annotation.blobs.emplace_back();
    BlobAnnotation dot;
    dot.streaks = {Streak{3, 5, 5}};
    dot.perimeter = {{5, 3}};
    annotation.blobs.push_back(dot);
    return annotation;
}

// One case: our bytes, and our bytes after reading the peer's bytes back
// (empty when reading fails).
struct GoldenCase {
    const char* name;
    // Held as a function so that the annotation is built when the case runs, not when the list is
    // put together.
    std::function<Bytes()> ours;
    std::function<Bytes(const Bytes&)> readBack;
};

// Callers name Annotation explicitly, since it cannot be deduced from a lambda passed as a
// std::function. Reading back ends in a second encoding, so bytes are compared with bytes and the
// annotation types need no equality operator.
template <class Annotation>
GoldenCase annotationCase(const char* name, std::function<Annotation()> make)
{
    return {name, [make] { return encodedBytes(make()); },
            [](const Bytes& peer) {
                Annotation decoded;
                if (!decoded.decode(peer.data(), static_cast<uint32_t>(peer.size())))
                    return Bytes();
                return encodedBytes(decoded);
            }};
}

// A free encoder and its checked decoder over one vector type.
template <class T>
GoldenCase vectorCase(const char* name, std::vector<T> values, uint32_t (*length)(const std::vector<T>&),
                      void (*encode)(const std::vector<T>&, uint8_t*, uint32_t&),
                      bool (*decode)(const uint8_t*, uint32_t, uint32_t&, std::vector<T>&))
{
    // The function pointers are captured by value because the returned case outlives this call.
    auto write = [length, encode](const std::vector<T>& v) {
        Bytes bytes(length(v));
        uint32_t index = 0;
        encode(v, bytes.data(), index);
        // The encoder must advance index by exactly the length announced for the vector. EXPECT is
        // used because a fatal ASSERT cannot stand in a function that returns a value.
        EXPECT_EQ(index, bytes.size());
        return bytes;
    };
    return {name, [values, write] { return write(values); },
            [write, decode](const Bytes& peer) {
                std::vector<T> decoded;
                uint32_t index = 0;
                // Stopping before the end of the peer's bytes counts as a failed read, just like a
                // refusal by the decoder.
                if (!decode(peer.data(), static_cast<uint32_t>(peer.size()), index, decoded) || index != peer.size())
                    return Bytes();
                return write(decoded);
            }};
}

// The names are the keys into the script's output, so a case must exist under the same name on
// both sides. A name missing from the script is reported by peerBytes; one that exists just in the
// script is not compared.
std::vector<GoldenCase> goldenCases()
{
    return {
        vectorCase<Streak>("vector-streaks", {Streak{5, 3, 7, 1}, Streak{65535, 0, 65535}},
                           computeStreakVectorLength, encodeStreakVector, decodeStreakVector),
        vectorCase<ImagePoint>("vector-image-points", {{1279, 1023}, {0, 7}}, computeImagePointVectorLength,
                               encodeImagePointVector, decodeImagePointVector),
        vectorCase<FloatCartesianPoint>("vector-float-points", {{0.5f, -1.25f}, {1e-3f, 3.4e38f}},
                                        computeFloatPointVectorLength, encodeFloatPointVector,
                                        decodeFloatPointVector),
        vectorCase<int32_t>("vector-ints", {-1, 0, INT32_MAX, INT32_MIN}, computeIntVectorLength, encodeIntVector,
                            decodeIntVector),
        vectorCase<int32_t>("vector-empty", {}, computeIntVectorLength, encodeIntVector, decodeIntVector),
        annotationCase<AverageGrayToolAnnotation>("grey-default", [] { return AverageGrayToolAnnotation(); }),
        annotationCase<AverageGrayToolAnnotation>("grey-spike", [] { return greyFrom(kGreySpike); }),
        annotationCase<AverageGrayToolAnnotation>("grey-saturated", [] { return greyFrom(kGreySaturated); }),
        annotationCase<AverageColorToolAnnotation>("colour-default", [] { return AverageColorToolAnnotation(); }),
        annotationCase<AverageColorToolAnnotation>("colour-model", colourWithModel),
        annotationCase<BeadToolAnnotation>("bead-default", [] { return BeadToolAnnotation(); }),
        annotationCase<BeadToolAnnotation>("bead-lists", beadWithLists),
        annotationCase<BlobToolAnnotation>("blob-default", [] { return BlobToolAnnotation(); }),
        annotationCase<BlobToolAnnotation>("blob-lists", blobWithLists),
        annotationCase<ColorMatchToolAnnotation>("colour-match-empty",
                                                 [] { return ColorMatchToolAnnotation(modelWithBins(200, {})); }),
        annotationCase<ColorMatchToolAnnotation>(
            "colour-match-model", [] { return ColorMatchToolAnnotation(modelWithBins(117, kModelBins)); }),
        annotationCase<ProfileToolAnnotation>("profile-empty", [] { return ProfileToolAnnotation(); }),
        annotationCase<ProfileToolAnnotation>("profile-one-point",
                                              [] { return ProfileToolAnnotation({{1.0f, 2.0f}}, {}); }),
        annotationCase<ProfileToolAnnotation>("profile-lists", [] {
            // 10.5, -3.25, 639.75 and 479 are exact in binary, while 0.1 and 0.2 are not, so both
            // sides must also round to the same 32-bit float.
            return ProfileToolAnnotation({{10.5f, -3.25f}, {639.75f, 479.0f}}, {{0.1f, 0.2f}});
        }),
    };
}

// SetUp runs before each test, so the script is started afresh for each of them and no test
// depends on another's data.
class AnnotationGolden : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A machine without the interpreter skips the tests. With it present, a script that fails
        // or prints nothing is a failure.
        if (access(kPython, X_OK) != 0)
            GTEST_SKIP() << kPython << " is not installed";
        peer = peerCases();
        ASSERT_FALSE(peer.empty()) << "the peer script failed: " << kScript;
    }

    const Bytes& peerBytes(const std::string& name)
    {
        // Static, because a reference is returned: it must stay valid after the call when the name
        // is unknown. The EXPECT below records the failure and lets the caller go on.
        static const Bytes none;
        const auto found = peer.find(name);
        EXPECT_NE(found, peer.end()) << "the peer has no case " << name;
        return found == peer.end() ? none : found->second;
    }

    std::map<std::string, Bytes> peer;
};

TEST_F(AnnotationGolden, EncodersWriteThePeersBytesAndReadThemBack)
{
    for (const GoldenCase& c : goldenCases()) {
        const Bytes& expected = peerBytes(c.name);
        // Comparing with the peer's bytes is what exposes a mistake shared by our encoder and
        // decoder; a pure round trip through both would still succeed.
        EXPECT_EQ(c.ours(), expected) << c.name;
        EXPECT_EQ(c.readBack(expected), expected) << c.name;
    }
}

TEST_F(AnnotationGolden, ScalarsWriteThePeersBytesAndReadThemBack)
{
    // Each row holds its value twice, once to encode and once to compare after decoding, and the
    // two must be changed together.
    struct Scalar {
        const char* name;
        std::function<void(uint8_t*, uint32_t&)> encode;
        std::function<bool(const uint8_t*, uint32_t&)> decodesBack;
    };
    const Scalar cases[] = {
        {"scalar-ulong", [](uint8_t* b, uint32_t& i) { encodeUnsignedLong(0x12345678u, b, i); },
         [](const uint8_t* b, uint32_t& i) { return decodeUnsignedLong(b, i) == 0x12345678u; }},
        {"scalar-ushort", [](uint8_t* b, uint32_t& i) { encodeUnsignedShort(0x1234, b, i); },
         [](const uint8_t* b, uint32_t& i) { return decodeUnsignedShort(b, i) == 0x1234; }},
        {"scalar-int", [](uint8_t* b, uint32_t& i) { encodeInt(-2, b, i); },
         [](const uint8_t* b, uint32_t& i) { return decodeInt(b, i) == -2; }},
        {"scalar-float-one", [](uint8_t* b, uint32_t& i) { encodeFloat(1.0f, b, i); },
         [](const uint8_t* b, uint32_t& i) { return decodeFloat(b, i) == 1.0f; }},
        {"scalar-float-negative", [](uint8_t* b, uint32_t& i) { encodeFloat(-2.5f, b, i); },
         [](const uint8_t* b, uint32_t& i) { return decodeFloat(b, i) == -2.5f; }},
    };
    for (const Scalar& c : cases) {
        const Bytes& expected = peerBytes(c.name);
        // One guard byte on either side of the value. A 4-byte value gets 6 bytes, is written from
        // index 1 and must leave index at 5; a changed 0xEE shows a write outside its place.
        Bytes ours(expected.size() + 2, 0xEE);
        uint32_t index = 1;
        c.encode(ours.data(), index);
        EXPECT_EQ(index, 1 + expected.size()) << c.name;
        EXPECT_EQ(Bytes(ours.begin() + 1, ours.end() - 1), expected) << c.name;
        EXPECT_EQ(ours.front(), 0xEE) << c.name;
        EXPECT_EQ(ours.back(), 0xEE) << c.name;
        // Reading starts at 0, as the peer's bytes have no guards, and the decoder must advance by
        // the full size too.
        uint32_t readIndex = 0;
        EXPECT_TRUE(c.decodesBack(expected.data(), readIndex)) << c.name;
        EXPECT_EQ(readIndex, expected.size()) << c.name;
    }
}

// The totals are spelled out by hand, so a length that is wrong in the same way in the encoder and
// the script still shows.
TEST_F(AnnotationGolden, LengthsFollowTheContents)
{
    EXPECT_EQ(peerBytes("grey-spike").size(), 1024u);
    EXPECT_EQ(peerBytes("colour-default").size(), 5945u);
    // Three bins add 18 bytes to the 5945 of a default annotation, 5963 in all.
    EXPECT_EQ(colourWithModel().computeEncodedLength(), 5945u + 6 * kModelBins.size());
    // beadWithLists fills its lists with 2 + 1 + 3 + 1 + 1 = 8 streaks of 6 bytes, so 1048 grows
    // to 1096.
    EXPECT_EQ(beadWithLists().computeEncodedLength(), 1048u + 6 * 8);
    // Five streaks are counted outside the blobs. The square takes 8 bytes plus two streaks and
    // four points at 4 bytes, the empty blob still takes its 8, and the dot takes 8 + 6 + 4; the
    // sum is 1132.
    EXPECT_EQ(blobWithLists().computeEncodedLength(), 1040u + 6 * 5 + (8 + 12 + 16) + 8 + (8 + 6 + 4));
    EXPECT_EQ(ColorMatchToolAnnotation(modelWithBins(117, kModelBins)).computeEncodedLength(), 5u + 18);
    // Three points of 8 bytes, two in the first list and one in the second, on top of a fixed 8
    // make 32.
    EXPECT_EQ(ProfileToolAnnotation({{1, 2}, {3, 4}}, {{5, 6}}).computeEncodedLength(), 8u + 16 + 8);
}

}  // namespace lmsx::annotation_golden_test
