// Framing of remote-command texts out of received chunks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "runtime/portstead/RCCFrameRing.h"

namespace lmsx {
namespace {

using testing::ElementsAre;
using testing::ElementsAreArray;
using testing::IsEmpty;

// Feeds chunks as the reading task does: store each chunk, then frame while
// something can be framed. Returns the texts posted and how many frames
// came out empty.
struct Framer {
    Framer(std::string startDelimiter, std::string endDelimiter)
        : start(std::move(startDelimiter)), end(std::move(endDelimiter)) {}

    std::string start;
    std::string end;
    // Lives across feed() calls, so a command split over several chunks is joined here.
    RCCFrameRing ring;
    std::vector<std::string> texts;
    int empty = 0;

    // The whole chunk goes in before framing starts, so a chunk longer than the ring pushes out
    // its own first bytes, even if they held a complete command.
    void feed(const std::string& chunk) {
        for (char c : chunk) {
            ring.store(c);
        }
        // One byte more than the longest text, for the terminator that push_back below relies on.
        char text[RCCFrameRing::MAX_TEXT + 1];
        while (ring.count() > 0) {
            const auto frame = ring.frameOne(start.data(), static_cast<int>(start.size()), end.data(),
                                             static_cast<int>(end.size()), text);
            // An unfinished command stays in the ring for the next chunk: after "AB\r\nCD" the two
            // bytes of "CD" wait.
            if (frame == RCCFrameRing::Frame::None) {
                break;
            }
            if (frame == RCCFrameRing::Frame::Text) {
                texts.push_back(text);
            } else {
                ++empty;
            }
        }
    }
};

struct FramingCase {
    const char* name;
    std::string start;
    std::string end;
    std::vector<std::string> chunks;
    std::vector<std::string> texts;
    int remaining;  // bytes left in the ring
};

TEST(RCCFrameRing, FramesByTheDelimiters) {
    // Built by count, because a "\0" literal would convert to an empty string. Zero bytes are not
    // kept in the ring: "AB", a zero and "CD" leave 4 bytes, so a delimiter made of one finds no
    // match.
    const std::string nul(1, '\0');
    const FramingCase cases[] = {
        {"two commands in one chunk", "", "\r\n", {"AB\r\nCD\r\n"}, {"AB", "CD"}, 0},
        {"one command over several chunks", "", "\r\n", {"TRIG", "GER", "\r", "\n"}, {"TRIGGER"}, 0},
        {"a chunk ending inside a command waits", "", "\r\n", {"AB\r\nCD"}, {"AB"}, 2},
        {"a bare delimiter posts nothing", "", "\r\n", {"\r\n"}, {}, 0},
        {"bytes before the start delimiter are dropped", "<", ">", {"xx<GO>yy<ON>"}, {"GO", "ON"}, 0},
        {"no start delimiter, no command", "<", ">", {"GO>"}, {}, 3},
        {"zero bytes are skipped", "", "\r\n", {"AB" + nul + "C\r\n"}, {"ABC"}, 0},
        {"a delimiter holding a zero byte never matches", "", nul, {"AB" + nul + "CD"}, {}, 4},
        {"an end delimiter split over chunks", "", "\r\n", {"A\r", "\nB\r\n"}, {"A", "B"}, 0},
        {"an empty end delimiter frames nothing", "", "", {"AB\r\nCD"}, {}, 6},
        {"empty delimiters frame nothing either", "<", "", {"<AB"}, {}, 3},
    };
    for (const FramingCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new framer for each case, so that bytes left by one case cannot reach the next.
        Framer framer{c.start, c.end};
        for (const std::string& chunk : c.chunks) {
            framer.feed(chunk);
        }
        EXPECT_THAT(framer.texts, ElementsAreArray(c.texts));
        EXPECT_EQ(framer.ring.count(), c.remaining);
    }
}

TEST(RCCFrameRing, TwoDelimitersBackToBackAreConsumedWithoutText) {
    Framer framer{"", "\r\n"};
    framer.feed("\r\n\r\nX\r\n");
    EXPECT_THAT(framer.texts, ElementsAre("X"));
    // The first two "\r\n" each yield an empty frame; the third ends "X" and is not counted.
    EXPECT_EQ(framer.empty, 2);
}

TEST(RCCFrameRing, KeepsTheNewest400Bytes) {
    Framer framer{"", "\r\n"};
    std::string flood;
    // The letters repeat every 26 bytes, so a text that starts one byte off would not compare
    // equal.
    for (int i = 0; i < 450; ++i) {
        flood.push_back(static_cast<char>('a' + i % 26));
    }
    framer.feed(flood);
    // Of the 450 bytes the oldest 50 are gone, and without a delimiter the rest stays unframed.
    EXPECT_EQ(framer.ring.count(), RCCFrameRing::SIZE);
    EXPECT_THAT(framer.texts, IsEmpty());
    framer.feed("\r\n");
    ASSERT_EQ(framer.texts.size(), 1u);
    // The delimiter's two bytes pushed two more of the oldest out.
    EXPECT_EQ(framer.texts[0], flood.substr(flood.size() - 398));
    EXPECT_EQ(framer.ring.count(), 0);
}

TEST(RCCFrameRing, FramingGoesOnAcrossTheRingsEnd) {
    Framer framer{"", ";"};
    // The rounds store 10 * 5 + 90 * 6 + 50 * 7 = 940 bytes, more than twice the ring's 400,
    // though each command is framed before the next arrives.
    for (int round = 0; round < 150; ++round) {
        framer.feed("cmd" + std::to_string(round) + ";");
    }
    ASSERT_EQ(framer.texts.size(), 150u);
    EXPECT_EQ(framer.texts.back(), "cmd149");
}

TEST(RCCFrameRing, ClearForgetsEverything) {
    Framer framer{"", "\r\n"};
    framer.feed("HALF");
    // Without this the leftover bytes would join the next command, giving "HALFOK".
    framer.ring.clear();
    framer.feed("OK\r\n");
    EXPECT_THAT(framer.texts, ElementsAre("OK"));
}

}  // namespace
}  // namespace lmsx
