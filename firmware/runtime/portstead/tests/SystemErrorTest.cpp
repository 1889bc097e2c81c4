// System errors: code texts, log lines on flash, the 100-line cap, the
// indication to the timer-queue task and the console report.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "PortsteadTestSupport.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemErrorCodes.h"
#include "runtime/portstead/SystemTimer.h"
#include "vxworks/console.h"
#include "vxworks/tests/FailingSystemCalls.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/timeBase.h"

namespace lmsx {
namespace {

using test::FakeStq;
using test::readSensorFile;
using test::splitLines;
using test::writeSensorFile;
using testing::MatchesRegex;

// "<uptime>:<hours>:<mm>:<ss>:<mmm>" as a POSIX regular expression.
constexpr const char* kStamp = "[0-9]+:[0-9]+:[0-9]{2}:[0-9]{2}:[0-9]{3}";

// The pattern is matched against a whole log line, so code "1" does not accept a line ending in
// 100. The code goes in unescaped, which is fine for digits.
std::string numberedLine(const std::string& code) {
    std::string line = kStamp;
    line += ' ';
    line += code;
    return line;
}

// Escapes text for a regular expression, then turns each "<stamp>" into kStamp.
std::string literalWithStamps(const std::string& text) {
    // Without escaping, "[  1]" would be read as a character set and "(705)" as a group; the
    // latter becomes "\(705\)".
    std::string pattern;
    for (size_t i = 0; i < text.size(); ++i) {
        // Checked before the escaping. Near the end of the text, compare() sees fewer than seven
        // characters and simply finds no match.
        if (text.compare(i, 7, "<stamp>") == 0) {
            pattern += kStamp;
            // Six here and one from the loop's increment skip the seven characters of "<stamp>".
            i += 6;
        } else if (std::string(".[]{}()\\*+?^$|").find(text[i]) != std::string::npos) {
            pattern += std::string("\\") + text[i];
        } else {
            pattern += text[i];
        }
    }
    return pattern;
}

void setTimeBaseSeconds(double seconds) {
    // For example, 59 s become 59 * 33333333 = 1966666647 counts, which fit into the lower word.
    // 3723.25 s become 124108332092 counts: upper word 28, lower word 3849247804.
    const auto counts = static_cast<uint64_t>(std::llround(seconds * SystemTimer::COUNTS_PER_SECOND));
    vxTimeBaseSet(static_cast<uint32_t>(counts >> 32), static_cast<uint32_t>(counts));
}

// Gives each test its own data root and a fake timer-queue task that records the indications
// posted to it. The service under test is not a member: a test first writes the files it needs and
// then calls makeErrors(), because the error count is taken from the log already on flash.
class SystemErrorTest : public testing::Test {
protected:
    // The uptime object outlives a test, so it is reset on both sides; otherwise one test's uptime
    // could show up in the next one's stamps.
    SystemErrorTest() { test::resetUptimeSingleton(); }
    ~SystemErrorTest() override { test::resetUptimeSingleton(); }

    // A fresh service over the files of the data root as they are now.
    std::unique_ptr<SystemError> makeErrors() { return std::make_unique<SystemError>(); }

    // A missing log gives the same result as an empty one here. Tests that must tell them apart
    // read the file directly and compare with nullopt.
    std::vector<std::string> flashLines() { return splitLines(readSensorFile(SystemError::kLogFile).value_or("")); }

