// Forward_Open/Forward_Close, class-1 production and consumption, time-outs
// and class-3 explicit connections, through the adapter and a recording host.
#include "fieldbuskit/EipConnections.h"

#include <gtest/gtest.h>

#include "EipTestHost.h"

namespace {

using namespace eiptest;

// The two connection ids a granted open hands back: packets the test sends carry otId, packets the
// adapter produces carry toId.
struct Opened {
    uint32_t otId = 0;
    uint32_t toId = 0;
};

// Meaningful only for a granted open. A refusal carries the connection serial at offset 0 and the
// originator serial at offset 4, so callers that may be refused check the status first.
Opened openedOf(const CipAnswer& answer)
{
    return {get32(answer.data, 0), get32(answer.data, 4)};
}

// Size negotiation and the checks of a Forward_Open, each from a fresh rig.
TEST(EipConnectionsTest, ForwardOpenGrantsOrRefusesByTheAssemblies)
{
    struct Case {
        const char* what;
        OpenFields fields;
        // First extended status word expected with general status 0x01.
        uint16_t extended;  // 0: granted
        // -1 leaves everything after the first extended word unchecked. 0 is a real expectation,
        // that of the heartbeat, which may carry no data.
        int supported;      // the size told with an invalid-size refusal
    };
    // Each row starts from the default request and changes only what it names, so a refusal can be
    // put down to that one change.
    auto with = [](auto change) {
        OpenFields fields;
        change(fields);
        return fields;
    };
    // T->O sizes count a 2-byte sequence count plus data, O->T sizes that count, a 4-byte run/idle
    // header and data. So 240 words give 2 + 480 = 482 one way and 6 + 480 = 486 the other, and
    // the 16 words of 100 give 2 + 32 = 34. An oversized request is told that limit. The odd size
    // 17 would leave 15 data bytes, not whole words, and is told the full 482.
    const Case cases[] = {
        {"240 words each way", OpenFields(), 0, -1},
        {"8 words of 101", with([](OpenFields& f) { f.toSize = 2 + 16; }), 0, -1},
        {"16 words of 100", with([](OpenFields& f) { f.path = ioPath(112, 100), f.toSize = 34; }), 0, -1},
        {"heartbeat with 240 words of 104", with([](OpenFields& f) { f.path = ioPath(129, 104), f.otSize = 0; }), 0,
         -1},
        {"multicast T->O", with([](OpenFields& f) { f.toType = 1; }), 0, -1},
        {"241 words of 101", with([](OpenFields& f) { f.toSize = 2 + 482; }), 0x0109, 482},
        {"17 words of 100", with([](OpenFields& f) { f.path = ioPath(112, 100), f.toSize = 36; }), 0x0109, 34},
        {"241 words into 112", with([](OpenFields& f) { f.otSize = 6 + 482; }), 0x0109, 486},
        {"an odd T->O size", with([](OpenFields& f) { f.toSize = 17; }), 0x0109, 482},
        {"heartbeat carrying data", with([](OpenFields& f) { f.path = ioPath(129, 101), f.otSize = 8; }), 0x0109, 0},
        {"instance 105", with([](OpenFields& f) { f.path = ioPath(112, 105); }), 0x0117, -1},
        {"consuming 101", with([](OpenFields& f) { f.path = ioPath(101, 100); }), 0x0117, -1},
        {"configuration 127", with([](OpenFields& f) { f.path = {0x20, 0x04, 0x24, 0x7F, 0x2C, 0x70, 0x2C, 0x65}; }),
         0x0118, -1},
        {"configuration data",
         with([](OpenFields& f) { f.path = {0x20, 0x04, 0x24, 0x80, 0x2C, 0x70, 0x2C, 0x65, 0x80, 1, 0, 0}; }), 0x0118,
         -1},
        {"one connection point", with([](OpenFields& f) { f.path = {0x20, 0x04, 0x24, 0x80, 0x2C, 0x70}; }), 0x0315,
         -1},
        {"a segment of no known kind", with([](OpenFields& f) {
             // Appended to a path that is otherwise accepted, so the unknown segment alone has to
             // cause the refusal.
             f.path.insert(f.path.end(), {0xE0, 0});
         }),
         0x0315, -1},
        {"transport class 0", with([](OpenFields& f) { f.trigger = 0x00; }), 0x0103, -1},
        {"application trigger", with([](OpenFields& f) { f.trigger = 0x21; }), 0x0103, -1},
        {"multicast O->T", with([](OpenFields& f) { f.otType = 1; }), 0x0108, -1},
        {"null O->T", with([](OpenFields& f) { f.otType = 0; }), 0x0108, -1},
        {"RPI 0", with([](OpenFields& f) { f.toRpiUs = 0; }), 0x0111, -1},
        {"RPI 20 s", with([](OpenFields& f) { f.otRpiUs = 20000000; }), 0x0111, -1},
        {"keyed to another vendor", with([](OpenFields& f) {
             // The key segment goes in front of the path. After 0x34 and the format byte 4 come
             // vendor, device type and product code, two bytes each with the low byte first, then
             // major and minor revision. Here only the vendor, 1, is set.
             f.path.insert(f.path.begin(), {0x34, 4, 1, 0, 0, 0, 0, 0, 0, 0});
         }),
         0x0114, -1},
        {"keyed to device type 12", with([](OpenFields& f) {
             // Vendor 0 matches any vendor, so the check gets as far as the device type.
             f.path.insert(f.path.begin(), {0x34, 4, 0, 0, 12, 0, 0, 0, 0, 0});
         }),
         0x0115, -1},
        {"keyed to revision 2.1", with([](OpenFields& f) {
             // Vendor 0x0598 and product 1 match, which leaves major revision 2 as the mismatch.
             f.path.insert(f.path.begin(), {0x34, 4, 0x98, 0x05, 0, 0, 1, 0, 2, 1});
         }),
         0x0116, -1},
        {"keyed to our product, revision 1.1", with([](OpenFields& f) {
             // 0x81 is major revision 1 with the top bit set, the flag that asks for a compatible
             // device instead of an exact match.
             f.path.insert(f.path.begin(), {0x34, 4, 0x98, 0x05, 0, 0, 1, 0, 0x81, 1});
         }),
         0, -1},
    };
    // A rig per case keeps a granted connection from turning the next row, which mostly reuses the
    // same serial, into a duplicate or a second owner.
    for (const Case& c : cases) {
        AdapterRig rig;
        const CipAnswer answer = rig.call(forwardOpen(c.fields));
        // The request's service 0x54 with the reply bit 0x80, expected on grants and refusals
        // alike.
        EXPECT_EQ(answer.service, 0xD4) << c.what;
        if (c.extended == 0) {
            EXPECT_EQ(answer.status, 0) << c.what;
            // Two ids (8), serial and vendor (4), originator serial (4), two actual intervals (8),
            // then the application reply size and a reserved byte (2) make 26.
            EXPECT_EQ(answer.data.size(), 26u) << c.what;
            EXPECT_EQ(get16(answer.data, 8), c.fields.serial) << c.what;
            // The interval granted is the one asked for, in microseconds and not rounded.
            EXPECT_EQ(get32(answer.data, 16), c.fields.otRpiUs) << c.what;
            EXPECT_EQ(rig.adapter.connections().openCount(), 1) << c.what;
            continue;
        }
        EXPECT_EQ(answer.status, 0x01) << c.what;
        // Asserted because the next check indexes the first word. A failure here ends the whole
        // test, so later rows do not run.
        ASSERT_FALSE(answer.extended.empty()) << c.what;
        EXPECT_EQ(answer.extended[0], c.extended) << c.what;
        if (c.supported >= 0) {
            // Comparing the whole vector also shows that nothing follows the size.
            EXPECT_EQ(answer.extended, (std::vector<uint16_t>{c.extended, uint16_t(c.supported)})) << c.what;
        }
        // The refusal still names the connection: serial, vendor, originator serial.
        EXPECT_EQ(get16(answer.data, 0), c.fields.serial) << c.what;
        EXPECT_EQ(get32(answer.data, 4), c.fields.originatorSerial) << c.what;
        // A refused open must not leave a half-made entry in the table.
        EXPECT_EQ(rig.adapter.connections().openCount(), 0) << c.what;
    }
}

TEST(EipConnectionsTest, RefusesDuplicatesSecondOwnersAndAFullTable)
{
    AdapterRig rig;
    OpenFields owner;
    EXPECT_EQ(rig.call(forwardOpen(owner)).status, 0);
    const CipAnswer duplicate = rig.call(forwardOpen(owner));
    EXPECT_EQ(duplicate.extended, std::vector<uint16_t>{0x0100});

    OpenFields second;
    // A new serial gets past the duplicate check, but the path still asks for the output assembly
    // the first connection owns.
    second.serial = 0x43;
    EXPECT_EQ(rig.call(forwardOpen(second)).extended, std::vector<uint16_t>{0x0106});

    // Input-only connections fill the table up.
    for (int i = 1; i < EipConnections::kMaxConnections; ++i) {
        // The owner already holds one entry, so the loop opens kMaxConnections - 1 more. Each has
        // its own serial, and as a heartbeat it consumes no output assembly, so neither the
        // duplicate nor the ownership check can stop it.
        OpenFields input;
        input.serial = uint16_t(0x100 + i);
        input.path = ioPath(129, 100);
        input.otSize = 0;
        input.toSize = 34;
        ASSERT_EQ(rig.call(forwardOpen(input)).status, 0) << i;
    }
    // Built like the accepted input-only connections, so a full table is the only reason left to
    // refuse it.
    OpenFields overflow;
    overflow.serial = 0x200;
    overflow.path = ioPath(129, 100);
    overflow.otSize = 0;
    overflow.toSize = 34;
    EXPECT_EQ(rig.call(forwardOpen(overflow)).extended, std::vector<uint16_t>{0x0113});

    // Forward_Close frees the entry; closing again finds nothing.
    const CipAnswer closed = rig.call(forwardClose(owner));
    // Service 0x4E with the reply bit 0x80.
    EXPECT_EQ(closed.service, 0xCE);
    EXPECT_EQ(closed.status, 0);
    EXPECT_EQ(get16(closed.data, 0), owner.serial);
    EXPECT_EQ(rig.call(forwardClose(owner)).extended, std::vector<uint16_t>{0x0107});
    // The very request refused above is now granted, which shows that the close gave its entry
    // back.
    EXPECT_EQ(rig.call(forwardOpen(overflow)).status, 0);
}

// Assembly words as they travel, low byte first.
Bytes wordsOf(std::initializer_list<uint16_t> words)
{
    Bytes bytes;
    for (uint16_t word : words) {
        put16(bytes, word);
    }
    return bytes;
}

TEST(EipConnectionsTest, ProducesTheAssemblyAtTheRequestedInterval)
{
    AdapterRig rig;
    for (int i = 0; i < 16; ++i) {
        // Every word differs, so a shifted or swapped word would show in the packet.
        rig.host.output[i] = uint16_t(0x1100 + i);
    }
    OpenFields fields;
    fields.toSize = 2 + 16;  // 8 words of 101
    fields.toRpiUs = 20000;
    const Opened opened = openedOf(rig.call(forwardOpen(fields)));
    // On a point-to-point T->O connection the originator's id is kept, unlike the multicast case
    // below.
    EXPECT_EQ(opened.toId, fields.toId);
    // Told in milliseconds: 20000 us becomes 20.
    int rpi = 0;
    EXPECT_TRUE(rig.adapter.connections().firstIoInterval(rpi));
    EXPECT_EQ(rpi, 20);

    rig.adapter.elapse(5);
    ASSERT_EQ(rig.host.io.size(), 1u);  // the first packet goes out at once
    rig.adapter.elapse(10);
    EXPECT_EQ(rig.host.io.size(), 1u);
    // Changed after the first packet, so the second one proves that the outputs are read at each
    // production and not once at the open.
    rig.host.output[0] = 0xBEEF;
    // Time now stands at 25 ms: at 15 ms the 20 ms interval had not passed, and here it has.
    rig.adapter.elapse(10);
    ASSERT_EQ(rig.host.io.size(), 2u);

    Bytes expected;
    // Two items follow: the sequenced address (type 0x8002, 8 bytes of id and count) and the
    // connected data.
    put16(expected, 2);
    put16(expected, 0x8002);
    put16(expected, 8);
    put32(expected, fields.toId);
    put32(expected, 2);  // encapsulation sequence number
    put16(expected, 0x00B1);
    // The item length counts the sequence count and 8 words. No run/idle header goes out in this
    // direction.
    put16(expected, 2 + 16);
    put16(expected, 2);  // sequence count
    const Bytes data = wordsOf({0xBEEF, 0x1101, 0x1102, 0x1103, 0x1104, 0x1105, 0x1106, 0x1107});
    expected.insert(expected.end(), data.begin(), data.end());
    EXPECT_EQ(rig.host.io[1].data, expected);
    EXPECT_EQ(rig.host.io[1].ip, rig.host.peerIp);
}

TEST(EipConnectionsTest, MulticastProducesToTheGroupItAnnounces)
{
    AdapterRig rig;
    OpenFields fields;
    fields.toType = 1;
    uint16_t items = 0;
    // Exchanged by hand because the item under test lies outside the CIP reply, in the
    // encapsulation around it.
    const Bytes answer = parseEncap(rig.exchange(encap(0x6F, rig.session, rrData(forwardOpen(fields))))).data;
    const CipAnswer opened = cipOfRRData(answer, &items);
    ASSERT_EQ(opened.status, 0);
    // Null address, data and socket address.
    ASSERT_EQ(items, 3);
    // The T->O sockaddr item after the data item: big-endian AF_INET, port 2222, the group.
    const size_t at = 16 + get16(answer, 14);
    // The 16 bytes skipped before the reply are the interface handle (4), time-out (2), item count
    // (2), empty address item (4) and the data item's type and length (4). Taking the rest of the
    // answer also shows that nothing trails the socket address.
    const Bytes item(answer.begin() + at, answer.end());
    const Bytes expected = {0x01, 0x80, 16, 0, 0, 2, 0x08, 0xAE, 239, 192, 2, 32, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(item, expected);
    // The producer chose the id.
    const uint32_t toId = get32(opened.data, 4);
    EXPECT_NE(toId, fields.toId);
    rig.adapter.elapse(10);
    ASSERT_EQ(rig.host.io.size(), 1u);
    EXPECT_EQ(rig.host.io[0].ip, RecordingHost::kMulticastIp);
    // The id lies after the item count, item type and item length, 2 bytes each. It must be the
    // one announced, or the originator could not match the packet.
    EXPECT_EQ(get32(rig.host.io[0].data, 6), toId);
}

TEST(EipConnectionsTest, ConsumesFreshRunDataFromTheOriginatorOnly)
{
    AdapterRig rig;
    OpenFields fields;
    fields.otSize = 6 + 4;  // 2 words into 112
    const Opened opened = openedOf(rig.call(forwardOpen(fields)));
    const uint32_t from = rig.host.peerIp;
    // Puts the run/idle header in front of the data; bit 0 set means run.
    auto send = [&](uint32_t ip, uint32_t count, uint16_t sequence, uint32_t header, const Bytes& data) {
        Bytes payload;
        put32(payload, header);
        payload.insert(payload.end(), data.begin(), data.end());
        const Bytes packet = ioPacket(opened.otId, count, sequence, payload);
        rig.adapter.ioData(ip, packet.data(), packet.size());
    };
    struct Step {
        const char* what;
        uint32_t ip;
        uint32_t count;
        uint16_t sequence;
        uint32_t header;
        Bytes data;
        uint16_t word0;  // input word 0 after the packet
        bool valid;      // outputs valid after the packet
    };
    // The rows share one connection, so their order matters. After the first row each rejected one
    // breaks a single rule: the third repeats encapsulation count 1 with a new sequence, the
    // fourth has a new count but repeats sequence 1, the fifth brings one word where two were
    // agreed. Rejected packets leave both the word and the validity alone, while idle data keeps
    // the word but ends the validity.
    const Step steps[] = {
        {"run data", from, 1, 1, 1, wordsOf({0x0001, 0x0203}), 0x0001, true},
        {"another address", from + 1, 2, 2, 1, wordsOf({0x0005, 0}), 0x0001, true},
        {"an old encapsulation count", from, 1, 2, 1, wordsOf({0x0006, 0}), 0x0001, true},
        {"the same sequence count", from, 2, 1, 1, wordsOf({0x0007, 0}), 0x0001, true},
        {"a short packet", from, 3, 3, 1, wordsOf({0x0008}), 0x0001, true},
        {"idle data", from, 4, 4, 0, wordsOf({0x0009, 0}), 0x0001, false},
        {"run again", from, 5, 5, 1, wordsOf({0x0000, 0x0405}), 0x0000, true},
    };
    for (const Step& step : steps) {
        send(step.ip, step.count, step.sequence, step.header, step.data);
        EXPECT_EQ(rig.host.input[0], step.word0) << step.what;
        EXPECT_EQ(rig.adapter.connections().outputsValid(), step.valid) << step.what;
    }
    EXPECT_EQ(rig.host.input[1], 0x0405);
    // Only the first and last rows reach the host, so idle data is not written either.
    EXPECT_EQ(rig.host.written, (std::vector<std::pair<uint16_t, uint16_t>>{{112, 2}, {112, 2}}));
    EXPECT_EQ(rig.host.locks, rig.host.unlocks);
    // While the connection owns 112 an explicit set is refused.
    EXPECT_EQ(rig.call(cipRequest(0x10, 0x04, 112, 3, Bytes(480, 0))).status, 0x0C);
}

TEST(EipConnectionsTest, ClosesAConnectionSilentForItsTimeout)
{
    AdapterRig rig;
    OpenFields fields;
    fields.otRpiUs = 10000;
    fields.multiplier = 1;  // 10 ms x 8
    const Opened opened = openedOf(rig.call(forwardOpen(fields)));
    // The leading 4 zero bytes are an idle header, so this also shows that idle packets keep a
    // connection alive.
    const Bytes packet = ioPacket(opened.otId, 1, 1, Bytes(4 + 480, 0));
    rig.adapter.elapse(79);
    rig.adapter.ioData(rig.host.peerIp, packet.data(), packet.size());
    // The packet at 79 ms restarts the 80 ms watch. At 158 ms the connection is still open, and
    // one more millisecond closes it.
    rig.adapter.elapse(79);
    EXPECT_EQ(rig.adapter.connections().openCount(), 1);
    rig.adapter.elapse(1);
    EXPECT_EQ(rig.adapter.connections().openCount(), 0);
    int rpi = 0;
    EXPECT_FALSE(rig.adapter.connections().firstIoInterval(rpi));
    // Its O->T id is gone: later data is not taken.
    const Bytes late = ioPacket(opened.otId, 2, 2, Bytes(4 + 480, 0));
    // Called directly, since the return value tells whether the packet found a connection.
    EXPECT_FALSE(rig.adapter.connections().consume(rig.host.peerIp, late.data(), late.size()));
}

TEST(EipConnectionsTest, HeartbeatsKeepAnInputOnlyConnectionAndWriteNothing)
{
    AdapterRig rig;
    OpenFields fields;
    fields.path = ioPath(129, 100);
    fields.otSize = 0;
    fields.toSize = 34;
    const Opened opened = openedOf(rig.call(forwardOpen(fields)));
    // Heartbeats as scanners send them: nothing, a sequence count, a count and a run header.
    const Bytes heartbeats[] = {{}, {1, 0}, {2, 0, 1, 0, 0, 0}};
    uint32_t count = 0;
    for (const Bytes& heartbeat : heartbeats) {
        // One millisecond short of the 40 ms time-out of the default fields, so each heartbeat
        // form must restart the watch by itself for the next to be accepted.
        rig.adapter.elapse(39);
        Bytes packet = ioPacket(opened.otId, ++count, 0, {});
        packet.resize(packet.size() - 2);  // the item without a sequence count of its own
        // Byte 16 is the low byte of the data item's length, after the item count (2), the address
        // item (12) and the data item's type (2). It must match the bytes appended next; the high
        // byte stays 0 for these sizes.
        packet[16] = uint8_t(heartbeat.size());
        packet.insert(packet.end(), heartbeat.begin(), heartbeat.end());
        EXPECT_TRUE(rig.adapter.connections().consume(rig.host.peerIp, packet.data(), packet.size()));
    }
    rig.adapter.elapse(39);
    EXPECT_EQ(rig.adapter.connections().openCount(), 1);
    EXPECT_TRUE(rig.host.written.empty());
    EXPECT_FALSE(rig.adapter.connections().consumedOwned());
    // Even the last heartbeat, whose header says run, must not make the outputs valid.
    EXPECT_FALSE(rig.adapter.connections().outputsValid());
    rig.adapter.elapse(1);
    EXPECT_EQ(rig.adapter.connections().openCount(), 0);
}

TEST(EipConnectionsTest, ExplicitConnectionCarriesRequestsOverSendUnitData)
{
    AdapterRig rig;
    OpenFields fields;
    fields.trigger = 0xA3;  // server, application trigger, class 3
    fields.path = {0x20, 0x02, 0x24, 0x01};
    fields.otSize = 500;
    fields.toSize = 500;
    const CipAnswer granted = rig.call(forwardOpen(fields));
    // A refusal prints its extended status; the test for empty keeps the message from indexing a
    // missing word.
    ASSERT_EQ(granted.status, 0) << (granted.extended.empty() ? 0 : granted.extended[0]);
    const Opened opened = openedOf(granted);

    // Wraps a read of attribute 1 of the identity object in a connected address item and a
    // connected data item. The data length includes the 2-byte sequence count in front of the
    // request.
    auto unitData = [&](uint32_t id, uint16_t sequence) {
        Bytes data;
        put32(data, 0);
        put16(data, 0);
        put16(data, 2);
        put16(data, 0x00A1);
        put16(data, 4);
        put32(data, id);
        const Bytes request = cipRequest(0x0E, 0x01, 1, 1);
        put16(data, 0x00B1);
        put16(data, uint16_t(2 + request.size()));
        put16(data, sequence);
        data.insert(data.end(), request.begin(), request.end());
        return rig.exchange(encap(0x70, rig.session, data));
    };
    const EncapAnswer answer = parseEncap(unitData(opened.otId, 0x1234));
    EXPECT_EQ(answer.command, 0x70);
    // The reply is addressed with the originator's T->O id, not with the id the request was sent
    // to.
    EXPECT_EQ(get32(answer.data, 12), fields.toId);
    // The sequence count comes back unchanged, so the originator can pair reply and request. The
    // CIP reply starts right after it, at 22.
    EXPECT_EQ(get16(answer.data, 20), 0x1234);
    const CipAnswer cip = parseCip(answer.data.data() + 22, answer.data.size() - 22);
    EXPECT_EQ(cip.service, 0x8E);
    EXPECT_EQ(cip.data, (Bytes{0x98, 0x05}));

    // An unknown connection id gets no reply at all, not an error.
    EXPECT_TRUE(unitData(opened.otId + 1, 1).empty());
    // The session's end takes its explicit connections with it.
    rig.adapter.tcpClosed(AdapterRig::kSocket);
    EXPECT_EQ(rig.adapter.connections().openCount(), 0);
}

}  // namespace
