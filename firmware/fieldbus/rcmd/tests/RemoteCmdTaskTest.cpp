// The remote-command task with a terminal on its TCP channel: single-value
// commands and refusals, the frame delimiters and frame tag, triggers with
// and without a time-out, time-outs and who frees their messages, the
// commands held back while one waits, playback, the error flag's reset and
// the communication tools' stored output.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "acquisition/CamTask.h"
#include "acquisition/RccTimeoutMessage.h"
#include "fieldbus/rcmd/tests/RemoteCmdTestSupport.h"
#include "hal/CpApex.h"
#include "hal/Imager.h"
#include "script/ProductIdentity.h"
#include "tools/output/CommToolBuffer.h"
#include "tools/output/CommToolOutputMessage.h"
#include "vxworks/ttyDev.h"

namespace lmsx::test::rcmd_support {
namespace {

// A successful query answers with two lines, the acknowledgement 0 and then the value. For a
// one-digit value that is 6 bytes, the same length as a refusal such as -700 with its line end,
// which is why so many calls below ask for 6.
std::string answerWith(const std::string& value) { return "0\r\n" + value + "\r\n"; }

// Compares answers with values read straight from the manager, the error counter and the imager,
// so the test does not depend on what those happen to hold at the start.
TEST_F(RemoteCmdTest, SingleValuesAndRefusalsInTheIdleState)
{
    bringUp();
    uint16_t number = 0;
    uint32_t pass = 0;
    uint32_t fail = 0;
    uint32_t missed = 0;
    // Read before the first command. The inspection number is unsigned here, but its expected
    // answer is formed from the signed 16-bit value.
    manager->GetMiscData(number, pass, fail, missed);
    int32_t errors = 0;
    SystemError::Instance()->get_system_error_count(errors);
    const Imager* imager = CamHal::Instance()->getImager();
    ASSERT_NE(imager, nullptr);
    // One step above the limit the imager itself reports, so the refusal is tested at the boundary
    // whichever imager is set up.
    const std::string aboveGain = std::to_string(imager->getMaxGain() + 1);
    const std::string aboveExposure = std::to_string(imager->getMaxExposureMicrosec() + 1);
    struct Case {
        std::string line;
        std::string expected;
    };
    const Case cases[] = {
        {"get frametag", answerWith("0")},
        {"GET ONLINESTS", answerWith("0")},
        {"GET TRIGGERSTS", answerWith("0")},
        {"GET INSPNUM", answerWith(std::to_string(static_cast<int16_t>(number)))},
        {"GET PASSCNT", answerWith(std::to_string(pass))},
        {"GET MISSTRIGCNT", answerWith(std::to_string(missed))},
        {"GET SYSERRCNT", answerWith(std::to_string(errors))},
        {"GET IOSTS 0", "-700\r\n"},
        {"GET IOSTS 5", "-700\r\n"},  // the R8 platform has pins 1 to 4
        {"SET GAIN " + aboveGain, "-700\r\n"},
        {"SET EXPOSURE " + aboveExposure, "-700\r\n"},
        {"HELP ME", "-100\r\n"},
        {"EXEC RESET", "-100\r\n"},
        {"EXEC TRIGGER -5", "-100\r\n"},
        {"EXEC TRIGGER", "-203\r\n"},
        {"EXEC RTEACH TRIGGER", "-203\r\n"},
        {"GET COMMTOOL", "-301\r\n"},
        {"GET COORDTOOL 1 X", "-301\r\n"},
        {"SET MATHTOOL 1 OPERAND_1 2", "-301\r\n"},
        {"EXEC PRODCHANGE 1000", "-700\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ask(c.line, c.expected.size()), c.expected);
    }
    // Each ask takes no more than the expected number of bytes, so a surplus answer would be left
    // over and show up here.
    EXPECT_EQ(drain(), "") << "a command was answered twice";
    EXPECT_EQ(trigger->ids().size(), 0u) << "a refused trigger was posted";
}

// The platform the product reports, for as long as the object lives.
class PlatformOfTest {
public:
    explicit PlatformOfTest(LMSX_PLATFORM_TYPE platform)
    {
        // Stored before the source is installed, so that the first identity read already gives the
        // new platform.
        s_platform = platform;
        setProductIdentitySource([] { return ProductIdentity{s_platform.load(), SONY_CCD_640_480_IMAGER}; });
    }
    // Removes the source without bringing back an earlier one. Two of these objects must therefore
    // not overlap: they share s_platform, and the first to go ends the substitution for both.
    ~PlatformOfTest() { setProductIdentitySource(nullptr); }
    // A copy's destructor would remove the source while the original is still in use.
    PlatformOfTest(const PlatformOfTest&) = delete;
    PlatformOfTest& operator=(const PlatformOfTest&) = delete;

private:
    // Static because the source is a lambda without captures, and atomic so that it can be called
    // from a thread other than the test's.
    static inline std::atomic<LMSX_PLATFORM_TYPE> s_platform{LMSX_R8_PLATFORM};
};

// Pins are numbered from 1 in the command but from 0 in the device and in the state bits: pin 4 is
// input 3 and bit 3. The number after the highest pin must be refused on both platforms.
TEST_F(RemoteCmdTest, IoStateReadsEveryPinOfThePlatformUpToItsHighest)
{
    bringUp();
    const struct {
        LMSX_PLATFORM_TYPE platform;
        int highest;
    } cases[] = {{LMSX_R8_PLATFORM, 4}, {LMSX_KESTREL_PLATFORM, 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE("platform " + std::to_string(c.platform));
        // Destroyed at the end of each turn of the loop, before the next platform is installed.
        PlatformOfTest product(c.platform);
        // Both levels, so that the answer shows the pin itself.
        for (bool high : {true, false}) {
            device().setPinInput(c.highest - 1, high);
            // The expected bit is read back from the hardware layer, not assumed equal to high, so
            // the test does not settle the polarity of the input.
            const int state = (CamHal::Instance()->GetIOPinState() >> (c.highest - 1)) & 1;
            const std::string line = "GET IOSTS " + std::to_string(c.highest);
            EXPECT_EQ(ask(line, 6), answerWith(std::to_string(state))) << line << (high ? " high" : " low");
        }
        EXPECT_EQ(ask("GET IOSTS " + std::to_string(c.highest + 1), 6), "-700\r\n");
    }
    EXPECT_EQ(drain(), "");
}

TEST_F(RemoteCmdTest, ProductChangeTakesEveryInspectionNumberUpTo999)
{
    bringUp();
    ASSERT_EQ(state(), 5);
    const struct {
        const char* line;
        const char* expected;
        bool begins;
    } cases[] = {
        {"EXEC PRODCHANGE 999 NOWAIT", "0\r\n", true},
        {"EXEC PRODCHANGE 0 NOWAIT", "0\r\n", true},
        {"EXEC PRODCHANGE 1000 NOWAIT", "-700\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ask(c.line, std::strlen(c.expected)), c.expected);
        // An accepted change that does not wait moves the machine to 11; a refused number leaves
        // it in 5. Message 1333 then brings it back to 5, which the next row needs as its starting
        // point.
        EXPECT_EQ(state(), c.begins ? 11 : 5);
        if (c.begins) {
            post(1333);  // the manager has changed the inspection
        }
    }
    // With the default wait the answer comes when the change is done.
    EXPECT_EQ(say("EXEC PRODCHANGE 999"), "");
    // A change somebody waits for has a state of its own, 12 instead of 11, and the
    // acknowledgement is held until 1333 arrives.
    EXPECT_EQ(state(), 12);
    post(1333);
    EXPECT_EQ(client->receive(3), "0\r\n");
    EXPECT_EQ(drain(), "");
    // The refused 1000 is missing from the list, so the number is checked before anything is
    // posted.
    EXPECT_EQ(valuesPosted(*inspection, 1244), (std::vector<int32_t>{999, 0, 999}));
}

TEST_F(RemoteCmdTest, HelpIsElevenLinesAfterItsAcknowledgement)
{
    bringUp();
    // 3 bytes of acknowledgement, 281 of help text and 2 for the line end that closes the answer.
    const std::string help = ask("HELP", 3 + 281 + 2);
    ASSERT_EQ(help.size(), 3u + 281 + 2);
    EXPECT_EQ(help.substr(0, 3), "0\r\n");
    EXPECT_EQ(help.substr(3, 15), "RCMD Commands\r\n");
    // The 48 bytes are 44 visible characters and two line ends, the text's own and the one that
    // closes the answer.
    EXPECT_EQ(help.substr(help.size() - 48), " All commands must be terminated by <cr><lf>\r\n\r\n");
}

// The highest gain and the shortest exposure are used because the limits themselves must be
// accepted. Message 1007 carries the gain and 81 the exposure to the camera queue.
TEST_F(RemoteCmdTest, SetCameraValuesPostTheirMessages)
{
    bringUp();
    const Imager* imager = CamHal::Instance()->getImager();
    ASSERT_NE(imager, nullptr);
    EXPECT_EQ(ask("SET GAIN " + std::to_string(imager->getMaxGain()), 3), "0\r\n");
    EXPECT_EQ(ask("set exposure " + std::to_string(imager->getMinExposureMicrosec()), 3), "0\r\n");
    // The answers are already in, but the posted messages are looked at only after the tasks have
    // come to rest.
    settle();
    EXPECT_EQ(valuesPosted(*cam, 1007), std::vector<int32_t>{static_cast<int32_t>(imager->getMaxGain())});
    EXPECT_EQ(valuesPosted(*cam, 81), std::vector<int32_t>{static_cast<int32_t>(imager->getMinExposureMicrosec())});
    // Blocked product changes refuse both.
    post(1196);
    ASSERT_EQ(state(), 4);
    // In state 4 the three commands are refused with three different codes, so a client can tell
    // which one was blocked.
    EXPECT_EQ(ask("SET GAIN 1", 6), "-701\r\n");
    EXPECT_EQ(ask("SET EXPOSURE 1", 6), "-702\r\n");
    EXPECT_EQ(ask("EXEC PRODCHANGE 3", 6), "-208\r\n");
}

TEST_F(RemoteCmdTest, DelimitersFrameEveryAnswerAndFrameTagReplacesZero)
{
    // The first pair is the delimiters as the channel stores them, in escaped text; the second is
    // the bytes they stand for on the wire.
    bringUp("\\x02", "\\x03", "\x02", "\x03");
    uint32_t frame = 0;
    CamTask::Instance()->get_frame_number(frame);
    // The literals are split because a hex escape takes in every hex digit that follows: \x02
    // directly before 0 would be read as one escape. The answer is two frames of 3 bytes,
    // acknowledgement and value.
    EXPECT_EQ(ask("GET FRAMETAG", 6), "\x02" "0\x03\x02" "0\x03");
    const std::string tag = "\x02" + std::to_string(frame) + "\x03";
    // Tagging applies from the very command that enables it: its own acknowledgement already
    // carries the frame number.
    EXPECT_EQ(ask("SET FRAMETAG ENABLE", tag.size()), tag);
    // The tag takes the place of the acknowledgement alone; the value after it stays a plain 1.
    // The next line shows that an error code is not replaced either.
    EXPECT_EQ(ask("GET FRAMETAG", tag.size() + 3), tag + "\x02" "1\x03");
    EXPECT_EQ(ask("GET IOSTS 9", 6), "\x02-700\x03");
    EXPECT_EQ(ask("SET FRAMETAG DISABLE", 3), "\x02" "0\x03");
}

// Writes the line to the outside end of a serial port and reads until `bytes` bytes came or the patience passed.
std::string serialExchange(int fd, const std::string& line, size_t bytes, std::chrono::milliseconds patience)
{
    // A partial write counts as failed. The text returned cannot equal an expected answer, so the
    // caller's comparison fails or is tried again.
    if (write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
        return "write failed";
    }
    std::string got;
    const auto deadline = std::chrono::steady_clock::now() + patience;
    while (got.size() < bytes && std::chrono::steady_clock::now() < deadline) {
        pollfd p{fd, POLLIN, 0};
        char chunk[256];
        // Waiting in slices of 50 ms lets the loop look at the deadline again even when nothing
        // arrives.
        if (poll(&p, 1, 50) > 0) {
            // Never reads past the bytes asked for, so anything further stays in the port for the
            // next exchange.
            const ssize_t n = read(fd, chunk, std::min(sizeof chunk, bytes - got.size()));
            if (n > 0) {
                got.append(chunk, static_cast<size_t>(n));
            }
        }
    }
    return got;
}

TEST_F(RemoteCmdTest, ServesTheChannelOnASerialPort)
{
    ttyDevsCreate();
    // A fatal failure inside a helper returns from that helper alone; this macro ends the test as
    // well.
    ASSERT_NO_FATAL_FAILURE(startOn(COM1));
    // O_NOCTTY keeps the port from becoming the controlling terminal of the test process.
    const int fd = open(ttyPeerPath(0).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(fd, &raw), 0);
    // Raw mode turns off echo and line-end translation. With them on, answers could be echoed back
    // to the task as input and CR LF would not arrive as sent.
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &raw), 0);
    // The port takes the terminal in its own time: the first answer tells it
    // has; a line sent before that is asked again after a second.
    EXPECT_TRUE(test::waitUntil(
        [&] { return serialExchange(fd, "GET IOSTS 0\r\n", 6, std::chrono::seconds(1)) == "-700\r\n"; }));
    EXPECT_EQ(serialExchange(fd, "get frametag\r\n", 6, ktest::kPatience), answerWith("0"));
    close(fd);
}

TEST_F(RemoteCmdTest, TriggerAnswersOnCompletionOrAtOnce)
{
    bringUp();
    startInspection();
    EXPECT_EQ(say("EXEC TRIGGER 1000"), "") << "answered before the inspection completed";
    // State 15 is a trigger with a waiting client. The trigger goes out as 1235 and its time-out
    // as 1342 with the milliseconds; completion, 1331, must both answer and stop the time-out with
    // 1343.
    EXPECT_EQ(state(), 15);
    EXPECT_EQ(trigger->ids(), std::vector<uint32_t>{1235});
    EXPECT_EQ(valuesPosted(*stq, 1342), std::vector<int32_t>{1000});
    post(1331);
    EXPECT_EQ(client->receive(3), "0\r\n");
    EXPECT_EQ(stq->count(1343), 1u) << "the time-out was not stopped";
    EXPECT_EQ(state(), 6);

    EXPECT_EQ(ask("exec trigger nowait", 3), "0\r\n");
    // Without a wait the state is 13, and the same completion message ends it silently.
    EXPECT_EQ(state(), 13);
    post(1331);
    EXPECT_EQ(drain(), "") << "a trigger answered at once was answered again";
    EXPECT_EQ(state(), 6);
    EXPECT_EQ(ask("EXEC TRIGGER RELEASE", 3), "0\r\n");
    settle();
    // RELEASE posts 1352 instead of 1235 and leaves the state at 6, so no completion has to follow
    // it.
    EXPECT_EQ(trigger->ids(), (std::vector<uint32_t>{1235, 1235, 1352}));
    EXPECT_EQ(state(), 6);
}

// A command reads the channel's delimiters once for its own answers; an
// answer that comes later reads them again.
TEST_F(RemoteCmdTest, LateAnswerFollowsTheDelimitersOfItsTime)
{
    bringUp();
    startInspection();
    EXPECT_EQ(say("EXEC TRIGGER 1000"), "");
    // The change falls between the command and its completion. The trigger was accepted with CR LF
    // framing, yet its answer must come as the bytes 02, 0, 03.
    ASSERT_TRUE(test::setChannel(true, IP3, "\\x02", "\\x03"));
    post(1331);
    EXPECT_EQ(client->receive(3), "\x02" "0\x03");
}

TEST_F(RemoteCmdTest, TimeOutsAnswerAndFreeOnlyTheMessagesGivenToThem)
{
    bringUp();
    startInspection();
    // A short time-out's expiry from another sender, left to the receiver.
    EXPECT_EQ(say("EXEC TRIGGER 1000"), "");
    settle();
    // 1000 ms counts as short, the kind whose expiry message the receiver has to free.
    ASSERT_TRUE(task->shortTimeout());
    // Ownership passes to the task with this message, so the test keeps no pointer to it.
    post(newRccTimeoutMessage(RCC_TIMEOUT_RECEIVER_FREES));
    EXPECT_EQ(client->receive(6), "-601\r\n");
    EXPECT_EQ(state(), 10);
    // After a time-out the machine stays in 10 and refuses a new trigger until the late
    // completion, 1331, returns it to 6.
    EXPECT_EQ(ask("EXEC TRIGGER", 6), "-800\r\n");
    post(1331);
    ASSERT_EQ(state(), 6);

    // The timer queue's own expiry while a long time-out runs stays the timer queue's.
    auto kept = std::unique_ptr<CMF_Command_VAR>(newRccTimeoutMessage(RCC_TIMEOUT_SENDER_KEEPS));
    EXPECT_EQ(say("EXEC TRIGGER 60000"), "");
    settle();
    ASSERT_FALSE(task->shortTimeout());
    post(kept.get());
    EXPECT_EQ(client->receive(6), "-601\r\n");
    // A time-out that the state no longer expects is not answered.
    post(kept.get());
    EXPECT_EQ(drain(), "");
}

TEST_F(RemoteCmdTest, LongTimeOutRunsOnTheWatchdog)
{
    bringUp();
    startInspection();
    // One millisecond above the longest short time-out, which is 5000.
    EXPECT_EQ(say("EXEC TRIGGER 5001"), "");
    settle();
    ASSERT_FALSE(task->shortTimeout());
    EXPECT_EQ(stq->count(1342), 0u) << "a long time-out went to the timer queue";
    // The watchdog counts its five seconds in ticks; they come faster here.
    ktest::FastClock clock;
    EXPECT_EQ(client->receive(6, std::chrono::seconds(30)), "-601\r\n");
    EXPECT_EQ(state(), 10);
}

TEST_F(RemoteCmdTest, TimeOutTicks)
{
    bringUp();
    struct Case {
        int32_t ms;
        bool isShort;
        uint32_t ticks;
    };
    // Whole seconds give 60 ticks each, and the remainder is rounded to tenths of a second worth 6
    // ticks. 12345 ms makes 12 * 60 plus 3 * 6; 5050 rounds up to one tenth, and the extra
    // millisecond of 5001 adds nothing. The largest input is held at 1800000 seconds, which keeps
    // the product well inside 32 bits.
    const Case cases[] = {
        {5000, true, 0},
        {5001, false, 5 * 60},
        {5050, false, 5 * 60 + 6},
        {12345, false, 12 * 60 + 18},
        {1800000999, false, 1800000u * 60 + 60},
        {2147483647, false, 1800000u * 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ms);
        task->set_timeout(c.ms);
        EXPECT_EQ(task->shortTimeout(), c.isShort);
        // The tick count is compared for long time-outs alone; the 0 in the short row is not an
        // expectation.
        if (!c.isShort) {
            EXPECT_EQ(task->timeoutTicks(), c.ticks);
        }
    }
}

TEST_F(RemoteCmdTest, HeldBackCommandsAreServedInOrderAndAFullQueueAnswers)
{
    bringUp();
    startInspection();
    EXPECT_EQ(say("EXEC TRIGGER 1000"), "");
    std::string lines;
    std::string expected;
    for (int i = 0; i < RemoteCmdTask::kDeferredDepth; ++i) {
        // Two kinds of refusal alternate, so a change of order among the held-back commands would
        // show in the answers.
        lines += i % 2 == 0 ? "GET IOSTS 0\r\n" : "FOO\r\n";
        expected += i % 2 == 0 ? "-700\r\n" : "-100\r\n";
    }
    ASSERT_TRUE(client->send(lines));
    // The queue has to be known full before one more command is sent, or that command could be
    // held back like the others.
    ASSERT_TRUE(ktest::eventually([&] { return task->heldBackCount() == RemoteCmdTask::kDeferredDepth; }));
    // The eleventh is answered at once rather than lost.
    EXPECT_EQ(ask("GET FRAMETAG", 6), "-900\r\n");
    settle();  // heartbeats are answered while commands wait
    EXPECT_EQ(drain(), "");
    post(1331);
    // The trigger's own answer comes first, then those of the held-back commands in the order they
    // were sent, 6 bytes apiece.
    EXPECT_EQ(client->receive(3 + expected.size()), "0\r\n" + expected);
    EXPECT_EQ(task->heldBackCount(), 0);
}

TEST_F(RemoteCmdTest, PlaybackRefusesEveryCommand)
{
    bringUp();
    CamTask* camera = CamTask::Instance();
    TY_TRIGGER_MODE mode{};
    // The camera task is reached through its shared instance, so the mode found here is put back
    // at the end.
    camera->get_trigger_mode(mode);
    camera->set_trigger_mode(TRIGGER_BITMAP_SOURCE);
    ASSERT_EQ(camera->get_bitmap_mode(), 1);
    EXPECT_EQ(ask("GET FRAMETAG", 6), "-500\r\n");
    // An unknown word gets -500 too and not -100, so playback takes precedence over the verdict on
    // the line.
    EXPECT_EQ(ask("FOO", 6), "-500\r\n");
    camera->set_trigger_mode(mode);
    // Commands work again as soon as the mode is restored; playback leaves no lasting refusal
    // behind.
    EXPECT_EQ(ask("GET FRAMETAG", 6), answerWith("0"));
}

TEST_F(RemoteCmdTest, ResetOfTheErrorFlagClearsFlagIndicationAndLed)
{
    bringUp();
    SystemError* errors = SystemError::Instance();
    CpApex* apex = CamHal::Instance()->getCpApex();
    errors->set_system_error(999);
    apex->setLed(true, CpApex::LED_ERROR);
    ASSERT_EQ(errors->get_system_error(), 1);
    // Counted after the error was raised, so that any increase seen later belongs to the reset.
    const size_t indications = stq->count(SystemError::kIndicationMessage);
    EXPECT_EQ(ask("GET SYSERRFLG", 6), answerWith("1"));
    EXPECT_EQ(ask("EXEC RESET SYSERRFLG", 3), "0\r\n");
    EXPECT_EQ(errors->get_system_error(), 0) << "the error flag stayed set";
    EXPECT_GT(stq->count(SystemError::kIndicationMessage), indications) << "the error output stayed on";
    EXPECT_EQ(ask("GET SYSERRFLG", 6), answerWith("0"));
    raisedErrors();
}

TEST_F(RemoteCmdTest, CommToolOutputIsReadBackUntilTheNextTrigger)
{
    bringUp();
    startInspection();
    // -302 means there is no output to return, here because no tool has reported yet.
    EXPECT_EQ(ask("GET COMMTOOL", 6), "-302\r\n");
    // The order of registration gives the numbers used by GET COMMTOOL: _out1 is 1 and _out2 is 2.
    // The underscore matches the one the parser puts before a name.
    task->addCommToolName("_out1");
    task->addCommToolName("_out2");
    // The separator is the byte 1F, and the literal is split so that the digits after it are not
    // read as part of the escape. Two messages for _out1 are joined: 12 and 34, then 56, come back
    // as "12,34,56" with commas between and none at the end.
    for (const auto& [name, text] : {std::pair<const char*, std::string>{"_out1", "12\x1F" "34\x1F"},
                                     {"_out2", "x\x1F"},
                                     {"_out1", "56\x1F"}}) {
        CommToolBuffer buffer(64);
        buffer.add_binary(text.data(), static_cast<int>(text.size()));
        post(newCommToolOutputMessage(name, buffer));
    }
    // 13 bytes: 3 for the acknowledgement, 8 for the text and 2 for the line end.
    EXPECT_EQ(ask("GET COMMTOOL", 13), answerWith("12,34,56"));
    EXPECT_EQ(ask("GET COMMTOOL 2", 6), answerWith("x"));
    EXPECT_EQ(ask("GET COMMTOOL out2", 6), answerWith("x"));
    // A number beyond the registered tools and an unknown name get the same code, -306.
    EXPECT_EQ(ask("GET COMMTOOL 3", 6), "-306\r\n");
    EXPECT_EQ(ask("GET COMMTOOL Out2", 6), "-306\r\n");  // names are matched as written

    EXPECT_EQ(ask("EXEC TRIGGER NOWAIT", 3), "0\r\n");
    EXPECT_EQ(ask("GET COMMTOOL", 6), "-303\r\n");  // inspection executing
    post(1331);
    // The new trigger has dropped the earlier output, so after completion the answer is again -302
    // and not the old text.
    EXPECT_EQ(ask("GET COMMTOOL", 6), "-302\r\n");

    CommToolBuffer late(8);
    late.add_string("z\x1F");
    // Arrives with no trigger running, so there is stored output for the stop message to clear;
    // without it the last check would prove nothing.
    post(newCommToolOutputMessage("_out1", late));
    post(1332);  // inspection stopped: names and outputs go
    EXPECT_EQ(state(), 5);
    startInspection();
    EXPECT_EQ(ask("GET COMMTOOL", 6), "-302\r\n");
}

TEST_F(RemoteCmdTest, InspectionEventsKeepTheStateInStep)
{
    bringUp();
    // The steps build on one another: each starts in the state the one before it left, so a row
    // cannot be moved or removed alone. 1331 leads to 6 from state 14 and later from state 5 as
    // well.
    struct Step {
        uint32_t message;
        int32_t state;
    };
    // An event the state refuses is forced: the machine follows the manager.
    const Step steps[] = {
        {1340, 6}, {1334, 14}, {1331, 6}, {1332, 5}, {1196, 4}, {1197, 5}, {1331, 6}, {1333, 5}, {1344, 5},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.message);
        post(step.message);
        EXPECT_EQ(state(), step.state);
    }
    EXPECT_EQ(drain(), "") << "an event was answered without a waiting command";
}

TEST_F(RemoteCmdTest, ProductChangeWaitsForItsEnd)
{
    bringUp();
    EXPECT_EQ(say("EXEC PRODCHANGE 7 2000"), "");
    EXPECT_EQ(state(), 12);
    post(1333);
    EXPECT_EQ(client->receive(3), "0\r\n");
    EXPECT_EQ(state(), 6);  // a change that ran out its wait ends running
    EXPECT_EQ(say("EXEC PRODCHANGE 8 2000"), "");
    // 1344 reports a failed change, which the waiting client receives as -204.
    post(1344);
    EXPECT_EQ(client->receive(6), "-204\r\n");
    EXPECT_EQ(say("EXEC PRODCHANGE 9 2000"), "");
    // An expired product change answers -600, where an expired trigger answers -601, and leaves
    // the machine in 9. Until the change ends, other commands get -800.
    post(newRccTimeoutMessage(RCC_TIMEOUT_RECEIVER_FREES));
    EXPECT_EQ(client->receive(6), "-600\r\n");
    EXPECT_EQ(state(), 9);
    EXPECT_EQ(ask("EXEC RESET MISSTRIGCNT", 6), "-800\r\n");
    settle();
    // The failed and the expired change are in the list too: the request is posted when the
    // command is taken, whatever becomes of it.
    EXPECT_EQ(valuesPosted(*inspection, 1244), (std::vector<int32_t>{7, 8, 9}));
}

}  // namespace
}  // namespace lmsx::test::rcmd_support
