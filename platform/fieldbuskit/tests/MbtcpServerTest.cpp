/*
 * Drives the Modbus server's request handling without sockets: a request frame goes in as bytes,
 * and the reply, the word areas and the reported writes are compared. The fixture owns two word
 * areas and an event recorder, and hands them to the server. Its helper wraps a bare PDU in a
 * header and checks the header of the reply, so the test tables list PDUs only. Table addresses
 * count from 0 as on the wire, while the case names count items from 1.
 */
#include "fieldbuskit/MbtcpServer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// Records the reported writes in order, and gives a status that changes with each request, so a
// repeated or cached answer would show.
struct ServerTestEvents : MbtcpEvents {
    std::vector<std::pair<uint16_t, uint16_t>> coils;
    std::vector<std::pair<uint16_t, uint16_t>> registers;
    uint8_t status = 1;
    void coilsWritten(uint16_t first, uint16_t count) override { coils.emplace_back(first, count); }
    void registersWritten(uint16_t first, uint16_t count) override { registers.emplace_back(first, count); }
    uint8_t exceptionStatus() override { return ++status; }
};

class MbtcpServerTest : public ::testing::Test {
protected:
    // The words are chosen so that a wrong bit order, byte order or offset changes the answer.
    MbtcpServerTest()
    {
        input_[0] = 0x8005;  // coils 1, 3 and 16
        input_[1] = 0xFFFF;  // beyond the 16 coils: never served as a coil
        input_[999] = 0xBEEF;
        output_[0] = 0x00A5;  // discrete inputs 1, 3, 6, 8
        output_[1] = 0x8001;  // discrete inputs 17 and 32
        for (uint16_t i = 954; i < 960; ++i) {
            // Gives 0x0411 for word 954 up to 0x0911 for word 959. High and low byte differ, so
            // swapped bytes are noticed, and each word tells its own position.
            output_[i] = static_cast<uint16_t>(0x0100 * (i - 950) + 0x11);
        }
    }

    // Serves one PDU behind a header with transaction id 0x1234 and unit 7;
    // checks the answer's header and returns its PDU.
    Bytes serve(const Bytes& pdu)
    {
        // The length counts the unit id and the PDU: a PDU of 5 bytes gives 6. Only the low length
        // byte is filled, so a PDU here can have at most 254 bytes.
        Bytes frame = {0x12, 0x34, 0, 0, 0, static_cast<uint8_t>(pdu.size() + 1), 7};
        frame.insert(frame.end(), pdu.begin(), pdu.end());
        uint8_t reply[MbtcpServer::kMaxReplySize];
        const size_t size = server_.serve(frame.data(), frame.size(), reply);
        // The shortest answer is an exception: 7 header bytes, the function code and the exception
        // code.
        EXPECT_GE(size, 9u);
        EXPECT_EQ(Bytes(reply, reply + 4), Bytes({0x12, 0x34, 0, 0}));
        // The length leaves out the 6 bytes up to and including itself.
        EXPECT_EQ(size_t((reply[4] << 8) | reply[5]), size - 6) << "length field";
        EXPECT_EQ(reply[6], 7) << "unit id kept";
        return Bytes(reply + 7, reply + size);
    }

    uint16_t input_[1000] = {};
    uint16_t output_[960] = {};
    ServerTestEvents events_;
    // The areas serve, in this order, coils, discrete inputs, holding registers and input
    // registers. The member comes last because its initialiser uses the arrays and the recorder,
    // which must exist before it.
    MbtcpServer server_{{input_, output_, input_, output_}, MbtcpLimits{}, events_};
};

struct ServerCase {
    const char* what;
    Bytes request;
    Bytes reply;
};