    TempDataRoot root_;
    FakeStq stq_;
};

TEST(SystemErrorCodes, TableHoldsEveryTextedCodeInItsModuleRange) {
    const auto texts = systemErrorTexts();
    EXPECT_EQ(texts.size(), 167u);
    // The ranges span 188 codes but the table has 167 texts, so a code inside a range may still
    // have no text; 410 is one.
    const std::pair<int32_t, int32_t> ranges[] = {{0, 30},   {100, 102}, {200, 292}, {300, 319},
                                                  {400, 431}, {500, 507}, {600, 600}};
    // Starts below code 0 so that the first entry passes. Requiring each code to exceed the
    // previous one also rules out duplicates.
    int32_t previous = -1;
    for (const SystemErrorText& entry : texts) {
        SCOPED_TRACE(entry.code);
        EXPECT_GT(entry.code, previous);
        previous = entry.code;
        EXPECT_NE(std::string(entry.text), "");
        bool inRange = false;
        for (const auto& [low, high] : ranges) {
            inRange = inRange || (entry.code >= low && entry.code <= high);
        }
        EXPECT_TRUE(inRange);
    }
}

// The printed text is the complete console output for the code, line end included.
struct TextCase {
    int32_t code;
    const char* printed;
};

TEST_F(SystemErrorTest, ConvertPrintsTheTextOrUnknownCode) {
    // The last rows take the unknown path in different ways: 31 follows directly after a range,
    // 410 lies inside one without a text, 705 is above them all and -1 is negative.
    const TextCase cases[] = {
        {0, "TriggerTask: HAL unable to take image\n"},
        {10, "CamTask: An error occured within the LMSX ISR\n"},
        {30, "Stq: Failed to register output timer 3\n"},
        {100, "System Error Log Exceeded: Ignoring further errors\n"},
        {102, "SystemError: display_info - out of memory\n"},
        {217, "CamHal: runRotationEngine() - given buffer filled, words exists in output fifo\n"},
        {283, "CpApex: videoMemTest - size must be at least APEX_FIFO_WIDTH bytes\n"},
        {292, "HbFlex: setCdsVideoDelay - CDS Video Delay value out of range\n"},
        {311, "CCPSVR: could not set TCP_NODELAY option on image socket\n"},
        {409, "ToolTask: Invalid message received\n"},
        {431, "InspMgrTask: Unexpected FOV.\n"},
        {507, "BIT: Invalid Message Received\n"},
        {600, "INSPMGR: Received an invalid message\n"},
        {31, "unknown code (31)\n"},
        {410, "unknown code (410)\n"},
        {705, "unknown code (705)\n"},
        {-1, "unknown code (-1)\n"},
    };
    auto errors = makeErrors();
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.code);
        ConsoleCapture console;
        errors->convert_se_code(c.code);
        EXPECT_EQ(console.text(), c.printed);
    }
}

// The time base is set to these seconds just before the code is reported, and the pattern covers
// the whole resulting line.
struct StampCase {
    double seconds;
    int32_t code;
    const char* line;  // regular expression
};

TEST_F(SystemErrorTest, NumberedLineCarriesUptimeTimeSinceBootAndCode) {
    // Written before the service is made; the 41 then leads every stamp.
    ASSERT_TRUE(writeSensorFile("/Tffs0/uptime.log", "41"));
    auto errors = makeErrors();
    // Each stamp may run up to 49 ms late: the time base keeps counting.
    const StampCase cases[] = {
        {3723.25, 705, "41:1:02:03:2[5-9][0-9] 705"},
        // Each upper-word unit counts 4294967295 lower-word counts, not 2^32:
        // after 100 hours the stamp is 84 microseconds short.
        {360000.5, 4, "41:100:00:00:(499|5[0-4][0-9]) 4"},
        {59.0, 0, "41:0:00:59:0[0-4][0-9] 0"},
    };
    for (const StampCase& c : cases) {
        // 360000.5 s fill the upper word to 2793. Losing one count for each unit makes 2793 /
        // 33333333 s, about 84 microseconds, so the milliseconds may read 499 instead of 500.
        setTimeBaseSeconds(c.seconds);
        // The three reports share one flush but expect three different times, so the stamp has to
        // be taken at the report and not when the line is written.
        errors->set_system_error(c.code);
    }
    errors->save_to_flash();
    const auto lines = flashLines();
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_THAT(lines[i], MatchesRegex(cases[i].line));
    }
}

TEST_F(SystemErrorTest, HundredthErrorLogsCodeHundredAndLaterOnesNoLine) {
    auto errors = makeErrors();
    // Reports codes 201 to 305. The first 99 get their own lines, the hundredth (300) is logged as
    // code 100, and the last five add no line.
    for (int i = 1; i <= 105; ++i) {
        errors->set_system_error(200 + i);
    }
    errors->save_to_flash();
    const auto lines = flashLines();
    ASSERT_EQ(lines.size(), 100u);
    EXPECT_THAT(lines[0], MatchesRegex(numberedLine("201")));
    EXPECT_THAT(lines[98], MatchesRegex(numberedLine("299")));
    EXPECT_THAT(lines[99], MatchesRegex(numberedLine("100")));
    int32_t count = 0;
    errors->get_system_error_count(count);
    // The cap limits the lines, not the count: it goes on to 105, and every report still posts its
    // indication.
    EXPECT_EQ(count, 105);
    EXPECT_EQ(stq_.indications, std::vector<int>(105, SystemError::kIndicationSet));
}

