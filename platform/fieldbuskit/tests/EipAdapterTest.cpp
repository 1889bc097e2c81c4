// The adapter's encapsulation, Message Router and fixed objects, driven
// in-process through a recording host.
#include "fieldbuskit/EipAdapter.h"

#include <gtest/gtest.h>

#include <string>

#include "EipTestHost.h"

namespace {

using namespace eiptest;

// Encapsulation commands and their answers on a session.
TEST(EipAdapterTest, RegistersOneSessionPerConnection)
{
    AdapterRig rig;
    // The later cases rely on this session: the first row is a valid registration, refused only
    // because the connection already has one.
    EXPECT_NE(rig.session, 0u);

    struct Case {
        const char* what;
        Bytes data;
        uint32_t status;
    };
    // The data is a 16-bit protocol version followed by 16-bit option flags, low byte first, so
    // {1, 0, 1, 0} is version 1 with flags 1. Exactly four bytes are accepted; the last two rows
    // miss that on either side.
    const Case cases[] = {
        {"second registration on the connection", {1, 0, 0, 0}, 0x01},
        {"protocol version 2", {2, 0, 0, 0}, 0x69},
        {"option flags set", {1, 0, 1, 0}, 0x69},
        {"data too short", {1, 0}, 0x65},
        {"data too long", {1, 0, 0, 0, 0}, 0x65},
    };
    for (const Case& c : cases) {
        const EncapAnswer answer = parseEncap(rig.exchange(encap(0x65, 0, c.data)));
        EXPECT_EQ(answer.command, 0x65) << c.what;
        EXPECT_EQ(answer.status, c.status) << c.what;
        // The sender context has to come back unchanged even in a refusal, since a client uses it
        // to match answers to requests.
        EXPECT_EQ(answer.context, 0x1122334455667788u) << c.what;
    }

    // A fresh connection gets a handle of its own.
    rig.adapter.accept(8);
    // The trailing 8 is the socket the frame arrives on; on the rig's own socket this registration
    // would be refused like the first case.
    const EncapAnswer other = parseEncap(rig.exchange(encap(0x65, 0, {1, 0, 0, 0}), 8));
    EXPECT_EQ(other.status, 0u);
    EXPECT_NE(other.session, 0u);
    EXPECT_NE(other.session, rig.session);
}

TEST(EipAdapterTest, AnswersCommandsByTheEncapsulationRules)
{
    AdapterRig rig;
    // A valid read of the identity object's first attribute, so a refusal below can only come from
    // the encapsulation around it.
    const Bytes identity = cipRequest(0x0E, 0x01, 1, 1);
    struct Case {
        const char* what;
        Bytes frame;
        bool answered;
        uint32_t status;
    };
    // In the row without the null address item, the data is an interface handle (4 bytes), a
    // timeout (2), an item count of 1 and then an empty 0xB2 data item. The session there is
    // valid, so only the item list can cause 0x03.
    const Case cases[] = {
        {"SendRRData under a wrong session", encap(0x6F, rig.session + 1, rrData(identity)), true, 0x64},
        {"SendUnitData under a wrong session", encap(0x70, 0, {}), true, 0x64},
        {"unknown command", encap(0x0099, rig.session, {}), true, 0x01},
        {"SendRRData without the null address item", encap(0x6F, rig.session, {0, 0, 0, 0, 0, 0, 1, 0, 0xB2, 0, 0, 0}),
         true, 0x03},
        {"NOP", encap(0x00, 0, {1, 2, 3}), false, 0},
    };
    for (const Case& c : cases) {
        const Bytes answer = rig.exchange(c.frame);
        EXPECT_EQ(!answer.empty(), c.answered) << c.what;
        // A command that is not answered leaves no header to parse, so its status column is
        // unused.
        if (c.answered) {
            EXPECT_EQ(parseEncap(answer).status, c.status) << c.what;
        }
    }
    // Non-zero options are discarded without an answer.
    Bytes optioned = encap(0x6F, rig.session, rrData(identity));
    // Byte 20 is the low byte of the options field: command 2, length 2, session 4, status 4 and
    // sender context 8 bytes come before it.
    optioned[20] = 1;
    EXPECT_TRUE(rig.exchange(optioned).empty());
    EXPECT_TRUE(rig.host.closed.empty());

    // Unregistering the session gets no answer; its visible effect is that the adapter has the
    // host close the socket. The check just above shows that the discarded frame had not closed it
    // already.
    EXPECT_TRUE(rig.exchange(encap(0x66, rig.session, {})).empty());
    EXPECT_EQ(rig.host.closed, std::vector<int>{AdapterRig::kSocket});
    // The record is gone: later bytes of that socket are dropped.
    EXPECT_TRUE(rig.exchange(encap(0x63, 0, {})).empty());
}

TEST(EipAdapterTest, ListIdentityCarriesTheIdentityAndOurAddress)
{
    AdapterRig rig;
    // The 54 bytes are made up of version 2, socket address 16, five 16-bit fields 10, serial
    // number 4, name with its length byte 21 and state 1. The socket address is in network byte
    // order, while the other numbers are low byte first.
    const Bytes item = {
        0x01, 0x00, 0x0C, 0x00, 0x36, 0x00,              // one item, type 0x0C, 54 bytes
        0x01, 0x00,                                      // encapsulation version
        0x00, 0x02, 0xAF, 0x12, 0xC0, 0xA8, 0x00, 0x0A,  // AF_INET, port 44818, 192.168.0.10
        0, 0, 0, 0, 0, 0, 0, 0,
        0x98, 0x05,                                      // vendor
        0x00, 0x00,                                      // device type
        0x01, 0x00,                                      // product code
        0x01, 0x01,                                      // revision
        0x00, 0x00,                                      // status
        0x33, 0x22, 0x11, 0x00,                          // serial number
        20, 'M', 'e', 'r', 'v', 'a', 'n', 'e', ' ', 'L', 'u', 'm', 'i', 's', 'i', 'g', 'h', 't', ' ', 'V', 'S',
        0xFF,                                            // state
    };
    const EncapAnswer overTcp = parseEncap(rig.exchange(encap(0x63, 0, {})));
    EXPECT_EQ(overTcp.data, item);

    const Bytes request = encap(0x63, 0, {});
    rig.adapter.udpData(0x7F000005, 50000, request.data(), request.size());
    ASSERT_EQ(rig.host.udp.size(), 1u);
    EXPECT_EQ(rig.host.udp[0].ip, 0x7F000005u);
    EXPECT_EQ(rig.host.udp[0].port, 50000);
    EXPECT_EQ(parseEncap(rig.host.udp[0].data).data, item);
}

TEST(EipAdapterTest, ListsServicesAndNoInterfaces)
{
    AdapterRig rig;
    // One item of type 0x0100 with a length of 0x14 = 20 bytes: version 2, capability flags 2 and
    // a 16-byte name field. The name has 14 characters, so two zero bytes are appended to fill the
    // field.
    Bytes services = {0x01, 0x00, 0x00, 0x01, 0x14, 0x00, 0x01, 0x00, 0x20, 0x01};
    const std::string name = "Communications";
    services.insert(services.end(), name.begin(), name.end());
    services.insert(services.end(), {0, 0});
    EXPECT_EQ(parseEncap(rig.exchange(encap(0x04, 0, {}))).data, services);
    EXPECT_EQ(parseEncap(rig.exchange(encap(0x64, 0, {}))).data, (Bytes{0, 0}));
}

// Datagrams serve only the list commands, and only whole frames.
TEST(EipAdapterTest, DatagramsServeOnlyTheListCommands)
{
    AdapterRig rig;
    const Bytes identity = encap(0x63, 0, {});
    // ListServices is allowed in a datagram, so this one can only be refused for its size: the
    // header announces two data bytes and one is left after the cut.
    Bytes shortOfItsLength = encap(0x04, 0, {1, 2});
    shortOfItsLength.pop_back();
    // The first two are whole frames whose commands need a connection. The third stops one byte
    // before the end of the 24-byte header.
    const Bytes refused[] = {
        encap(0x65, 0, {1, 0, 0, 0}),
        encap(0x6F, rig.session, rrData(cipRequest(0x0E, 0x01, 1, 1))),
        Bytes(identity.begin(), identity.begin() + 23),
        shortOfItsLength,
    };
    for (const Bytes& datagram : refused) {
        rig.adapter.udpData(0x7F000005, 50000, datagram.data(), datagram.size());
    }
    // One check after the loop covers all four datagrams, because a single answer to any of them
    // would leave an entry.
    EXPECT_TRUE(rig.host.udp.empty());
}

TEST(EipAdapterTest, ReassemblesFramesFromAnySplitOfTheStream)
{
    AdapterRig rig;
    const Bytes one = encap(0x63, 0, {});
    const Bytes two = encap(0x64, 0, {});
    Bytes stream = one;
    stream.insert(stream.end(), two.begin(), two.end());
    // Byte by byte, then both frames in one receive.
    size_t answers = 0;
    for (uint8_t byte : stream) {
        rig.adapter.tcpData(AdapterRig::kSocket, &byte, 1);
    }
    answers += rig.host.tcp.size();
    // Cleared so that index 1 below is the second answer of the joined receive and not one from
    // the byte-by-byte pass.
    rig.host.tcp.clear();
    rig.adapter.tcpData(AdapterRig::kSocket, stream.data(), stream.size());
    answers += rig.host.tcp.size();
    // Two frames sent twice: each pass has to give two answers, whatever the split.
    EXPECT_EQ(answers, 4u);
    EXPECT_EQ(parseEncap(rig.host.tcp[1].data).command, 0x64);

    // A header announcing more than any frame closes the connection.
    Bytes tooLong = encap(0x6F, rig.session, {});
    // Bytes 2 and 3 are the length field, now 65535. Only the header is sent, so the adapter has
    // to close on the announced length without waiting for data.
    tooLong[2] = 0xFF;
    tooLong[3] = 0xFF;
    EXPECT_TRUE(rig.exchange(tooLong).empty());
    EXPECT_EQ(rig.host.closed, std::vector<int>{AdapterRig::kSocket});
}

// Get_Attribute_Single of the fixed objects.
TEST(EipAdapterTest, ObjectsAnswerTheirAttributes)
{
    AdapterRig rig;
    struct Case {
        uint16_t classId;
        uint16_t instance;
        int attribute;
        Bytes value;
    };
    const Case cases[] = {
        {0x01, 1, 1, {0x98, 0x05}},
        {0x01, 1, 2, {0, 0}},
        {0x01, 1, 3, {1, 0}},
        {0x01, 1, 4, {1, 1}},
        {0x01, 1, 6, {0x33, 0x22, 0x11, 0x00}},
        {0x01, 1, 8, {0xFF}},
        {0x01, 0, 1, {1, 0}},  // class revision
        {0x02, 1, 1, {7, 0, 0x01, 0, 0x02, 0, 0x04, 0, 0x06, 0, 0x67, 0, 0xF5, 0, 0xF6, 0}},
        {0xF5, 1, 1, {1, 0, 0, 0}},
        {0xF5, 1, 3, {0, 0, 0, 0}},
        {0xF5, 1, 4, {2, 0, 0x20, 0xF6, 0x24, 0x01}},
        {0xF5, 1, 5, {0x0A, 0, 0xA8, 0xC0, 0, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {0xF5, 1, 6, {9, 0, 'l', 'u', 'm', 'i', 's', 'i', 'g', 'h', 't', 0}},
        {0xF6, 1, 1, {100, 0, 0, 0}},
        {0xF6, 1, 2, {0x0F, 0, 0, 0}},
        {0xF6, 1, 3, {0x00, 0x11, 0x22, 0x33, 0x44, 0x55}},
    };
    for (const Case& c : cases) {
        const CipAnswer answer = rig.call(cipRequest(0x0E, c.classId, c.instance, c.attribute));
        // A CIP answer carries the request's service with the high bit set: 0x0E | 0x80 = 0x8E.
        EXPECT_EQ(answer.service, 0x8E);
        EXPECT_EQ(answer.status, 0) << c.classId << "/" << c.instance << "/" << c.attribute;
        EXPECT_EQ(answer.data, c.value) << c.classId << "/" << c.instance << "/" << c.attribute;
    }
    // Get_Attributes_All of the identity: attributes 1 to 7 in order.
    const CipAnswer all = rig.call(cipRequest(0x01, 0x01, 1));
    ASSERT_EQ(all.data.size(), 2u + 2 + 2 + 2 + 2 + 4 + 21);
    // The five 16-bit attributes and the 4-byte serial number fill offsets 0 to 13, so offset 14
    // is the length byte of the product name.
    EXPECT_EQ(all.data[14], 20);
}

TEST(EipAdapterTest, RefusesWhatNoObjectServes)
{
    AdapterRig rig;
    struct Case {
        const char* what;
        Bytes request;
        uint8_t status;
    };
    // The rows go from requests that reach an object but ask for something it does not offer,
    // through malformed paths, to Unconnected Send. The nested one embeds a complete 8-byte
    // request that is itself an Unconnected Send; the last one announces 9 embedded bytes and
    // supplies 1.
    const Case cases[] = {
        {"unknown attribute", cipRequest(0x0E, 0x01, 1, 99), 0x14},
        {"unknown instance", cipRequest(0x0E, 0x01, 2, 1), 0x05},
        {"set of a fixed attribute", cipRequest(0x10, 0xF5, 1, 6, {0, 0}), 0x0E},
        {"unknown common service", cipRequest(0x05, 0x01, 1), 0x08},
        {"vendor service without a vendor hook answer", cipRequest(0x40, 0x01, 1), 0x08},
        {"unknown class", cipRequest(0x0E, 0x64, 1, 1), 0x05},
        {"path size past the data", {0x0E, 9, 0x20, 0x01}, 0x26},
        {"no class segment", {0x0E, 1, 0x24, 0x01}, 0x04},
        {"32-bit logical format", {0x0E, 2, 0x22, 0x01, 0x24, 0x01}, 0x04},
        {"nested unconnected send",
         cipRequest(0x52, 0x06, 1, -1, {0x0A, 0x0E, 8, 0, 0x52, 2, 0x20, 0x06, 0x24, 1, 0, 0}), 0x08},
        {"unconnected send shorter than its request", cipRequest(0x52, 0x06, 1, -1, {0x0A, 0x0E, 9, 0, 1}), 0x13},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rig.call(c.request).status, c.status) << c.what;
    }
}

TEST(EipAdapterTest, HandsVendorRequestsToTheHooks)
{
    AdapterRig rig;
    // The two requests below are the same ones the previous test sees refused with 0x08 and 0x05,
    // so the difference comes from the host's hooks alone.
    rig.host.vendorAnswers = true;
    const CipAnswer service = rig.call(cipRequest(0x40, 0x01, 1));
    EXPECT_EQ(service.status, 0);
    EXPECT_EQ(service.data, Bytes{0x40});
    const CipAnswer object = rig.call(cipRequest(0x0E, 0x64, 1, 1));
    // A failure chosen by the hook, with its extended status word, has to reach the client
    // unchanged; the word here equals the class id asked for.
    EXPECT_EQ(object.status, 0x1F);
    EXPECT_EQ(object.extended, std::vector<uint16_t>{0x64});
}

TEST(EipAdapterTest, UnconnectedSendServesItsEmbeddedRequest)
{
    AdapterRig rig;
    // Two timing bytes come first, then the embedded request's size, the request and the route
    // path. No pad byte is needed before the route, as a request made of service, path size and
    // whole path words has an even size.
    Bytes data = {0x0A, 0x0E};
    const Bytes embedded = cipRequest(0x0E, 0x01, 1, 7);
    put16(data, uint16_t(embedded.size()));
    data.insert(data.end(), embedded.begin(), embedded.end());
    data.insert(data.end(), {1, 0, 0x01, 0x00});  // route path: backplane, slot 0
    const CipAnswer answer = rig.call(cipRequest(0x52, 0x06, 1, -1, data));
    // The answer is that of the embedded read, 0x8E, and not one for service 0x52.
    EXPECT_EQ(answer.service, 0x8E);
    EXPECT_EQ(answer.status, 0);
    // The product name is a length byte and 20 characters.
    EXPECT_EQ(answer.data.size(), 21u);
}

// A Multiple Service Packet of the given requests.
Bytes multipleServicePacket(const std::vector<Bytes>& requests)
{
    Bytes data;
    put16(data, uint16_t(requests.size()));
    // Offsets count from the start of the service count, so the first request follows the count
    // and the offset table: with two requests it starts at 2 + 2 * 2 = 6.
    size_t offset = 2 + 2 * requests.size();
    for (const Bytes& request : requests) {
        put16(data, uint16_t(offset));
        offset += request.size();
    }
    for (const Bytes& request : requests) {
        data.insert(data.end(), request.begin(), request.end());
    }
    return cipRequest(0x0A, 0x02, 1, -1, data);
}

// The embedded answers of a Multiple Service Packet answer.
std::vector<CipAnswer> embeddedAnswers(const CipAnswer& answer)
{
    std::vector<CipAnswer> answers;
    const size_t count = get16(answer.data, 0);
    for (size_t i = 0; i < count; ++i) {
        const size_t start = get16(answer.data, 2 + 2 * i);
        // An answer ends where the next one starts, and the last one ends with the data. The next
        // offset is entry i + 1 of the table, at 2 + 2 * (i + 1) = 4 + 2 * i.
        const size_t end = i + 1 < count ? get16(answer.data, 4 + 2 * i) : answer.data.size();
        // Offsets that run backwards or past the data give an empty answer here, so a bad reply
        // fails the expectations without reading outside the buffer.
        answers.push_back(start <= end && end <= answer.data.size()
                              ? parseCip(answer.data.data() + start, end - start)
                              : CipAnswer());
    }
    return answers;
}

TEST(EipAdapterTest, MultipleServicePacketServesEachRequestInTurn)
{
    AdapterRig rig;
    const Bytes vendor = cipRequest(0x0E, 0x01, 1, 1);
    const Bytes size = cipRequest(0x0E, 0x04, 101, 4);
    const Bytes unknown = cipRequest(0x0E, 0x01, 1, 99);
    // This assembly's data is 480 bytes, so two such reads in one packet are what overflows the
    // reply in the last case.
    const Bytes assembly = cipRequest(0x0E, 0x04, 104, 3);
    struct Case {
        const char* what;
        Bytes request;
        uint8_t status;
        std::vector<uint8_t> embedded;  // each embedded answer's status
    };
    Bytes badOffset = multipleServicePacket({vendor, size});
    // The service, path size and two path segments take 6 bytes, the count 2 and the first offset
    // 2, so byte 10 is the low byte of the second offset.
    badOffset[10] = 0xFF;  // the second offset past the data
    // A failing embedded request does not stop the others: the packet reports 0x1E and each answer
    // keeps its own status. A packet that is malformed, or whose answers do not fit, is refused as
    // a whole, which the empty lists stand for.
    const Case cases[] = {
        {"two reads", multipleServicePacket({vendor, size}), 0x00, {0x00, 0x00}},
        {"a read of an unknown attribute", multipleServicePacket({vendor, unknown}), 0x1E, {0x00, 0x14}},
        {"a nested packet", multipleServicePacket({multipleServicePacket({vendor})}), 0x1E, {0x08}},
        {"an offset past the data", badOffset, 0x20, {}},
        {"no services", cipRequest(0x0A, 0x02, 1, -1, {0, 0}), 0x13, {}},
        {"answers beyond one reply", multipleServicePacket({assembly, assembly}), 0x11, {}},
    };
    for (const Case& c : cases) {
        const CipAnswer answer = rig.call(c.request);
        EXPECT_EQ(answer.service, 0x8A) << c.what;
        EXPECT_EQ(answer.status, c.status) << c.what;
        std::vector<uint8_t> statuses;
        // A packet refused as a whole has no answer table to parse, so the parser is skipped when
        // no embedded status is expected.
        for (const CipAnswer& embedded : c.embedded.empty() ? std::vector<CipAnswer>() : embeddedAnswers(answer)) {
            statuses.push_back(embedded.status);
        }
        EXPECT_EQ(statuses, c.embedded) << c.what;
    }
    const std::vector<CipAnswer> two = embeddedAnswers(rig.call(multipleServicePacket({vendor, size})));
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(two[0].data, (Bytes{0x98, 0x05}));
    EXPECT_EQ(two[1].service, 0x8E);
    // 0x01E0 is 480, the size of assembly 101 in bytes; finding it second shows that answers keep
    // the order of the requests.
    EXPECT_EQ(two[1].data, (Bytes{0xE0, 0x01}));
}

Bytes wordsLow(const std::vector<uint16_t>& words)
{
    // Assembly data travels low byte first, so 0xA001 becomes 0x01, 0xA0.
    Bytes bytes;
    for (uint16_t word : words) {
        put16(bytes, word);
    }
    return bytes;
}

TEST(EipAdapterTest, AssembliesReadAndWriteLowByteFirstUnderTheLock)
{
    AdapterRig rig;
    for (int i = 0; i < 960; ++i) {
        // The low byte is 1 throughout and the high byte follows the index, so swapped bytes or a
        // wrong start show up in the words checked below.
        rig.host.output[i] = uint16_t(0x100 * i + 1);
    }
    const CipAnswer small = rig.call(cipRequest(0x0E, 0x04, 100, 3));
    EXPECT_EQ(small.data.size(), 32u);
    EXPECT_EQ(get16(small.data, 2), 0x0101);
    const CipAnswer last = rig.call(cipRequest(0x0E, 0x04, 104, 3));
    ASSERT_EQ(last.data.size(), 480u);
    // Assemblies 101 to 104 cover 240 words each, so 104 starts at word 3 * 240 = 720. That is
    // 0x2D0, and the pattern cut to 16 bits gives 0xD001.
    EXPECT_EQ(get16(last.data, 0), uint16_t(0x100 * 720 + 1));
    EXPECT_EQ(rig.call(cipRequest(0x0E, 0x04, 101, 4)).data, (Bytes{0xE0, 0x01}));
    EXPECT_TRUE(rig.call(cipRequest(0x0E, 0x04, 128, 3)).data.empty());
    // Every lock taken has to be released, on reads with and without data.
    EXPECT_EQ(rig.host.locks, rig.host.unlocks);
    EXPECT_GE(rig.host.locks, 2);

    std::vector<uint16_t> words(240);
    for (int i = 0; i < 240; ++i) {
        words[i] = uint16_t(0xA000 + i);
    }
    EXPECT_EQ(rig.call(cipRequest(0x10, 0x04, 112, 3, wordsLow(words))).status, 0);
    EXPECT_EQ(rig.host.input[0], 0xA000);
    EXPECT_EQ(rig.host.input[239], 0xA000 + 239);
    // The word just past the assembly must stay untouched by a 240-word write.
    EXPECT_EQ(rig.host.input[240], 0);
    EXPECT_EQ(rig.host.written, (std::vector<std::pair<uint16_t, uint16_t>>{{112, 240}}));

    struct Case {
        const char* what;
        Bytes request;
        uint8_t status;
    };
    // A write has to match the assembly exactly: 478 bytes are too few (0x13) and 482 too many
    // (0x15). Attributes that exist but cannot be set answer 0x0E, unlike an unknown instance or
    // attribute.
    const Case cases[] = {
        {"set of 239 words", cipRequest(0x10, 0x04, 112, 3, Bytes(478, 0)), 0x13},
        {"set of 241 words", cipRequest(0x10, 0x04, 112, 3, Bytes(482, 0)), 0x15},
        {"set of a produced assembly", cipRequest(0x10, 0x04, 101, 3, Bytes(480, 0)), 0x0E},
        {"set of the size", cipRequest(0x10, 0x04, 112, 4, {0, 0}), 0x0E},
        {"instance 105", cipRequest(0x0E, 0x04, 105, 3), 0x05},
        {"attribute 1", cipRequest(0x0E, 0x04, 100, 1), 0x14},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rig.call(c.request).status, c.status) << c.what;
    }
    // Still only the entry of the successful write, so no refused request was reported to the
    // host.
    EXPECT_EQ(rig.host.written.size(), 1u);
}

TEST(EipAdapterTest, RefusedAssemblyLeavesTheAdapterDeaf)
{
    RecordingHost host;
    // The host refuses one assembly in the middle of the range, and bind has to name that instance
    // in its out parameter.
    host.refusedInstance = 103;
    EipAdapter adapter(host);
    uint16_t refused = 0;
    EXPECT_FALSE(adapter.bind(refused));
    EXPECT_EQ(refused, 103);
    adapter.accept(7);
    // After a failed bind a new connection is closed at once, and even a list command by datagram
    // gets no answer.
    EXPECT_EQ(host.closed, std::vector<int>{7});
    const Bytes request = encap(0x63, 0, {});
    adapter.udpData(0x7F000001, 1, request.data(), request.size());
    EXPECT_TRUE(host.udp.empty());
}

// PCCC typed reads of N7 (the output area) and writes of N14 (the input area).
Bytes pccc(uint8_t function, const Bytes& fields)
{
    // The requestor id is 7 bytes including its own length byte: length, vendor 0x1234 and serial
    // number 0x04030201. Then come command 0x0F, status 0, transaction 0x4321 and the function.
    Bytes data = {7, 0x34, 0x12, 0x01, 0x02, 0x03, 0x04, 0x0F, 0x00, 0x21, 0x43, function};
    data.insert(data.end(), fields.begin(), fields.end());
    return cipRequest(0x4B, 0x67, 1, -1, data);
}

struct PcccResult {
    // 0xFF stays in place when the answer does not have the expected form; the served statuses are
    // 0, 0x10 and 0xF0, so it cannot pass for one of them.
    uint8_t status = 0xFF;
    uint8_t extended = 0;
    Bytes data;
};

PcccResult pcccOf(const CipAnswer& answer)
{
    PcccResult result;
    // Requestor id (7 bytes), then CMD, STS, TNSW.
    if (answer.status != 0 || answer.data.size() < 11 || answer.data[7] != 0x4F || get16(answer.data, 9) != 0x4321) {
        return result;
    }
    result.status = answer.data[8];
    // Only status 0xF0 is followed by an extended status byte, at offset 11; otherwise whatever
    // starts there is read data.
    if (result.status == 0xF0 && answer.data.size() > 11) {
        result.extended = answer.data[11];
    } else {
        result.data.assign(answer.data.begin() + 11, answer.data.end());
    }
    return result;
}

TEST(EipAdapterTest, PcccReadsN7AndWritesN14)
{
    AdapterRig rig;
    for (int i = 0; i < 960; ++i) {
        // Each word holds its own index, so the bytes returned tell which elements were read.
        rig.host.output[i] = uint16_t(i);
    }
    struct Case {
        const char* what;
        uint8_t function;
        Bytes fields;
        uint8_t status;
        uint8_t extended;
        Bytes data;
    };
    // Fields are byte count, file, type, element and sub-element; 0xFF announces a 16-bit value,
    // needed for element 959 = 0x03BF. Elements 239 to 241 start in the last word of assembly 101
    // and go on in 102. Starting at 955 with 10 words would end at 965, past the 960 elements
    // (0x0A), while a start at 960 is no valid address at all (0x06).
    const Case cases[] = {
        {"N7:0, 2 words", 0xA2, {4, 7, 0x89, 0, 0}, 0, 0, {0, 0, 1, 0}},
        {"N7:239 to 241 cross assemblies", 0xA2, {6, 7, 0x89, 0xEF, 0}, 0, 0, {0xEF, 0, 0xF0, 0, 0xF1, 0}},
        {"N7:959 by a 16-bit element", 0xA2, {2, 7, 0x89, 0xFF, 0xBF, 0x03, 0}, 0, 0, {0xBF, 0x03}},
        {"N7:955, 10 words past the end", 0xA2, {20, 7, 0x89, 0xFF, 0xBB, 0x03, 0}, 0xF0, 0x0A, {}},
        {"N7:960", 0xA2, {2, 7, 0x89, 0xFF, 0xC0, 0x03, 0}, 0xF0, 0x06, {}},
        {"N9 does not exist", 0xA2, {2, 9, 0x89, 0, 0}, 0xF0, 0x06, {}},
        {"a float file type", 0xA2, {2, 7, 0x8A, 0, 0}, 0xF0, 0x06, {}},
        {"a sub-element", 0xA2, {2, 7, 0x89, 0, 1}, 0xF0, 0x06, {}},
        {"an odd byte count", 0xA2, {3, 7, 0x89, 0, 0}, 0xF0, 0x01, {}},
        {"more than a transfer holds", 0xA2, {242, 7, 0x89, 0, 0}, 0xF0, 0x09, {}},
        {"N7 written", 0xAA, {2, 7, 0x89, 0, 0, 1, 0}, 0xF0, 0x0B, {}},
        {"N14:240", 0xAA, {2, 14, 0x89, 0xF0, 0, 1, 0}, 0xF0, 0x06, {}},
        {"write data shorter than its count", 0xAA, {4, 14, 0x89, 0, 0, 1, 0}, 0x10, 0, {}},
        {"unknown function", 0x68, {}, 0x10, 0, {}},
    };
    for (const Case& c : cases) {
        const PcccResult result = pcccOf(rig.call(pccc(c.function, c.fields)));
        EXPECT_EQ(result.status, c.status) << c.what;
        EXPECT_EQ(result.extended, c.extended) << c.what;
        EXPECT_EQ(result.data, c.data) << c.what;
    }
    // The table contains refused writes too; none of them may have reached the host or changed a
    // word.
    EXPECT_TRUE(rig.host.pcccWrites.empty());
    EXPECT_EQ(rig.host.input[0], 0);

    // Two words from element 238 end exactly at the file's 240 elements, the furthest a write may
    // reach.
    const PcccResult written = pcccOf(rig.call(pccc(0xAA, {4, 14, 0x89, 238, 0, 0x34, 0x12, 0x78, 0x56})));
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(rig.host.input[238], 0x1234);
    EXPECT_EQ(rig.host.input[239], 0x5678);
    // The host is told the first element and the number of words, so the 4-byte transfer is
    // reported as 2.
    EXPECT_EQ(rig.host.pcccWrites, (std::vector<std::pair<uint16_t, uint16_t>>{{238, 2}}));
    EXPECT_GT(rig.host.pcccReads, 0);

    // A requestor id shorter than its fixed part is not a PCCC request.
    EXPECT_EQ(rig.call(cipRequest(0x4B, 0x67, 1, -1, {3, 0, 0, 0x0F, 0, 0, 0, 0xA2})).status, 0x13);
}

}  // namespace
