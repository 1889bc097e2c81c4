/*
 * Checks how acknowledgements and responses are framed as text, and that the same bytes reach a
 * TCP client and the channel's log. The first tests call the static framing functions with a
 * configuration built in memory and need no port. The fixture behind the others sets up a stored
 * channel configuration, a free port number and a camera with a chosen frame number. A client
 * connects, the formatter sends, and the test compares what was received with the last lines
 * logged. Since the first answer may be repeated until the client is accepted, the log is compared
 * from its end.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "acquisition/ImageBuffer.h"
#include "fieldbus/rcmd/RcmdAsciiFmt.h"
#include "runtime/portstead/RCCLog.h"
#include "runtime/portstead/tests/CommPortTestSupport.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace {

// Start, end and delimiter are given in escape notation, so "\\x0D" is four characters here and
// one byte in the answer. The configuration starts zeroed and each copy leaves the last byte
// alone, which keeps every text terminated.
TY_FILEIO_RCC_CONFIG rccFmtConfig(const char* start, const char* end, const char* fieldDelimiter = ",") {
    TY_FILEIO_RCC_CONFIG config{};
    std::strncpy(config.startText, start, RCC_TEXT_SIZE - 1);
    std::strncpy(config.endText, end, RCC_TEXT_SIZE - 1);
    std::strncpy(config.responseDelimiter, fieldDelimiter, RCC_TEXT_SIZE - 1);
    std::strncpy(config.commandDelimiter, " ", RCC_TEXT_SIZE - 1);
    return config;
}

TEST(RcmdAsciiFmtTest, Acknowledgements) {
    struct Case {
        const char* start;
        const char* end;
        int32_t code;
        int32_t frameTag;
        uint32_t frame;
        std::string expected;
    };
    // With code 0 and tag 1 the frame number takes the place of the code, so 1234 is sent instead
    // of 0; a refusal such as -100 is sent unchanged.
    const Case cases[] = {
        {"", "\\x0D\\x0A", 0, 0, 1234, "0\r\n"},
        {"", "\\r\\n", -601, 0, 0, "-601\r\n"},
        {"", "\\x0D\\x0A", 0, 1, 1234, "1234\r\n"},
        {"", "\\x0D\\x0A", -100, 1, 1234, "-100\r\n"},
        {"", "\\x0D\\x0A", 0, 2, 1234, "0\r\n"},  // only exactly 1 tags
        // Past 2^31 the frame number stays positive: a negative text is a refusal.
        {"", "\\x0D\\x0A", 0, 1, 2147483648u, "2147483648\r\n"},
        {"", "\\x0D\\x0A", 0, 1, 4294967295u, "4294967295\r\n"},
        {"\\x02", "\\x03", -500, 0, 0, "\x02-500\x03"},
        {"", "", -201, 0, 0, "-201"},
        {"<", "\\x00>", 0, 0, 0, std::string("<0\0>", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.code) + " tag " + std::to_string(c.frameTag) + " frame " +
                     std::to_string(c.frame) + " end " + c.end);
        // Compares whole strings, length included, so the zero byte that an escape puts into the
        // end text must arrive and must not cut the answer short.
        EXPECT_EQ(RcmdAsciiFmt::frameAck(rccFmtConfig(c.start, c.end), c.code, c.frameTag, c.frame), c.expected);
    }
}

TEST(RcmdAsciiFmtTest, Responses) {
    struct Case {
        const char* start;
        const char* fieldDelimiter;
        std::string body;
        std::string expected;
    };
    // The byte 0x1F stands between fields and becomes the configured delimiter; an empty delimiter
    // joins the fields. The literals are split after \x1F because a following b or c would be read
    // as another hex digit.
    const Case cases[] = {
        {"", ",", "3", "3\r\n"},
        {"", ",", "a\x1F" "b\x1F" "c", "a,b,c\r\n"},
        {"", "", "a\x1F" "b\x1F" "c", "abc\r\n"},
        {"", "\\t;", "1\x1F" "2", "1\t;2\r\n"},
        {"\\x02", ",", "x", "\x02x\r\n"},
        {"", ",", std::string("a\0b\x1F", 4), std::string("a\0b,\r\n", 6)},
        {"", ",", "", "\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // The body goes in with its length, so a zero byte inside it is kept. A separator at the
        // very end is translated too: leaving it out is up to the caller.
        EXPECT_EQ(RcmdAsciiFmt::frameResponse(rccFmtConfig(c.start, "\\x0D\\x0A", c.fieldDelimiter), c.body.data(),
                                              static_cast<int>(c.body.size())),
                  c.expected);
    }
}

// A camera whose frame number the test sets directly; its other values read as zero and it takes
// no image.
class FrameNumberCamera : public ImageBufferCamera {
public:
    void get_gain(int32_t& gain) override { gain = 0; }
    void get_exposure_time(int32_t& exposure) override { exposure = 0; }
    void getCurrentFov(tagRECT& fov) override { fov = tagRECT{}; }
    void get_frame_number(uint32_t& frame) override { frame = frameNumber; }
    bool putImage(const char*, unsigned int, unsigned int) override { return false; }
    uint32_t frameNumber = 0;
};

// The answers reach a real client of the channel's TCP port, in order, and the log.
class RcmdAsciiFmtPortTest : public testing::Test {
protected:
    RcmdAsciiFmtPortTest() {
        test::setBootLine("");
        // Reset before and after each test, so no port or handler carries over from one to the
        // next.
        test::resetCommSingletons();
        numbers_ = test::useFreeIpPortNumbers();
        RCCLog::getInstance()->clearLog();
    }
    ~RcmdAsciiFmtPortTest() override { test::resetCommSingletons(); }

    bool useChannelOn(TY_COMM_PORT_ID port, const char* start) {
        if (!test::setChannel(true, port, start)) {
            return false;
        }
        // Reads the stored configuration back and changes only the field delimiter, so what
        // setChannel stored stays as it is.
        TY_FILEIO_RCC_CONFIG config{};
        LMSXFileIO::Instance()->get_rcc_config(FILEIO_RCC0, config);
        std::strncpy(config.responseDelimiter, ";", RCC_TEXT_SIZE - 1);
        return LMSXFileIO::Instance()->set_rcc_config(FILEIO_RCC0, &config);
    }

    std::unique_ptr<RcmdAsciiFmt> formatter() {
        return std::make_unique<RcmdAsciiFmt>(RCCHandler::Instance(), &camera_, CommPortHandler::Instance());
    }

    static std::vector<std::string> loggedLines() {
        std::vector<std::string> lines;
        RCCLog* log = RCCLog::getInstance();
        log->lockLog();
        // The log stays locked for the whole loop, so no line can be added or lost between two
        // reads.
        char line[RCCLog::MAX_LINE + 1];
        while (log->getLogEntry(line, sizeof line) == 1) {
            lines.push_back(std::string(line).substr(15));  // without the time stamp
        }
        log->unlockLog();
        return lines;
    }

    // Declared first, so it exists before the constructor body runs and is still there when the
    // destructor resets the singletons.
    TempDataRoot root_;
    std::vector<int> numbers_;
    FrameNumberCamera camera_;
};

TEST_F(RcmdAsciiFmtPortTest, AnswersGoToTheClientAndTheLog) {
    ASSERT_TRUE(useChannelOn(IP3, "\\x02"));
    ASSERT_EQ(CommPortHandler::Instance()->initialize_port(IP3), 0);
    test::TcpClient client(numbers_[IP3]);
    ASSERT_TRUE(client.connected());

    auto fmt = formatter();
    // The top bit is set: as an unsigned number this prints 2147483649, while a signed conversion
    // would give a negative text that reads as a refusal.
    camera_.frameNumber = 0x80000001u;
    const std::string expected = std::string("\x02") + "0\r\n" + "\x02" "3;ok\r\n" + "\x02" "2147483649\r\n";
    // The server may accept the client a little after connect: repeat the first answer until it arrives.
    std::string received;
    ASSERT_TRUE(test::waitUntil([&] {
        fmt->sendCommandAck(0, IP3, 0);
        received = client.receive(4, std::chrono::milliseconds(50));
        return !received.empty();
    }));
    ASSERT_EQ(received, "\x02" "0\r\n");
    fmt->sendCommandResponse("3\x1Fok", 4, IP3);
    fmt->sendCommandAck(0, IP3, 1);
    // The first answer, four bytes long, was already taken by the loop above, so the comparison
    // starts after it.
    EXPECT_EQ(client.receive(expected.size() - 4), expected.substr(4));

    const std::vector<std::string> lines = loggedLines();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[lines.size() - 3], "OUT \\x020\\x0D\\x0A");
    EXPECT_EQ(lines[lines.size() - 2], "OUT \\x023;ok\\x0D\\x0A");
    EXPECT_EQ(lines[lines.size() - 1], "OUT \\x022147483649\\x0D\\x0A");

    // Both answers of a read in one call: the same bytes in the same order,
    // logged as two answers.
    fmt->sendCommandAckAndResponse(0, 1, "3\x1Fok", 4, IP3);
    // 20 bytes are both answers: 13 for the start byte, ten digits and line end, and 7 for the
    // start byte, "3;ok" and line end.
    EXPECT_EQ(client.receive(20), "\x02" "2147483649\r\n" "\x02" "3;ok\r\n");
    const std::vector<std::string> both = loggedLines();
    ASSERT_GE(both.size(), 2u);
    EXPECT_EQ(both[both.size() - 2], "OUT \\x022147483649\\x0D\\x0A");
    EXPECT_EQ(both[both.size() - 1], "OUT \\x023;ok\\x0D\\x0A");
}

// A command's answers go out under the configuration read for it, whatever
// the stored one says; a short answer after a long one carries nothing of it.
TEST_F(RcmdAsciiFmtPortTest, AnswersUnderTheConfigurationGivenToThem) {
    ASSERT_TRUE(useChannelOn(IP3, "\\x02"));
    ASSERT_EQ(CommPortHandler::Instance()->initialize_port(IP3), 0);
    test::TcpClient client(numbers_[IP3]);
    ASSERT_TRUE(client.connected());

    auto fmt = formatter();
    // Differs from the stored configuration in start, end and delimiter, so an answer framed under
    // the stored one would show at once.
    const TY_FILEIO_RCC_CONFIG given = rccFmtConfig("<", ">", "|");
    std::string received;
    ASSERT_TRUE(test::waitUntil([&] {
        fmt->sendCommandAck(given, -100, IP3, 0);
        received = client.receive(6, std::chrono::milliseconds(50));
        return !received.empty();
    }));
    ASSERT_EQ(received, "<-100>");
    camera_.frameNumber = 77;
    fmt->sendCommandAckAndResponse(given, 0, 1, "a\x1F" "bc\x1F" "d", 6, IP3);
    fmt->sendCommandResponse(given, "x", 1, IP3);
    // The short acknowledgement follows longer answers on purpose: anything left over from them
    // would appear after "<0>".
    fmt->sendCommandAck(given, 0, IP3, 0);
    const std::string expected = "<77><a|bc|d><x><0>";
    EXPECT_EQ(client.receive(expected.size()), expected);
    const std::vector<std::string> lines = loggedLines();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 4, lines.end()),
              (std::vector<std::string>{"OUT <77>", "OUT <a|bc|d>", "OUT <x>", "OUT <0>"}));
}

// The channel is on IP3 but the answer is addressed to IP4, and no port has been initialised. The
// call must still return and leave its line in the log.
TEST_F(RcmdAsciiFmtPortTest, PortWithoutProxyOnlyLogs) {
    ASSERT_TRUE(useChannelOn(IP3, ""));
    formatter()->sendCommandAck(-100, IP4, 0);
    const std::vector<std::string> lines = loggedLines();
    ASSERT_FALSE(lines.empty());
    // IP4 carries no channel: the answer has no delimiters.
    EXPECT_EQ(lines.back(), "OUT -100");
}

}  // namespace
}  // namespace lmsx
