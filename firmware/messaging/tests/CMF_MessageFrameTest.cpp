// Frames of commands and replies: golden bytes, reading back, ownership.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>

#include "messaging/CMF_Command_VAR.h"
#include "messaging/CMF_NetMessageHeader.h"
#include "messaging/CMF_Reply_VAR.h"
#include "WireBytes.h"

namespace lmsx {
namespace {

using test::Bytes;
using test::hexBytes;

// The tag says which member of value is in use, so both are set together. In a frame this variant
// takes six bytes: two of tag (00 03) and four of value, high byte first.
CMF_Variant i32(int32_t value)
{
    CMF_Variant v;
    v.tag = VT_I4;
    v.value.i32 = value;
    return v;
}

// The same six bytes in a frame as i32, but with tag 00 13: 1234 is written as 00 13 00 00 04 D2.
CMF_Variant u32(uint32_t value)
{
    CMF_Variant v;
    v.tag = VT_UI4;
    v.value.u32 = value;
    return v;
}

// Both the buffer form and the allocating form must give the same frame.
Bytes marshal(CMF_NetMessageHeader& message, uint32_t (*intoBuffer)(CMF_NetMessageHeader&, uint8_t*))
{
    // The size is taken once, before either form runs, so it also checks that the buffer form
    // reports writing exactly that many bytes.
    const uint32_t size = message.getMarshalSize();
    Bytes frame(size);
    EXPECT_EQ(intoBuffer(message, frame.data()), size);
    std::unique_ptr<uint8_t[]> allocated(message.toNet());
    EXPECT_NE(allocated, nullptr);
    // EXPECT_NE records a failure but carries on, and ASSERT_NE cannot be used in a function that
    // returns a value, so a null frame has to be kept from the comparison here.
    if (allocated) {
        EXPECT_EQ(Bytes(allocated.get(), allocated.get() + size), frame);
    }
    return frame;
}

// The cast is unchecked: each of these two functions may be given only a message of its own class,
// which is why every golden case names its function next to the message it makes.
uint32_t commandIntoBuffer(CMF_NetMessageHeader& m, uint8_t* at) { return static_cast<CMF_Command_VAR&>(m).toNet(at); }
uint32_t replyIntoBuffer(CMF_NetMessageHeader& m, uint8_t* at) { return static_cast<CMF_Reply_VAR&>(m).toNet(at); }

TEST(CMF_MessageFrame, GoldenFrames)
{
    struct Case {
        const char* name;
        std::function<std::unique_ptr<CMF_NetMessageHeader>()> make;
        uint32_t (*intoBuffer)(CMF_NetMessageHeader&, uint8_t*);
        const char* frame;
    };
    // The second word of a frame counts what follows the eight header bytes. A command carries
    // only its variant, so i32 5 gives 2 + 4 = 6. A reply puts a four-byte result first, so u32
    // 1234 gives 4 + 2 + 4 = 10 (0A). An empty variant is still sent as its two tag bytes, 00 00.
    const Case cases[] = {
        {"command 1003, empty variant", [] { return std::make_unique<CMF_Command_VAR>(1003); }, commandIntoBuffer,
         "00 00 03 EB 00 00 00 02 00 00"},
        {"command 1003 with i32 5", [] { return std::make_unique<CMF_Command_VAR>(1003, i32(5)); },
         commandIntoBuffer, "00 00 03 EB 00 00 00 06 00 03 00 00 00 05"},
        {"default command", [] { return std::make_unique<CMF_Command_VAR>(); }, commandIntoBuffer,
         "00 00 00 CC 00 00 00 02 00 00"},
        {"reply 1003, result 0, u32 1234", [] { return std::make_unique<CMF_Reply_VAR>(1003, 0, u32(1234)); },
         replyIntoBuffer, "00 00 03 EB 00 00 00 0A 00 00 00 00 00 13 00 00 04 D2"},
        {"reply with negative result", [] { return std::make_unique<CMF_Reply_VAR>(7, -2); }, replyIntoBuffer,
         "00 00 00 07 00 00 00 06 FF FF FF FE 00 00"},
        {"default reply", [] { return std::make_unique<CMF_Reply_VAR>(); }, replyIntoBuffer,
         "00 00 00 CC 00 00 00 06 00 00 00 00 00 00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto message = c.make();
        EXPECT_EQ(marshal(*message, c.intoBuffer), hexBytes(c.frame));
    }
}

TEST(CMF_MessageFrame, HeaderAloneIsEightBytes)
{
    // Four different bytes in the type show the byte order. With nothing after the header, the
    // payload length is zero.
    CMF_NetMessageHeader header(0x01020304);
    EXPECT_EQ(header.getMarshalSize(), CMF_NetMessageHeader::msgHeaderLength);
    std::unique_ptr<uint8_t[]> frame(header.toNet());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Bytes(frame.get(), frame.get() + 8), hexBytes("01 02 03 04 00 00 00 00"));
}

TEST(CMF_MessageFrame, MarshallingTwiceGivesTheSameFrame)
{
    // Writing a frame must leave the message as it was: values converted in place, or a length
    // added up again, would show in the second frame. The 14 bytes are 8 of header, 2 of tag and 4
    // of value.
    CMF_Command_VAR command(1003, i32(5));
    Bytes first(14), second(14);
    command.toNet(first.data());
    EXPECT_EQ(command.toNet(second.data()), 14u);
    EXPECT_EQ(first, second);
}

TEST(CMF_MessageFrame, ImagePlaceholderFrameAnnouncesThePixels)
{
    CMF_Variant pixels;
    pixels.tag = VT_ARRAY_UI1;
    // Only the count is set, with no pointer to pixels. The frame then stops after the count, at 8
    // + 2 + 4 = 14 bytes, while its header announces the pixels too: 2 + 4 + 307200 = 307206, or
    // 00 04 B0 06.
    pixels.count = 640 * 480;
    CMF_Command_VAR command(29, pixels);
    EXPECT_EQ(command.getMarshalSize(), 14u);
    std::unique_ptr<uint8_t[]> frame(command.toNet());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(Bytes(frame.get(), frame.get() + 14), hexBytes("00 00 00 1D 00 04 B0 06 20 11 00 04 B0 00"));
}

TEST(CMF_MessageFrame, CommandReadsBack)
{
    const Bytes frame = hexBytes("00 00 03 EB 00 00 00 06 00 03 00 00 00 05");
    CMF_Command_VAR command;
    // The result is the number of bytes the variant used, without the eight of the header.
    EXPECT_EQ(command.toHost(frame.data(), static_cast<uint32_t>(frame.size())), 6);
    EXPECT_EQ(command.messageType, 1003u);
    EXPECT_EQ(command.payloadLength, 6u);
    EXPECT_EQ(command.getParam1().tag, VT_I4);
    EXPECT_EQ(command.getParam1().value.i32, 5);
}

TEST(CMF_MessageFrame, ReplyReadsBack)
{
    const Bytes frame = hexBytes("00 00 03 EB 00 00 00 0D FF FF FF FF 00 1E 00 00 00 03 61 62 63");
    CMF_Reply_VAR reply;
    // The 9 covers the variant alone: 2 of tag, 4 of length and 3 characters. The four bytes of
    // the result are not counted, although the announced payload of 13 includes them.
    EXPECT_EQ(reply.toHost(frame.data(), static_cast<uint32_t>(frame.size())), 9);
    EXPECT_EQ(reply.messageType, 1003u);
    EXPECT_EQ(reply.getResult(), -1);
    EXPECT_STREQ(reply.getParam1().value.str, "abc");
    // The string was allocated while reading and the reply does not free it, so the test has to.
    reply.getParam1().deleteArray();
}

// The payload length is not compared with what the variant uses: bytes
// after the variant are tolerated, as the PC link has always done.
TEST(CMF_MessageFrame, TrailingPayloadBytesAreIgnored)
{
    const Bytes frame = hexBytes("00 00 00 01 00 00 00 05 00 11 7F EE EE");
    CMF_Command_VAR command;
    // Two bytes of tag and one of value are used, out of the five announced.
    EXPECT_EQ(command.toHost(frame.data(), static_cast<uint32_t>(frame.size())), 3);
    EXPECT_EQ(command.getParam1().value.u8, 0x7F);
}

TEST(CMF_MessageFrame, FramesThatDoNotFitAreRefused)
{
    struct Case {
        const char* name;
        const char* frame;
        bool reply;
    };
    // Reading is bounded by the announced payload as well as by the bytes received. In the third
    // case all six bytes of the variant have arrived, but only five are announced, so it is
    // refused.
    const Case cases[] = {
        {"short header", "00 00 03 EB 00 00 00", false},
        {"payload announced beyond the bytes received", "00 00 03 EB 00 00 00 07 00 03 00 00 00 05", false},
        {"variant beyond the announced payload", "00 00 03 EB 00 00 00 05 00 03 00 00 00 05 00", false},
        {"no variant at all", "00 00 03 EB 00 00 00 00", false},
        {"reply without its result", "00 00 03 EB 00 00 00 03 00 00 00", true},
        {"reply whose variant is cut", "00 00 03 EB 00 00 00 07 00 00 00 00 00 13 00", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes frame = hexBytes(c.frame);
        const auto size = static_cast<uint32_t>(frame.size());
        if (c.reply) {
            CMF_Reply_VAR reply;
            EXPECT_EQ(reply.toHost(frame.data(), size), CMF_Variant::kRefused);
            // A refused frame must leave no half-read variant behind, such as a tag without its
            // value.
            EXPECT_EQ(reply.getParam1().tag, VT_EMPTY);
        } else {
            CMF_Command_VAR command;
            EXPECT_EQ(command.toHost(frame.data(), size), CMF_Variant::kRefused);
            EXPECT_EQ(command.getParam1().tag, VT_EMPTY);
        }
    }
}

TEST(CMF_MessageOwnership, DestroyingACommandLeavesTheVariantData)
{
    CMF_Variant s;
    s.tag = VT_LPSTR;
    s.value.str = new char[4];
    std::strcpy(s.value.str, "abc");
    auto* command = new CMF_Command_VAR(1, s);
    // On char pointers EXPECT_EQ compares addresses, not text, so this shows that the command
    // points at the caller's own characters.
    EXPECT_EQ(command->getParam1().value.str, s.value.str) << "the copy is shallow";
    delete command;
    EXPECT_STREQ(s.value.str, "abc");  // still the caller's
    s.deleteArray();
}

}  // namespace
}  // namespace lmsx