TEST_F(SystemErrorTest, CountStartsFromTheColonLinesAlreadyOnFlash) {
    std::string earlier;
    for (int i = 0; i < 40; ++i) {
        earlier += "0:0:00:00:000 7\n";
    }
    // Neither the text line nor the empty line has a colon, so they do not count as errors. They
    // stay in the file, which therefore starts with 42 lines.
    earlier += "a line without a colon\n\n";
    ASSERT_TRUE(writeSensorFile(SystemError::kLogFile, earlier));
    auto errors = makeErrors();
    int32_t count = 0;
    errors->get_system_error_count(count);
    EXPECT_EQ(count, 40);

    // With 40 errors counted already, reports 1 to 59 bring the total to 99. The 60th is the
    // hundredth error and is logged as code 100; the 61st adds no line. That makes 60 new lines.
    for (int i = 1; i <= 61; ++i) {
        errors->set_system_error(i);
    }
    errors->save_to_flash();
    const auto lines = flashLines();
    ASSERT_EQ(lines.size(), 42u + 60u);
    // Index 100 is the 59th new line, since the 42 earlier lines take indices 0 to 41.
    EXPECT_THAT(lines[100], MatchesRegex(numberedLine("59")));
    EXPECT_THAT(lines[101], MatchesRegex(numberedLine("100")));
}

TEST_F(SystemErrorTest, FlushAppendsAndWithoutPendingLinesLeavesTheLogAlone) {
    ASSERT_TRUE(writeSensorFile(SystemError::kLogFile, "0:0:00:00:000 1\n"));
    auto errors = makeErrors();
    errors->save_to_flash();
    EXPECT_EQ(readSensorFile(SystemError::kLogFile), "0:0:00:00:000 1\n");
    errors->set_system_error(2);
    errors->save_to_flash();
    // The second flush must add nothing: a line leaves the pending list once it has been written.
    errors->save_to_flash();
    const auto lines = flashLines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[1], MatchesRegex(numberedLine("2")));
}

TEST_F(SystemErrorTest, ClearDeletesTheLogAndTheNextFlushStartsItAfresh) {
    ASSERT_TRUE(writeSensorFile(SystemError::kLogFile, "0:0:00:00:000 1\n0:0:00:00:000 2\n"));
    auto errors = makeErrors();
    // This report is still pending when the log is cleared. The clear has to drop it too, as the
    // later flush writes only code 4.
    errors->set_system_error(3);
    errors->clear_system_error_log();
    EXPECT_EQ(readSensorFile(SystemError::kLogFile), std::nullopt);
    // Starts at -1, so the 0 expected below can only come from the call.
    int32_t count = -1;
    errors->get_system_error_count(count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(errors->get_system_error(), 0);
    EXPECT_EQ(stq_.indications, (std::vector<int>{1, 2}));

    // Whatever reappeared since the clear is replaced by the next flush ...
    ASSERT_TRUE(writeSensorFile(SystemError::kLogFile, "stale\n"));
    errors->set_system_error(4);
    errors->save_to_flash();
    const auto lines = flashLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], MatchesRegex(numberedLine("4")));

    // ... or deleted when there was nothing to write.
    errors->clear_system_error_log();
    // The replacing flush above has used up the effect of the first clear, hence the second one.
    // Without a clear, a flush with nothing pending leaves an existing log alone.
    ASSERT_TRUE(writeSensorFile(SystemError::kLogFile, "stale\n"));
    errors->save_to_flash();
    EXPECT_EQ(readSensorFile(SystemError::kLogFile), std::nullopt);
}

TEST_F(SystemErrorTest, LinesThatCannotBeWrittenStayForTheNextFlush) {
    auto errors = makeErrors();
    errors->set_system_error(8);
    // The calls fail only while this lambda runs, so the flush after it meets a working volume
    // again.
    ASSERT_TRUE(ktest::withFailingCalls(ktest::kFullVolume, [&] { errors->save_to_flash(); }));
    // The failed flush must not leave an empty or partly written log behind.
    EXPECT_EQ(readSensorFile(SystemError::kLogFile), std::nullopt);

    errors->save_to_flash();
    const auto lines = flashLines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_THAT(lines[0], MatchesRegex(numberedLine("8")));
}

