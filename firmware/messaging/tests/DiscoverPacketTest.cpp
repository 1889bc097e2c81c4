// The discovery datagram: its text, escapes, parsing of received datagrams
// (including hostile ones) and a UDP round trip with message_peers.py.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "messaging/ByteOrder.h"
#include "messaging/DiscoverPacket.h"
#include "MessagePeerSupport.h"

namespace lmsx::discover_test {

// The text a serialised packet carries from byte 12, up to its zero byte.
std::string textOf(DiscoverPacket& packet)
{
    const uint8_t* image = packet.getSerialized();
    const char* text = reinterpret_cast<const char*>(image + DiscoverPacket::kTextOffset);
    // Bounded by the text size, so a text without a zero byte would not be read past the datagram.
    return std::string(text, strnlen(text, DiscoverPacket::kTextSize));
}

// A received datagram of exactly the given bytes, from a heap block of that
// size so that reading past it is reported.
DiscoverPacket receivedFrom(const std::string& bytes)
{
    auto block = std::make_unique<uint8_t[]>(bytes.size());
    std::memcpy(block.get(), bytes.data(), bytes.size());
    // The block is freed on return, so the packet must have taken over what it needs by the end of
    // its constructor.
    return DiscoverPacket(block.get(), bytes.size());
}

// A datagram of the given type whose text is exactly `text`.
std::string datagram(const char* type, const std::string& text)
{
    // Four bytes of magic, four of type and four zero bytes put the text at byte 12. The zeros are
    // built by length because a string literal would end at the first of them.
    return std::string("MRV2") + type + std::string(4, '\0') + text;
}

// Each call gives an independent packet with equal fields, which the comparison test changes one
// at a time. The gateway is not set and is written as 0.
DiscoverPacket setyExample()
{
    DiscoverPacket p(DiscoverPacket::SETY);
    std::strcpy(p.name, "cam1");
    const uint8_t mac[6] = {0x00, 0x11, 0x22, 0xAA, 0xBB, 0xCC};
    std::memcpy(p.mac, mac, sizeof mac);
    p.ip = 0xC0A8000A;  // 192.168.0.10
    p.netMask = 0xFFFFFF00;
    return p;
}

TEST(DiscoverPacket, NewPacketHasMagicTypeAndEmptyText)
{
    DiscoverPacket p(DiscoverPacket::GTIP);
    // The 13 bytes are magic, type, four zero bytes and the first byte of the text, whose zero
    // makes the text empty. An explicit length is needed because a string comparison would stop at
    // byte 8.
    EXPECT_EQ(std::memcmp(p.packet, "MRV2GTIP\0\0\0\0\0", 13), 0);
    EXPECT_EQ(p.mode, DiscoverPacket::MODE_IDLE);
    EXPECT_EQ(p.getRequestWord(), 0u);
}

TEST(DiscoverPacket, TextOfEachType)
{
    DiscoverPacket sety = setyExample();
    // Addresses are written as signed decimals: 0xC0A8000A is 3232235530, and less 2^32 that is
    // -1062731766. In the same way the mask 0xFFFFFF00 becomes -256.
    EXPECT_EQ(textOf(sety), "Name=cam1,MAC=00:11:22:AA:BB:CC,IP=-1062731766,NetMask=-256,Gateway=0,");

    DiscoverPacket reply(DiscoverPacket::RPLY);
    std::strcpy(reply.productId, "LS");
    std::strcpy(reply.version, "1.0");
    reply.inUse = 1;
    std::strcpy(reply.inspection, "Caps");
    reply.systemError = 1;
    reply.ip = 0x0A000001;
    const struct {
        int mode;
        const char* written;
    } modes[] = {{DiscoverPacket::MODE_INSPECT, "inspect"},
                 {DiscoverPacket::MODE_TEACH, "teach"},
                 {DiscoverPacket::MODE_EVALUATE, "evaluate"},
                 {DiscoverPacket::MODE_IDLE, "idle"},
                 {3, "idle"}};
    for (const auto& m : modes) {
        // The same packet is changed and serialised again, so the text has to be rebuilt on each
        // call. The value 3 is none of the named modes and is written as idle.
        reply.mode = m.mode;
        EXPECT_EQ(textOf(reply), std::string("ProductID=LS,Version=1.0,InUse=1,Inspection=Caps,Mode=") + m.written +
                                     ",SystemError=1,Name=,MAC=00:00:00:00:00:00,IP=167772161,NetMask=0,Gateway=0,");
    }
}

TEST(DiscoverPacket, EscapedValuesReadBack)
{
    // Commas and backslashes each gain a backslash in front. The trailing backslash matters most:
    // written singly, it would escape the comma that ends the pair.
    const char* names[] = {"cam,1", "a\\b", "\\,\\,", ",", "trailing\\"};
    const char* written[] = {"cam\\,1", "a\\\\b", "\\\\\\,\\\\\\,", "\\,", "trailing\\\\"};
    for (size_t i = 0; i < std::size(names); ++i) {
        SCOPED_TRACE(names[i]);
        DiscoverPacket p(DiscoverPacket::SETY);
        std::strcpy(p.name, names[i]);
        // The 5 is the length of "Name=" and the 1 is the closing comma. For "cam,1" the escaped
        // value has 6 characters, so 12 are compared.
        EXPECT_EQ(textOf(p).substr(0, 5 + std::strlen(written[i]) + 1), std::string("Name=") + written[i] + ",");
        DiscoverPacket back(p.getSerialized(), DiscoverPacket::kPacketSize);
        EXPECT_STREQ(back.name, names[i]);
        EXPECT_TRUE(back.IsEqual(p));
    }
}

TEST(DiscoverPacket, ReceivedValues)
{
    struct Case {
        const char* name;
        std::string text;
        std::function<void(const DiscoverPacket&)> check;
    };
    const Case cases[] = {
        {"mode teach", "Mode=teach,", [](const DiscoverPacket& p) { EXPECT_EQ(p.mode, DiscoverPacket::MODE_TEACH); }},
        {"mode idle", "Mode=idle,", [](const DiscoverPacket& p) { EXPECT_EQ(p.mode, DiscoverPacket::MODE_IDLE); }},
        {"mode missing", "Name=x,", [](const DiscoverPacket& p) { EXPECT_EQ(p.mode, DiscoverPacket::MODE_IDLE); }},
        {"short MAC numbers", "MAC=0:1:2:a:b:c,",
         [](const DiscoverPacket& p) {
             const uint8_t mac[6] = {0, 1, 2, 0x0A, 0x0B, 0x0C};
             EXPECT_EQ(std::memcmp(p.mac, mac, 6), 0);
         }},
        {"MAC of three numbers", "MAC=aa:BB:1ff,",
         [](const DiscoverPacket& p) {
             // A number wider than a byte keeps its low eight bits, so 1ff gives FF, and numbers
             // that are missing leave zeros.
             const uint8_t mac[6] = {0xAA, 0xBB, 0xFF, 0, 0, 0};
             EXPECT_EQ(std::memcmp(p.mac, mac, 6), 0);
         }},
        {"flags as numbers", "InUse=2,SystemError=0,",
         [](const DiscoverPacket& p) {
             // A flag is stored as 0 or 1, so the 2 received becomes 1.
             EXPECT_EQ(p.inUse, 1);
             EXPECT_EQ(p.systemError, 0);
         }},
        {"addresses", "IP=-1062731775,NetMask=-256,Gateway=,",
         [](const DiscoverPacket& p) {
             // The signed decimal turns back into the unsigned address, and an empty value reads
             // as 0.
             EXPECT_EQ(p.ip, 0xC0A80001u);
             EXPECT_EQ(p.netMask, 0xFFFFFF00u);
             EXPECT_EQ(p.gateway, 0u);
         }},
        {"first matching pair wins", "Name=one,Name=two,",
         [](const DiscoverPacket& p) { EXPECT_STREQ(p.name, "one"); }},
        {"escaped comma does not end a pair", "Inspection=a\\,Name=b,Name=c,",
         [](const DiscoverPacket& p) {
             // The escaped comma belongs to the value, so the "Name=b" inside it is not taken for
             // a key and the later pair supplies the name.
             EXPECT_STREQ(p.inspection, "a,Name=b");
             EXPECT_STREQ(p.name, "c");
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.check(receivedFrom(datagram("RPLY", c.text + '\0')));
    }
}

// Received text is bounded by the fields it fills and by the datagram:
// values are cut to their buffers, the text ends at byte 500 with or without
// a zero byte, and a backslash with nothing after it ends the text.
TEST(DiscoverPacket, HostileTextStaysWithinItsBounds)
{
    const std::string longName(300, 'n');
    {
        const DiscoverPacket p = receivedFrom(datagram("RPLY", "Name=" + longName + ",ProductID=" + longName + "\0"));
        // One byte less than the buffer, as the last one holds the terminator.
        EXPECT_EQ(std::string(p.name), longName.substr(0, sizeof p.name - 1));
        EXPECT_EQ(std::string(p.productId), longName.substr(0, sizeof p.productId - 1));
    }
    {
        // 500 bytes and no zero byte: the last value runs to the end.
        std::string text = "Version=" + std::string(DiscoverPacket::kTextSize - 8 - 1, 'v') + "w";
        const DiscoverPacket p = receivedFrom(datagram("RPLY", text));
        EXPECT_EQ(std::string(p.version), std::string(sizeof p.version - 1, 'v'));
        EXPECT_STREQ(p.name, "");
    }
    {
        // A datagram longer than 500 bytes: what follows byte 499 is not text.
        std::string text = std::string(DiscoverPacket::kTextSize - 3, 'x') + ",IP" + "=5,";
        const DiscoverPacket p = receivedFrom(datagram("RPLY", text));
        // 497 characters and ",IP" fill the 500 bytes, so the key ends exactly where the text does
        // and the "=5," behind it must not be read as its value.
        EXPECT_EQ(p.ip, 0u);
    }
    {
        // The backslash before the zero byte must not carry the reader past it.
        const DiscoverPacket p = receivedFrom(datagram("RPLY", std::string("Name=ab\\\0,IP=5,", 16)));
        EXPECT_STREQ(p.name, "ab");
        // The explicit length of 16 keeps the bytes after the embedded zero, so "IP=5" really is
        // in the datagram and a reader that ran on would find it.
        EXPECT_EQ(p.ip, 0u);
    }
    {
        // The same at the very end of the datagram.
        std::string text = "Gateway=1," + std::string(DiscoverPacket::kTextSize - 10 - 1, 'g') + "\\";
        const DiscoverPacket p = receivedFrom(datagram("RPLY", text));
        EXPECT_EQ(p.gateway, 1u);
        // "Name=", 494 letters and a backslash again make 500 bytes, this time with the backslash
        // inside the value being looked up.
        const std::string name = "Name=" + std::string(DiscoverPacket::kTextSize - 6, 'q') + "\\";
        const DiscoverPacket q = receivedFrom(datagram("RPLY", name));
        EXPECT_EQ(std::string(q.name), std::string(sizeof q.name - 1, 'q'));
    }
    {
        // A key ending the text has no value.
        const DiscoverPacket p = receivedFrom(datagram("RPLY", std::string("Name", 4)));
        EXPECT_STREQ(p.name, "");
    }
    // Nothing at all, part of the magic, and a complete header without text: in each case the name
    // must stay empty.
    for (size_t count : {size_t{0}, size_t{3}, size_t{12}}) {
        const DiscoverPacket p = receivedFrom(datagram("RPLY", "Name=x,").substr(0, count));
        EXPECT_STREQ(p.name, "");
    }
}

// A text too long for the datagram once escaped is cut, string by string,
// so that the addresses and the MAC always arrive.
TEST(DiscoverPacket, OverlongTextIsCutAndStillCarriesTheAddresses)
{
    DiscoverPacket p(DiscoverPacket::RPLY);
    // Every one of these characters needs an escape, so the written value is twice as long as the
    // field, which drives the text beyond its 500 bytes.
    std::memset(p.productId, ',', sizeof p.productId - 1);
    std::memset(p.version, '\\', sizeof p.version - 1);
    std::memset(p.inspection, ',', sizeof p.inspection);  // not even terminated
    std::memset(p.name, ',', sizeof p.name - 1);
    p.mac[5] = 0x42;
    p.ip = 0xC0A80001;
    p.netMask = 0xFFFFFF00;
    p.gateway = 0xC0A800FE;

    const DiscoverPacket back(p.getSerialized(), DiscoverPacket::kPacketSize);
    EXPECT_EQ(p.packet[DiscoverPacket::kPacketSize - 1], 0) << "the text ends inside the datagram";
    EXPECT_TRUE(back.SharesMac(p));
    EXPECT_EQ(back.ip, p.ip);
    EXPECT_EQ(back.netMask, p.netMask);
    EXPECT_EQ(back.gateway, p.gateway);
    // Accepts a value that was shortened but not emptied. The lengths are bounded by the field
    // size because the inspection field has no terminator to stop at.
    const auto isPrefix = [](const char* cut, const char* full, size_t size) {
        return std::strncmp(cut, full, strnlen(cut, size)) == 0 && strnlen(cut, size) > 0;
    };
    EXPECT_TRUE(isPrefix(back.productId, p.productId, sizeof p.productId));
    EXPECT_TRUE(isPrefix(back.version, p.version, sizeof p.version));
    EXPECT_TRUE(isPrefix(back.inspection, p.inspection, sizeof p.inspection));
    EXPECT_TRUE(isPrefix(back.name, p.name, sizeof p.name));
}

TEST(DiscoverPacket, ComparisonsAndOrder)
{
    DiscoverPacket low(DiscoverPacket::RPLY);
    low.ip = 0x0A000001;  // 10.0.0.1
    DiscoverPacket high(DiscoverPacket::RPLY);
    high.ip = 0xC0A80001;  // 192.168.0.1, negative as a signed number
    std::vector<DiscoverPacket> found{high, low};
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found.front().ip, low.ip);

    DiscoverPacket a = setyExample();
    DiscoverPacket b = setyExample();
    EXPECT_TRUE(a.IsEqual(b));
    EXPECT_TRUE(a.SharesMac(b));
    // The inspection name counts for IsEqual although the text of a SETY packet does not carry it;
    // SharesMac looks past it.
    std::strcpy(b.inspection, "other");
    EXPECT_FALSE(a.IsEqual(b));
    EXPECT_TRUE(a.SharesMac(b));
    b.mac[0] = 1;
    EXPECT_FALSE(a.SharesMac(b));
}

// A DISC to the python responder and its RPLY back, over loopback UDP.
TEST(DiscoverPacket, RoundTripWithAPeerOverUdp)
{
    if (!peer_test::pythonAvailable()) {
        GTEST_SKIP() << "python3 is missing";
    }
    peer_test::PeerProcess peer(peer_test::peerScript("message_peers.py") + " discovery");
    ASSERT_TRUE(peer.started());
    // The responder prints its port on its first line. Text that is not a number gives 0, which
    // the check below rejects.
    const int port = std::atoi(peer.readLine().c_str());
    ASSERT_GT(port, 0) << "the responder did not bind";

    const int sock = socket(AF_INET, SOCK_DGRAM, 0);
    ASSERT_GE(sock, 0);
    // Datagrams can be lost, so without a limit a missing reply would block recv for good.
    peer_test::limitReceiveTime(sock);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    to.sin_port = htons(static_cast<uint16_t>(port));

    DiscoverPacket request(DiscoverPacket::DISC);
    request.setRequestWord(0xCAFE0001);
    // Holds both characters that need an escape, so the python side has to undo the escapes on its
    // own.
    std::strcpy(request.name, "pc\\desk,1");
    EXPECT_EQ(sendto(sock, request.getSerialized(), DiscoverPacket::kPacketSize, 0, reinterpret_cast<sockaddr*>(&to),
                     sizeof to),
              static_cast<ssize_t>(DiscoverPacket::kPacketSize));

    // Larger than a packet on purpose of the length check: recv cuts a datagram to the buffer, and
    // with an exact fit an overlong reply would look correct.
    uint8_t answer[DiscoverPacket::kPacketSize + 100];
    const ssize_t received = recv(sock, answer, sizeof answer, 0);
    // Closed before the assertions that can leave the test early, so the socket is released on
    // those paths too.
    close(sock);
    EXPECT_EQ(peer.finish(), 0) << "the responder found the request malformed";
    // Has to hold before the packet is built: a timeout gives -1, which as a size_t would be an
    // enormous length.
    ASSERT_EQ(received, static_cast<ssize_t>(DiscoverPacket::kPacketSize));

    const DiscoverPacket reply(answer, static_cast<size_t>(received));
    EXPECT_EQ(loadBE32(reply.packet), DiscoverPacket::kMagic);
    EXPECT_EQ(reply.getMessageType(), DiscoverPacket::RPLY);
    // The responder returns the request word unchanged, which ties the reply to this request.
    EXPECT_EQ(reply.getRequestWord(), 0xCAFE0001u);
    EXPECT_STREQ(reply.name, "line,3");
    EXPECT_STREQ(reply.inspection, "Caps\\Lids, 2");
    EXPECT_EQ(reply.mode, DiscoverPacket::MODE_TEACH);
    EXPECT_EQ(reply.ip, 0x0A000001u);
}

}  // namespace lmsx::discover_test