// A refusal is the function code plus 0x80 and a code: 1 for a function not served, 2 for an
// address out of range, 3 for a bad count or PDU size. For coils 2-4, bits 1 to 3 of 0x8005 are 0,
// 1, 0, which packs to 0x02. In the wrap case, 0xFFFF + 2 is 1 in 16 bits and would pass a limit
// check made in that width.
TEST_F(MbtcpServerTest, AnswersReadsAndRefusalsAsTheKitDoes)
{
    const ServerCase cases[] = {
        {"coils 1-16, lowest first", {1, 0, 0, 0, 16}, {1, 2, 0x05, 0x80}},
        {"coils 2-4", {1, 0, 1, 0, 3}, {1, 1, 0x02}},
        {"coil 17 is past the limit", {1, 0, 16, 0, 1}, {0x81, 2}},
        {"coils 16-17 pass the limit", {1, 0, 15, 0, 2}, {0x81, 2}},
        {"zero coils", {1, 0, 0, 0, 0}, {0x81, 3}},
        {"discrete inputs 1-32: word 0 then word 1", {2, 0, 0, 0, 32}, {2, 4, 0xA5, 0x00, 0x01, 0x80}},
        {"discrete inputs 17-32", {2, 0, 16, 0, 16}, {2, 2, 0x01, 0x80}},
        {"discrete input 33", {2, 0, 32, 0, 1}, {0x82, 2}},
        {"holding register 1000, high byte first", {3, 0x03, 0xE7, 0, 1}, {3, 2, 0xBE, 0xEF}},
        {"holding register 1001", {3, 0x03, 0xE8, 0, 1}, {0x83, 2}},
        {"126 holding registers", {3, 0, 0, 0, 126}, {0x83, 3}},
        {"input registers 955-960",
         {4, 0x03, 0xBA, 0, 6},
         {4, 12, 0x04, 0x11, 0x05, 0x11, 0x06, 0x11, 0x07, 0x11, 0x08, 0x11, 0x09, 0x11}},
        {"input registers 956-961", {4, 0x03, 0xBB, 0, 6}, {0x84, 2}},
        {"address wrap 0xFFFF + 2", {4, 0xFF, 0xFF, 0, 2}, {0x84, 2}},
        {"read with a short PDU", {3, 0, 0, 0}, {0x83, 3}},
        {"read with a long PDU", {3, 0, 0, 0, 1, 0}, {0x83, 3}},
        {"exception status with data", {7, 0}, {0x87, 3}},
        {"function 8 is not served", {8, 0, 0, 0, 0}, {0x88, 1}},
        {"function 0x11 is not served", {0x11}, {0x91, 1}},
        {"function 23 is not served", {23, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0}, {0x97, 1}},
    };
    for (const ServerCase& c : cases) {
        EXPECT_EQ(serve(c.request), c.reply) << c.what;
    }
    // The table holds no write, so a report here would come from a read or a refusal.
    EXPECT_TRUE(events_.coils.empty());
    EXPECT_TRUE(events_.registers.empty());
}

