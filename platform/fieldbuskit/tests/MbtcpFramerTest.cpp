/*
 * Checks that the framer cuts a byte stream into Modbus/TCP frames by the length in the header,
 * and that it refuses headers it cannot frame. Both tests go through one helper, which offers the
 * stream in pieces, copies out a frame when the framer reports it complete, and resets the framer
 * for the next one. A bad header ends the run, so the result says which frames came before it.
 */
#include "fieldbuskit/MbtcpFramer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

using FrameBytes = std::vector<uint8_t>;

// Feeds a stream in pieces of the given size and collects the whole frames.
struct FramedStream {
    std::vector<FrameBytes> frames;
    bool bad = false;
};

// One framer lives through the whole stream, so a frame may begin in one piece and end in a later
// one. A partial frame at the end leaves no trace in the result.
FramedStream frameStream(const FrameBytes& stream, size_t piece)
{
    MbtcpFramer framer;
    FramedStream out;
    for (size_t at = 0; at < stream.size() && !out.bad; at += piece) {
        const size_t count = std::min(piece, stream.size() - at);
        size_t used = 0;
        while (used < count) {
            // take() may use fewer bytes than offered, so the rest of the piece is offered again.
            // This relies on it stopping at a frame's end: reset() follows, and bytes taken beyond
            // the end would be lost.
            used += framer.take(stream.data() + at + used, count - used);
            if (framer.status() == MbtcpFrameStatus::kComplete) {
                out.frames.emplace_back(framer.frame(), framer.frame() + framer.frameSize());
                framer.reset();
            } else if (framer.status() == MbtcpFrameStatus::kBadHeader) {
                out.bad = true;
                break;
            }
        }
    }
    return out;
}

const FrameBytes kReadRequest = {0, 1, 0, 0, 0, 6, 1, 3, 0, 0, 0, 2};
const FrameBytes kStatusRequest = {0, 2, 0, 0, 0, 2, 1, 7};

TEST(MbtcpFramerTest, FramesByTheHeaderLengthWhateverTheSplit)
{
    FrameBytes stream = kReadRequest;
    stream.insert(stream.end(), kStatusRequest.begin(), kStatusRequest.end());
    stream.insert(stream.end(), kReadRequest.begin(), kReadRequest.end());
    // The stream is 12 + 8 + 12 = 32 bytes. Pieces of 7 end first just behind the unit id, and the
    // second piece (bytes 7 to 13) holds the end of one frame and the start of the next.
    for (size_t piece : {size_t(1), size_t(5), size_t(7), size_t(11), stream.size()}) {
        const FramedStream out = frameStream(stream, piece);
        EXPECT_FALSE(out.bad) << "pieces of " << piece;
        EXPECT_EQ(out.frames, (std::vector<FrameBytes>{kReadRequest, kStatusRequest, kReadRequest}))
            << "pieces of " << piece;
    }
}

TEST(MbtcpFramerTest, HoldsTheLongestFrameAndRefusesHeadersItCannotFrame)
{
    // The length counts the unit id and the PDU, so 254 behind the 6 bytes before it makes a frame
    // of 260 bytes.
    FrameBytes longest = {0, 1, 0, 0, 0, 254, 1, 16};
    longest.resize(6 + 254, 0xAA);
    const FramedStream whole = frameStream(longest, 300);
    ASSERT_EQ(whole.frames.size(), 1u);
    EXPECT_EQ(whole.frames[0], longest);

    const struct {
        const char* what;
        FrameBytes stream;
    } bad[] = {
        {"length 0", {0, 1, 0, 0, 0, 0, 1, 3}},
        {"length 1: no function code", {0, 1, 0, 0, 0, 1, 1, 3}},
        {"length 255", {0, 1, 0, 0, 0, 255, 1, 3}},
        {"length 0xFFFF", {0, 1, 0, 0, 0xFF, 0xFF, 1, 3}},
        {"protocol id 1", {0, 1, 0, 1, 0, 2, 1, 7}},
    };
    for (const auto& c : bad) {
        // Pieces of 3 split the protocol id (bytes 2 and 3) over two calls.
        const FramedStream out = frameStream(c.stream, 3);
        EXPECT_TRUE(out.bad) << c.what;
        EXPECT_TRUE(out.frames.empty()) << c.what;
    }
}

}  // namespace
