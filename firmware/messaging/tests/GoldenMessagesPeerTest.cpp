// Frames and datagrams compared with golden_messages.py, which builds them
// with python3's struct from the wire tables alone: what we write must be its
// bytes, and its bytes must read back to the fields it was built from.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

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
#include "messaging/DiscoverPacket.h"
#include "MessagePeerSupport.h"

namespace lmsx::golden_test {

using peer_test::Bytes;
using peer_test::goldenExamples;

// The number goes into the 32-bit member whatever the tag says, so a signed value has to be cast
// first: -1 is passed as 0xFFFFFFFF and reads back as -1 through i32.
CMF_Variant numberVariant(uint16_t tag, uint32_t value)
{
    CMF_Variant v;
    v.tag = tag;
    v.value.u32 = value;
    return v;
}

// The variant made here holds the caller's pointer, not a copy of the text. The cast is needed
// because str points to non-const characters; the callers pass string literals, which must not be
// written through it.
CMF_Variant textVariant(const char* text)
{
    CMF_Variant v;
    v.tag = VT_LPSTR;
    v.value.str = const_cast<char*>(text);
    return v;
}

// The count is independent of the pointer, so a null pointer can go with a large count. The
// video2d-header case uses that to announce pixels it does not hold.
CMF_Variant bytesVariant(uint8_t* bytes, int32_t count)
{
    CMF_Variant v;
    v.tag = VT_ARRAY_UI1;
    v.count = count;
    v.value.bytes = bytes;
    return v;
}

// The frame a message's allocating toNet() gives, getMarshalSize() bytes long.
Bytes allocatedFrame(CMF_NetMessageHeader& message)
{
    // The pointer from toNet() carries no length, so the size has to be asked for separately. The
    // caller owns the frame, which unique_ptr releases with delete[]. A null result becomes empty
    // Bytes, and these cannot pass for a reference example because the caller has already checked
    // that one is not empty.
    const uint32_t size = message.getMarshalSize();
    std::unique_ptr<uint8_t[]> frame(message.toNet());
    return frame ? Bytes(frame.get(), frame.get() + size) : Bytes{};
}

// Returns a reference that outlives the call: either into the static map of examples or to a
// static empty vector. A find() keeps an unknown name from being added to the map, so callers
// recognise a missing example by its emptiness.
const Bytes& golden(const std::string& name)
{
    static const Bytes none;
    const auto found = goldenExamples().find(name);
    return found == goldenExamples().end() ? none : found->second;
}

class GoldenMessages : public ::testing::Test {
protected:
    // A skip or a fatal failure here keeps the test body from running. Python is looked for first,
    // because without it the script would give no examples either and a missing interpreter would
    // count as a failure.
    void SetUp() override
    {
        if (!peer_test::pythonAvailable()) {
            GTEST_SKIP() << "python3 is missing";
        }
        // The first call runs the script and keeps its result in a static map, so later tests in
        // the same process reuse it. A script that exits with an error leaves the map empty, even
        // if it printed some examples before.
        ASSERT_FALSE(goldenExamples().empty()) << "golden_messages.py failed";
    }
};

// Each case builds one message or datagram from the field values of its reference example and
// returns the bytes written. Comparing whole byte vectors also checks lengths and the bytes of
// fields the case does not set.
TEST_F(GoldenMessages, WeWriteTheReferenceBytes)
{
    // These arrays are captured by reference or pointed to by variants, so they have to stay in
    // scope until the loop at the end has run the cases.
    uint32_t sixWords[] = {640, 480, 1, 0, 12345, 8};
    uint8_t lineBytes[] = {9, 8, 7, 6};
    uint8_t featureBytes[] = {1, 2, 3, 4};
    struct Case {
        const char* name;
        // Writing is put off until the loop calls it, so that a failed check inside a case is
        // reported under the name set by SCOPED_TRACE.
        std::function<Bytes()> write;
    };
    const Case cases[] = {
        {"event",
         [] {
             CMF_Event m(7, 3, U_LONGLONG{0, 0}, numberVariant(VT_UI4, 1));
             return allocatedFrame(m);
         }},
        {"video2d-header",
         [&] {
             CMF_Variant words;
             words.tag = VT_ARRAY_UI4;
             words.count = 6;
             words.value.u32s = sixWords;
             // The image variant announces 640 * 480 = 307200 one-byte pixels but has no data.
             // Both sizes below therefore come to 66, the bytes that go out ahead of the pixels.
             CMF_2DVideo m(0, U_LONGLONG{0, 0}, 640, 480, bytesVariant(nullptr, 307200), words);
             EXPECT_EQ(m.getMarshalSize(), 66u);
             EXPECT_EQ(m.getMarshalSizeNoImage(), 66u);
             return allocatedFrame(m);
         }},
        {"video1d",
         [&] {
             CMF_1DVideo m(2, U_LONGLONG{0, 1}, 4, 1, bytesVariant(lineBytes, 4));
             return allocatedFrame(m);
         }},
        {"feature",
         [] {
             CMF_Feature m(11, 5, U_LONGLONG{0, 6}, numberVariant(VT_I4, static_cast<uint32_t>(-1)));
             return allocatedFrame(m);
         }},
        {"feature-imagery",
         [&] {
             CMF_FeatureImagery m(3, 1, U_LONGLONG{0, 2}, 2, 2, bytesVariant(featureBytes, 4),
                                  numberVariant(VT_UI4, 77));
             return allocatedFrame(m);
         }},
        {"annotation",
         [] {
             // The double and the 64-bit position are filled in by hand, because numberVariant()
             // sets just the 32-bit member.
             CMF_Variant half;
             half.tag = VT_R8;
             half.value.f64 = 0.5;
             CMF_Variant y;
             y.tag = VT_U_LONGLONG;
             y.value.u64 = U_LONGLONG{0, 17};
             CMF_Annotation m(9, 4, y, textVariant("Score"), half);
             return allocatedFrame(m);
         }},
        {"error-info",
         [] {
             CMF_Error_Info m(-5, 2, 3, textVariant("disk full"));
             return allocatedFrame(m);
         }},
        {"rcc-config",
         [] {
             // The texts are 5, 2 and 1 characters long, so a wrong length for one of them would
             // shift the bytes behind it and show up in the comparison.
             CMF_RCC_Config m(1, 2, 1, 3, textVariant("ASCII"), 4, textVariant("\r\n"), textVariant("|"),
                              textVariant(","), textVariant(";"));
             return allocatedFrame(m);
         }},
        {"command",
         [] {
             CMF_Command m(1400, 1, 2, 0xFFFFFFFFu);
             // This toNet() writes into a buffer the caller provides and returns the number of
             // bytes written. The buffer has to be sized beforehand: 8 bytes of header and three
             // parameters of 4 bytes, 20 in total.
             Bytes frame(8 + 12);
             EXPECT_EQ(m.toNet(frame.data()), frame.size());
             return frame;
         }},
        {"sety",
         [] {
             DiscoverPacket p(DiscoverPacket::SETY);
             std::strcpy(p.name, "cam1");
             const uint8_t mac[6] = {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC};
             std::memcpy(p.mac, mac, sizeof mac);
             p.ip = 0xC0A8000A;
             p.netMask = 0xFFFFFF00;
             p.gateway = 0;
             // The image is copied into a vector while the packet still exists, and the pointer is
             // not released here. The whole fixed packet size is compared, so the unused tail of
             // each text field counts as well.
             const uint8_t* image = p.getSerialized();
             return Bytes(image, image + DiscoverPacket::kPacketSize);
         }},
        {"rply",
         [] {
             DiscoverPacket p(DiscoverPacket::RPLY);
             // Four different bytes make a wrong byte order visible, which a value such as 0 or
             // 0xFFFFFFFF would hide.
             p.setRequestWord(0x01020304);
             std::strcpy(p.productId, "LS-R8C");
             std::strcpy(p.version, "4.2.1");
             p.inUse = 1;
             // The literal holds a single backslash. This text and the name also contain commas,
             // and ReferenceDatagramsReadBack expects both texts to come back unchanged.
             std::strcpy(p.inspection, "Caps\\Lids, 2");
             p.mode = DiscoverPacket::MODE_TEACH;
             std::strcpy(p.name, "line,3");
             const uint8_t mac[6] = {0x00, 0x0D, 0x0E, 0x01, 0x02, 0xF3};
             std::memcpy(p.mac, mac, sizeof mac);
             p.ip = 0x0A000001;
             p.netMask = 0xFF000000;
             p.gateway = 0x0A0000FE;
             const uint8_t* image = p.getSerialized();
             return Bytes(image, image + DiscoverPacket::kPacketSize);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A missing example ends the test here, so that it is reported as missing and not as a
        // difference in bytes. A mismatch below is not fatal, and the remaining cases still run.
        ASSERT_FALSE(golden(c.name).empty()) << "no reference example";
        EXPECT_EQ(c.write(), golden(c.name));
    }
}

// The image buffer is sent ahead of the pixels, so its header announces them.
TEST_F(GoldenMessages, ImageHeaderAnnouncesThePixels)
{
    const Bytes& frame = golden("video2d-header");
    // The length has to be settled first, since the next line reads bytes 4 to 7 of the frame.
    ASSERT_EQ(frame.size(), 66u);
    // The length field leaves out the 8 header bytes but includes the pixels that follow
    // separately: 66 - 8 + 307200 = 307258.
    EXPECT_EQ(loadBE32(frame.data() + 4), 307258u);
}

// Reads a reference frame into a message of the class; false when refused.
template <typename Message>
std::unique_ptr<Message> readGolden(const char* name)
{
    const Bytes& frame = golden(name);
    auto message = std::make_unique<Message>();
    // A negative result from toHost() means the frame was refused. That is recorded as a failure,
    // but the message is still returned, so callers can use the pointer without a null check and
    // will then report wrong fields too.
    if (message->toHost(frame.data(), static_cast<uint32_t>(frame.size())) < 0) {
        ADD_FAILURE() << name << " refused";
    }
    return message;
}

TEST_F(GoldenMessages, ReferenceFramesReadBack)
{
    {
        auto m = readGolden<CMF_Event>("event");
        EXPECT_EQ(m->messageType, 25u);
        EXPECT_EQ(m->payloadLength, 24u);
        EXPECT_EQ(m->getEvent(), 7u);
        EXPECT_EQ(m->getXpos(), 3u);
        // The position is carried as a variant, so its tag is checked as well as the number that
        // getYpos() takes from it.
        EXPECT_EQ(m->getYposVar().tag, VT_U_LONGLONG);
        EXPECT_EQ(m->getYpos(), (U_LONGLONG{0, 0}));
        EXPECT_EQ(m->getParameter().tag, VT_UI4);
        EXPECT_EQ(m->getParameter().value.u32, 1u);
        EXPECT_EQ(m->getOwner(), 1);
    }
    {
        auto m = readGolden<CMF_1DVideo>("video1d");
        EXPECT_EQ(m->getXpos(), 2u);
        EXPECT_EQ(m->getYpos(), (U_LONGLONG{0, 1}));
        EXPECT_EQ(m->getXdim(), 4u);
        EXPECT_EQ(m->getYdim(), 1u);
        // The message was written without a parameter, and that reads back as an empty variant.
        EXPECT_EQ(m->getParameter().tag, VT_EMPTY);
        // This check is fatal because the next line reads four bytes through the pointer. If it
        // fails, the blocks after this one do not run either.
        ASSERT_EQ(m->getImagery().count, 4);
        EXPECT_EQ(Bytes(m->getImagery().value.bytes, m->getImagery().value.bytes + 4), (Bytes{9, 8, 7, 6}));
    }
    {
        auto m = readGolden<CMF_Feature>("feature");
        EXPECT_EQ(m->getFeatureId(), 11u);
        EXPECT_EQ(m->getXpos(), 5u);
        EXPECT_EQ(m->getYpos(), (U_LONGLONG{0, 6}));
        EXPECT_EQ(m->getParameter().value.i32, -1);
    }
    {
        auto m = readGolden<CMF_FeatureImagery>("feature-imagery");
        EXPECT_EQ(m->getFeatureId(), 3u);
        EXPECT_EQ(m->getXpos(), 1u);
        EXPECT_EQ(m->getXdim(), 2u);
        EXPECT_EQ(m->getYdim(), 2u);
        EXPECT_EQ(m->getParameter().value.u32, 77u);
        EXPECT_EQ(m->getImagery().count, 4);
    }
    {
        auto m = readGolden<CMF_Annotation>("annotation");
        EXPECT_EQ(m->getEvent(), 9u);
        EXPECT_EQ(m->getYpos(), (U_LONGLONG{0, 17}));
        EXPECT_STREQ(m->getParamName().value.str, "Score");
        // 0.5 has an exact binary form, so the comparison needs no tolerance.
        EXPECT_EQ(m->getParameter().value.f64, 0.5);
    }
    {
        auto m = readGolden<CMF_Error_Info>("error-info");
        EXPECT_EQ(m->messageType, 117u);
        EXPECT_EQ(m->getErrorNum(), -5);
        EXPECT_EQ(m->getErrorId(), 2);
        EXPECT_EQ(m->getErrorSeverity(), 3);
        EXPECT_STREQ(m->getErrorMessage().value.str, "disk full");
    }
    {
        auto m = readGolden<CMF_RCC_Config>("rcc-config");
        EXPECT_EQ(m->getRccId(), 2u);
        EXPECT_EQ(m->getRccEnabled(), 1u);
        EXPECT_EQ(m->getRccConnectionId(), 3u);
        EXPECT_STREQ(m->getProtocolName().value.str, "ASCII");
        EXPECT_EQ(m->getRccProtocolType(), 4u);
        EXPECT_STREQ(m->getStartFrameDelim().value.str, "\r\n");
        EXPECT_STREQ(m->getStopFrameDelim().value.str, "|");
        EXPECT_STREQ(m->getInputFieldDelim().value.str, ",");
        EXPECT_STREQ(m->getOutputFieldDelim().value.str, ";");
    }
    {
        auto m = readGolden<CMF_Command>("command");
        EXPECT_EQ(m->messageType, 1400u);
        EXPECT_EQ(m->getParamCount(), 3u);
        EXPECT_EQ(m->getParam1(), 1u);
        EXPECT_EQ(m->getParam2(), 2u);
        EXPECT_EQ(m->getParam3(), 0xFFFFFFFFu);
    }
}

// An annotation frame shares type 25 with events; read as an event it gives
// the first two variants and leaves the third.
TEST_F(GoldenMessages, AnnotationReadsAsAnEvent)
{
    // The unread third variant must not make toHost() refuse the frame, or readGolden() would
    // record a failure. The event's parameter is then the annotation's name text, not its value
    // 0.5.
    auto m = readGolden<CMF_Event>("annotation");
    EXPECT_EQ(m->getEvent(), 9u);
    EXPECT_EQ(m->getYpos(), (U_LONGLONG{0, 17}));
    EXPECT_STREQ(m->getParameter().value.str, "Score");
}

TEST_F(GoldenMessages, ReferenceDatagramsReadBack)
{
    {
        const Bytes& bytes = golden("sety");
        // The constructor gives no result to check, so a datagram it did not take in would show up
        // in the fields below.
        DiscoverPacket p(bytes.data(), bytes.size());
        EXPECT_EQ(p.getMessageType(), DiscoverPacket::SETY);
        EXPECT_STREQ(p.name, "cam1");
        EXPECT_EQ(Bytes(p.mac, p.mac + 6), (Bytes{0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC}));
        EXPECT_EQ(p.ip, 0xC0A8000Au);
        EXPECT_EQ(p.netMask, 0xFFFFFF00u);
        EXPECT_EQ(p.gateway, 0u);
        // The writing case set none of the fields from here to the mode, so they have to read back
        // as empty texts, zeros and the idle mode.
        EXPECT_STREQ(p.productId, "");
        EXPECT_STREQ(p.version, "");
        EXPECT_STREQ(p.inspection, "");
        EXPECT_EQ(p.inUse, 0);
        EXPECT_EQ(p.systemError, 0);
        EXPECT_EQ(p.mode, DiscoverPacket::MODE_IDLE);
    }
    {
        const Bytes& bytes = golden("rply");
        DiscoverPacket p(bytes.data(), bytes.size());
        EXPECT_EQ(p.getMessageType(), DiscoverPacket::RPLY);
        EXPECT_EQ(p.getRequestWord(), 0x01020304u);
        EXPECT_STREQ(p.productId, "LS-R8C");
        EXPECT_STREQ(p.version, "4.2.1");
        EXPECT_EQ(p.inUse, 1);
        EXPECT_STREQ(p.inspection, "Caps\\Lids, 2");
        EXPECT_EQ(p.mode, DiscoverPacket::MODE_TEACH);
        EXPECT_STREQ(p.name, "line,3");
        EXPECT_EQ(p.ip, 0x0A000001u);
        EXPECT_EQ(p.netMask, 0xFF000000u);
        EXPECT_EQ(p.gateway, 0x0A0000FEu);
    }
}

}  // namespace lmsx::golden_test
