// Pooled messages and their pools, pre-marshalled frames, owner flags,
// refusal of frames that do not hold their fields, and CMF_Command.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <algorithm>
#include <memory>
#include <thread>
#include <vector>

#include "messaging/ByteOrder.h"
#include "messaging/CMF_1DVideo.h"
#include "messaging/CMF_2DVideo.h"
#include "messaging/CMF_Annotation.h"
#include "messaging/CMF_Command.h"
#include "messaging/CMF_Error_Info.h"
#include "messaging/CMF_Event.h"
#include "messaging/CMF_Feature.h"
#include "messaging/CMF_FeatureImagery.h"
#include "messaging/CMF_RCC_Config.h"

namespace lmsx::pooled_test {

using Frame = std::vector<uint8_t>;

// A string variant over a heap copy of text (new[], as a reader allocates).
CMF_Variant heapText(const char* text)
{
    CMF_Variant v;
    v.tag = VT_LPSTR;
    v.value.str = new char[std::strlen(text) + 1];
    std::strcpy(v.value.str, text);
    return v;
}

CMF_Variant unsignedValue(uint32_t value)
{
    CMF_Variant v;
    v.tag = VT_UI4;
    v.value.u32 = value;
    return v;
}

Frame frameOf(CMF_NetMessageHeader& message)
{
    const uint32_t size = message.getMarshalSize();
    std::unique_ptr<uint8_t[]> bytes(message.toNet());
    return bytes ? Frame(bytes.get(), bytes.get() + size) : Frame{};
}

// Allocates until the pool is exhausted, checks its size, and that a freed
// block of the lowest free index is the next one handed out.
template <typename Message>
void checkPool(uint32_t blocks)
{
    std::vector<Message*> alive;
    for (Message* m = new Message; m != nullptr; m = new Message) {
        alive.push_back(m);
        ASSERT_LE(alive.size(), blocks) << "the pool hands out more than its blocks";
    }
    EXPECT_EQ(Message::Pool::blocksInUse(), blocks);
    EXPECT_EQ(new Message, nullptr);

    Message* lowest = *std::min_element(alive.begin(), alive.end());
    std::erase(alive, lowest);
    delete lowest;
    Message* again = new Message;
    EXPECT_EQ(again, lowest);
    alive.push_back(again);
    for (Message* m : alive) {
        delete m;
    }
}

TEST(CMF_MessagePool, PoolsHoldTheirBlocksAndReuseTheLowestFree)
{
    checkPool<CMF_Event>(50);
    checkPool<CMF_Feature>(50);
    checkPool<CMF_FeatureImagery>(20);
    checkPool<CMF_1DVideo>(20);
    checkPool<CMF_2DVideo>(20);
    checkPool<CMF_Annotation>(30);
}

// Tasks of every priority allocate and free at once: no block is ever held
// by two of them.
TEST(CMF_MessagePool, ConcurrentTasksNeverShareABlock)
{
    constexpr int kThreads = 6;
    constexpr int kRounds = 2000;
    std::atomic<int> shared{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &shared] {
            for (int i = 0; i < kRounds; ++i) {
                auto* event = new CMF_Event(static_cast<uint32_t>(t), static_cast<uint32_t>(i), U_LONGLONG{});
                if (event == nullptr) {
                    continue;
                }
                std::this_thread::yield();
                if (event->getEvent() != static_cast<uint32_t>(t) || event->getXpos() != static_cast<uint32_t>(i)) {
                    ++shared;
                }
                delete event;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(shared.load(), 0);
    EXPECT_EQ(CMF_Event::Pool::blocksInUse(), 0u);
}

TEST(CMF_PooledMessage, PreMarshalledImageHandsOverItsFrameOnce)
{
    uint8_t pixels[] = {1, 2, 3, 4, 5, 6};
    CMF_Variant imagery;
    imagery.tag = VT_ARRAY_UI1;
    imagery.count = 6;
    imagery.value.bytes = pixels;
    CMF_2DVideo source(1, U_LONGLONG{0, 2}, 3, 2, imagery, unsignedValue(9));
    const uint32_t size = source.getMarshalSize();
    uint8_t* marshalled = source.toNet();
    ASSERT_NE(marshalled, nullptr);
    const Frame expected(marshalled, marshalled + size);

    CMF_Variant frame;
    frame.tag = VT_ARRAY_UI1;
    frame.count = static_cast<int32_t>(size);
    frame.value.bytes = marshalled;
    auto* message = new CMF_2DVideo(frame);
    ASSERT_NE(message, nullptr);
    EXPECT_EQ(message->messageType, CMF_2DVideo::kType);
    EXPECT_TRUE(message->isPreMarshalled());
    EXPECT_EQ(message->getMarshalSize(), size);
    EXPECT_EQ(message->getMarshalSizeNoImage(), size);

    Frame copied(size);
    EXPECT_EQ(message->toNet(copied.data()), size);
    EXPECT_EQ(copied, expected);

    uint8_t* handed = message->toNet();
    EXPECT_EQ(handed, marshalled) << "the frame itself, not a copy";
    EXPECT_EQ(message->toNet(), nullptr);
    delete message;
    delete[] handed;
}

// Only the pixels of a byte-array imagery are left out of the buffer sent
// ahead of them.
TEST(CMF_PooledMessage, SizeWithoutImageLeavesOutThePixels)
{
    uint8_t pixels[40] = {};
    CMF_Variant imagery;
    imagery.tag = VT_ARRAY_UI1;
    imagery.count = 40;
    imagery.value.bytes = pixels;
    CMF_2DVideo video(0, U_LONGLONG{}, 8, 5, imagery);
    EXPECT_EQ(video.getMarshalSize(), 8u + 4 + 10 + 4 + 4 + 2 + 6 + 40);
    EXPECT_EQ(video.getMarshalSizeNoImage(), 8u + 4 + 10 + 4 + 4 + 2 + 6);
    EXPECT_EQ(video.getImagery().value.bytes, pixels) << "the imagery is left as it was";
}

// Built by a constructor, a message leaves its variants' data to the caller;
// filled by toHost, or told it owns them, it frees them (a leak or a double
// free here is reported by the sanitizers).
TEST(CMF_PooledMessage, OwnerFlagDecidesWhoFreesTheData)
{
    CMF_Variant name = heapText("caller's");
    auto* annotation = new CMF_Annotation(1, 2, unsignedValue(3), name, CMF_Variant{});
    ASSERT_NE(annotation, nullptr);
    EXPECT_EQ(annotation->getOwner(), 0);
    delete annotation;
    EXPECT_STREQ(name.value.str, "caller's");

    auto* owning = new CMF_Annotation(1, 2, unsignedValue(3), name, CMF_Variant{});
    ASSERT_NE(owning, nullptr);
    owning->setOwner(1);
    delete owning;  // frees name's characters
}

// What a class reads from frames, checked on the frame of one message built
// with heap data in every variant (handed to it with the owner flag):
// - a read message owns every variant's data, the y position included
//   (features and images used to keep theirs), and frees them when read
//   again or deleted; a leak or double free is reported by the sanitizers;
// - it marshals back to the same frame;
// - every shorter frame, and a header announcing more than arrived, is
//   refused and leaves nothing allocated.
template <typename Message>
void checkFramesOf(Message* written)
{
    ASSERT_NE(written, nullptr);
    written->setOwner(1);
    const Frame frame = frameOf(*written);
    delete written;
    ASSERT_FALSE(frame.empty());
    const auto size = static_cast<uint32_t>(frame.size());

    std::unique_ptr<Message> read(new Message);
    ASSERT_NE(read, nullptr);
    EXPECT_GT(read->toHost(frame.data(), size), 0);
    EXPECT_EQ(read->getOwner(), 1);
    EXPECT_GT(read->toHost(frame.data(), size), 0) << "read again over data it owns";
    EXPECT_EQ(frameOf(*read), frame);

    for (uint32_t n = 0; n < size; ++n) {
        Frame cut(frame.begin(), frame.begin() + n);
        if (n >= 8) {
            storeBE32(cut.data() + 4, n - 8);
        }
        Message refused;
        EXPECT_EQ(refused.toHost(cut.data(), n), CMF_Variant::kRefused) << "cut to " << n << " bytes";
    }
    Frame overstated = frame;
    storeBE32(overstated.data() + 4, size - 8 + 1);
    Message refused;
    EXPECT_EQ(refused.toHost(overstated.data(), size), CMF_Variant::kRefused);
}

TEST(CMF_PooledMessage, FramesReadBackOwnedAndCutFramesAreRefused)
{
    const auto withY = [](auto* message) {
        message->getYposVar() = heapText("y");
        return message;
    };
    checkFramesOf(new CMF_Event(1, 2, heapText("y"), heapText("parameter")));
    checkFramesOf(new CMF_Feature(1, 2, heapText("y"), heapText("parameter")));
    checkFramesOf(withY(new CMF_FeatureImagery(1, 2, U_LONGLONG{}, 3, 4, heapText("imagery"), heapText("p"))));
    checkFramesOf(withY(new CMF_1DVideo(2, U_LONGLONG{}, 3, 4, heapText("imagery"), heapText("parameter"))));
    checkFramesOf(withY(new CMF_2DVideo(2, U_LONGLONG{}, 3, 4, heapText("imagery"), heapText("parameter"))));
    checkFramesOf(new CMF_Annotation(1, 2, heapText("y"), heapText("name"), heapText("parameter")));
    checkFramesOf(new CMF_Error_Info(1, 2, 3, heapText("message")));
    checkFramesOf(new CMF_RCC_Config(1, 2, 1, 3, heapText("ASCII"), 4, heapText("<"), heapText(">"), heapText(","),
                                     heapText(";")));
}

TEST(CMF_Command, ParametersTravelWithoutTheirCount)
{
    CMF_Command none;
    EXPECT_EQ(none.messageType, CMF_NetMessageHeader::kDefaultType);
    EXPECT_EQ(none.getParamCount(), 0u);

    CMF_Command three(1400, 7, 8, 9);
    Frame frame(8 + 12);
    EXPECT_EQ(three.toNet(frame.data()), 20u);
    EXPECT_EQ(loadBE32(frame.data() + 4), 12u);

    CMF_Command read;
    EXPECT_EQ(read.toHost(frame.data(), 20), 12);
    EXPECT_EQ(read.getParamCount(), 3u);
    EXPECT_EQ(read.getParam3(), 9u);

    // The header's own virtual marshalling: the header alone.
    EXPECT_EQ(three.getMarshalSize(), 8u);
    std::unique_ptr<uint8_t[]> header(static_cast<CMF_NetMessageHeader&>(three).toNet());
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(loadBE32(header.get()), 1400u);
}

// More than twelve parameters would overrun the parameter table: refused.
TEST(CMF_Command, PayloadsBeyondTwelveParametersAreRefused)
{
    struct Case {
        uint32_t payload;
        int32_t result;
        uint32_t count;
    };
    const Case cases[] = {
        {48, 48, 12},
        {50, CMF_Variant::kRefused, 0},
        {52, CMF_Variant::kRefused, 0},
        {6, 4, 1},
        {0xFFFFFFFC, CMF_Variant::kRefused, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.payload);
        Frame frame(8 + 64, 0xAB);
        storeBE32(frame.data(), 1400);
        storeBE32(frame.data() + 4, c.payload);
        CMF_Command command(1, 1, 2, 3);
        EXPECT_EQ(command.toHost(frame.data(), static_cast<uint32_t>(frame.size())), c.result);
        EXPECT_EQ(command.getParamCount(), c.count);
    }
}

}  // namespace lmsx::pooled_test