// Each case gives the two watched words afterwards and the expected reports, so a refused write
// has to leave the words as they were and the reports empty.
TEST_F(MbtcpServerTest, WritesChangeOnlyTheirItemsAndAreReported)
{
    struct WriteCase {
        const char* what;
        Bytes request;
        Bytes reply;
        uint16_t word0;           // input word 0 afterwards
        uint16_t word999;         // input word 999 afterwards
        std::vector<std::pair<uint16_t, uint16_t>> coils, registers;  // reports
    };
    // For coils 1-10, the bytes 0x0A and 0x03 give the bits 0x030A. The upper six bits of 0x8005
    // are kept, which is 0x8000, so the word becomes 0x830A. Reports use zero-based addresses:
    // coil 16 is {15, 1}.
    const WriteCase cases[] = {
        {"coil 2 on", {5, 0, 1, 0xFF, 0}, {5, 0, 1, 0xFF, 0}, 0x8007, 0xBEEF, {{1, 1}}, {}},
        {"coil 16 off", {5, 0, 15, 0, 0}, {5, 0, 15, 0, 0}, 0x0005, 0xBEEF, {{15, 1}}, {}},
        {"odd coil value: OK, nothing changes", {5, 0, 1, 0x12, 0x34}, {5, 0, 1, 0x12, 0x34}, 0x8005, 0xBEEF, {}, {}},
        {"coil 0x00FF is odd too", {5, 0, 0, 0, 0xFF}, {5, 0, 0, 0, 0xFF}, 0x8005, 0xBEEF, {}, {}},
        {"coil 17", {5, 0, 16, 0xFF, 0}, {0x85, 2}, 0x8005, 0xBEEF, {}, {}},
        {"register 1", {6, 0, 0, 0xAB, 0xCD}, {6, 0, 0, 0xAB, 0xCD}, 0xABCD, 0xBEEF, {}, {{0, 1}}},
        {"register 1000", {6, 0x03, 0xE7, 0, 1}, {6, 0x03, 0xE7, 0, 1}, 0x8005, 0x0001, {}, {{999, 1}}},
        {"register 1001", {6, 0x03, 0xE8, 0, 1}, {0x86, 2}, 0x8005, 0xBEEF, {}, {}},
        {"coils 1-10 from two bytes", {15, 0, 0, 0, 10, 2, 0x0A, 0x03}, {15, 0, 0, 0, 10}, 0x830A, 0xBEEF, {{0, 10}}, {}},
        {"coils 16-17", {15, 0, 15, 0, 2, 1, 0}, {0x8F, 2}, 0x8005, 0xBEEF, {}, {}},
        {"coils with a wrong byte count", {15, 0, 0, 0, 10, 1, 0xFF}, {0x8F, 3}, 0x8005, 0xBEEF, {}, {}},
        {"coils with bytes missing", {15, 0, 0, 0, 10, 2, 0xFF}, {0x8F, 3}, 0x8005, 0xBEEF, {}, {}},
        {"registers 999-1000",
         {16, 0x03, 0xE6, 0, 2, 4, 0x11, 0x22, 0x33, 0x44},
         {16, 0x03, 0xE6, 0, 2},
         0x8005, 0x3344, {}, {{998, 2}}},
        {"registers 1000-1001", {16, 0x03, 0xE7, 0, 2, 4, 1, 2, 3, 4}, {0x90, 2}, 0x8005, 0xBEEF, {}, {}},
        {"registers with a wrong byte count", {16, 0, 0, 0, 2, 2, 1, 2}, {0x90, 3}, 0x8005, 0xBEEF, {}, {}},
        {"registers with a short PDU", {16, 0, 0, 0}, {0x90, 3}, 0x8005, 0xBEEF, {}, {}},
    };
    for (const WriteCase& c : cases) {
        // Earlier cases change these words and lists; restoring them makes the cases independent
        // of their order.
        input_[0] = 0x8005;
        input_[999] = 0xBEEF;
        events_.coils.clear();
        events_.registers.clear();
        EXPECT_EQ(serve(c.request), c.reply) << c.what;
        EXPECT_EQ(input_[0], c.word0) << c.what;
        EXPECT_EQ(input_[999], c.word999) << c.what;
        // Word 1 lies right behind the 16 coils and is the target of no accepted write. A coil
        // write running past bit 15, as coils 16-17 would, clears a bit here.
        EXPECT_EQ(input_[1], 0xFFFF) << c.what;
        EXPECT_EQ(events_.coils, c.coils) << c.what;
        EXPECT_EQ(events_.registers, c.registers) << c.what;
    }
}

TEST_F(MbtcpServerTest, ExceptionStatusAnswersTheOwnersByte)
{
    EXPECT_EQ(serve({7}), Bytes({7, 2}));
    EXPECT_EQ(serve({7}), Bytes({7, 3}));
    // The recorder adds 1 before it answers, and 255 + 1 wraps to 0 in a byte. Zero has to come
    // back as an ordinary status, not as an exception.
    events_.status = 255;
    EXPECT_EQ(serve({7}), Bytes({7, 0}));
}

}  // namespace