TEST_F(SystemErrorTest, FlagAndIndicationFollowReportsAndClears) {
    auto errors = makeErrors();
    // Starts as the opposite of the expected answer, so a call that left it untouched would be
    // noticed.
    bool occurred = true;
    errors->system_error_occurred(occurred);
    EXPECT_FALSE(occurred);

    errors->set_system_error(11);
    errors->system_error_occurred(occurred);
    EXPECT_TRUE(occurred);
    // This is the flag as 0 or 1, not the reported code 11.
    EXPECT_EQ(errors->get_system_error(), 1);

    errors->clear_system_error_flag();
    errors->system_error_occurred(occurred);
    EXPECT_FALSE(occurred);
    int32_t count = 0;
    errors->get_system_error_count(count);
    EXPECT_EQ(count, 1) << "clearing the flag keeps the count";
    // 1 is the set indication and 2 the clear indication. Querying the flag or the count posts
    // nothing.
    EXPECT_EQ(stq_.indications, (std::vector<int>{1, 2}));
    EXPECT_EQ(stq_.otherMessages, 0);
}

TEST_F(SystemErrorTest, IndicationIsPostedWithoutWaitingAndWithTheMutexFree) {
    auto errors = makeErrors();
    std::vector<bool> mutexFree;
    stq_.onPost = [&] {
        // Another thread must be able to take the class mutex while the post runs.
        std::thread other([&] {
            // A mutex semaphore can be taken again by the task that owns it, so a try from the
            // posting thread would prove nothing. NO_WAIT is needed because the posting thread is
            // waiting in join(): if it held the mutex, waiting for it here would deadlock.
            const bool free = semTake(SystemError::m_sync_system_error_singleton, NO_WAIT) == OK;
            if (free) {
                semGive(SystemError::m_sync_system_error_singleton);
            }
            mutexFree.push_back(free);
        });
        other.join();
    };
    errors->set_system_error(19);
    errors->clear_system_error_flag();
    errors->clear_system_error_log();
    // One post for each of the three operations, and the mutex was free during each.
    EXPECT_EQ(mutexFree, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(stq_.waitingPosts, 0);
}

// Each operation posts after giving the mutex, so a report and a clear that
// cross can post in the opposite order of their flag changes. The
// indication must still end as the flag is.
TEST_F(SystemErrorTest, LastIndicationFollowsTheFlagWhenAReportAndAClearCross) {
    const auto report = [](SystemError& errors) { errors.set_system_error(7); };
    const auto clearFlag = [](SystemError& errors) { errors.clear_system_error_flag(); };
    const auto clearLog = [](SystemError& errors) { errors.clear_system_error_log(); };
    const struct {
        const char* name;
        // Its flag change is done when its post begins; the overtaking operation then runs in the
        // middle of that post.
        std::function<void(SystemError&)> first;
        std::function<void(SystemError&)> overtaking;  // runs to its end inside first's post
        int32_t flag;
    } cases[] = {
        {"a clear overtakes a report", report, clearFlag, 0},
        {"a log clear overtakes a report", report, clearLog, 0},
        {"a report overtakes a clear", clearFlag, report, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto errors = makeErrors();
        // The fake task is shared by the cases, so the previous case's indications are removed
        // first.
        stq_.indications.clear();
        bool overtaken = false;
        stq_.onPost = [&] {
            if (!overtaken) {
                // Set before the thread starts, because the overtaking operation posts as well and
                // enters this hook again. Without the flag, each post would start another thread
                // without end.
                overtaken = true;
                std::thread other([&] { c.overtaking(*errors); });
                // Waiting here lets the overtaking operation finish inside the first one's post.
                // It would deadlock if the first still held the mutex.
                other.join();
            }
        };
        c.first(*errors);
        // The hook refers to locals of this loop pass, so it is removed before they go out of
        // scope.
        stq_.onPost = nullptr;
        EXPECT_EQ(errors->get_system_error(), c.flag);
        // Fatal, because back() on an empty vector is undefined.
        ASSERT_FALSE(stq_.indications.empty());
        // Only the last indication is compared with the flag; how many posts it takes to get there
        // is left open.
        EXPECT_EQ(stq_.indications.back(), c.flag != 0 ? SystemError::kIndicationSet : SystemError::kIndicationClear);
    }
}

TEST_F(SystemErrorTest, WithoutTimerQueueTaskTheReportStillCounts) {
    // Removes the task entry the fixture set up, leaving the service with nobody to post to. The
    // count, the flag and the log line must not depend on it.
    TaskList::Instance()->SetTask(TASK_STQ, nullptr);
    auto errors = makeErrors();
    errors->set_system_error(17);
    errors->save_to_flash();
    int32_t count = 0;
    errors->get_system_error_count(count);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(errors->get_system_error(), 1);
    EXPECT_EQ(flashLines().size(), 1u);
    EXPECT_TRUE(stq_.indications.empty());
}

TEST_F(SystemErrorTest, CatastrophicLineFlushesPendingLinesFirstAndCutsItsText) {
    auto errors = makeErrors();
    errors->set_system_error(12);
    // A catastrophic line reaches flash within the call itself, with no save_to_flash() from the
    // test.
    errors->set_catastrophic_system_error("memory exception at 0x1234");
    errors->set_catastrophic_system_error(std::string(150, 'x').c_str());
    EXPECT_EQ(flashLines().size(), 1u) << "pending numbered lines reach flash first";
    const auto lines = splitLines(readSensorFile(SystemError::kCatastrophicLogFile).value_or(""));
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_THAT(lines[0], MatchesRegex(std::string(kStamp) + " memory exception at 0x1234"));
    // The whole line must match, so exactly 99 of the 150 characters are kept.
    EXPECT_THAT(lines[1], MatchesRegex(std::string(kStamp) + " x{99}"));
}

TEST_F(SystemErrorTest, CatastrophicLineIsWrittenWhileAnotherTaskHoldsTheMutex) {
    auto errors = makeErrors();
    errors->set_system_error(12);
    std::promise<void> taken;
    std::promise<void> release;
    std::thread holder([&] {
        semTake(SystemError::m_sync_system_error_singleton, WAIT_FOREVER);
        taken.set_value();
        release.get_future().wait();
        semGive(SystemError::m_sync_system_error_singleton);
    });
    // Without this wait, the call below could run before the holder has the mutex, and the test
    // would prove nothing.
    taken.get_future().wait();
    // The mutex is given back only after this call returns, so waiting for it without a limit
    // would hang here.
    errors->set_catastrophic_system_error("bus error");
    release.set_value();
    holder.join();
    EXPECT_THAT(readSensorFile(SystemError::kCatastrophicLogFile).value_or(""),
                MatchesRegex(std::string(kStamp) + " bus error\n"));
    // The line for code 12 remains unwritten.
    EXPECT_EQ(readSensorFile(SystemError::kLogFile), std::nullopt) << "no flush without the mutex";
}

TEST_F(SystemErrorTest, DisplayInfoWithEmptyLogs) {
    auto errors = makeErrors();
    ConsoleCapture console;
    errors->display_info();
    EXPECT_EQ(console.text(),
              "        m_system_error_count = 0\n"
              "     m_system_error_occurred = false\n"
              "m_overwrite_system_error_log = false\n"
              "\nSystem Error Log (non-persisted)\n==================================\n-None-\n"
              "\nSystem Error Log (persisted)\n==================================\n-None-\n"
              "\nCatastrophic System Error Log\n==================================\n-None-\n"
              "\n");
}

TEST_F(SystemErrorTest, DisplayInfoListsPendingPersistedAndCatastrophicLines) {
    // Both lines have a colon and count as errors, although "x1" is no valid code.
    ASSERT_TRUE(writeSensorFile(SystemError::kLogFile, "3:0:00:01:000 600\n3:0:00:01:500 x1\n"));
    ASSERT_TRUE(writeSensorFile(SystemError::kCatastrophicLogFile, "3:0:00:02:000 disk gone\n"));
    auto errors = makeErrors();
    errors->set_system_error(3);
    errors->set_system_error(705);
    ConsoleCapture console;
    errors->display_info();
    // The count of 4 is the two lines on flash plus the two reports; the catastrophic line is not
    // included. Each list numbers its lines from 1. Code 600 is shown as its text, while "x1" and
    // the catastrophic line are printed as they stand.
    const std::string expected =
        "        m_system_error_count = 4\n"
        "     m_system_error_occurred = true\n"
        "m_overwrite_system_error_log = false\n"
        "\nSystem Error Log (non-persisted)\n==================================\n"
        "[  1] <stamp> CamTask: HAL unable to take image\n"
        "[  2] <stamp> unknown code (705)\n"
        "\nSystem Error Log (persisted)\n==================================\n"
        "[  1] 3:0:00:01:000 INSPMGR: Received an invalid message\n"
        "[  2] 3:0:00:01:500 x1\n"
        "\nCatastrophic System Error Log\n==================================\n"
        "[  1] 3:0:00:02:000 disk gone\n"
        "\n";
    // Only the two pending lines have a stamp that varies; those from the files are compared digit
    // by digit.
    EXPECT_THAT(console.text(), MatchesRegex(literalWithStamps(expected)));
}

}  // namespace
}  // namespace lmsx
