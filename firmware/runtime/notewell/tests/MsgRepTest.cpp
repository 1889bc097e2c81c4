// The message reporter: line formats, filters, destinations and its files,
// over a temporary data root.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "runtime/notewell/MsgRep.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx {
namespace {

// Checks the reporter by what it leaves behind: console text, files under a temporary root and the
// two hour counts. logged sends one message and returns the console output of that call alone,
// while readSensorFile gives no value when a file cannot be opened, which keeps a missing file
// apart from an empty one. Where an earlier run matters, writeSensorFile plants its file first.
// The fixture makes a new reporter for each test, so filters, destination, counts and fresh flags
// start at their defaults.
std::optional<std::string> readSensorFile(const char* name) {
    std::ifstream in(volumeResolve(name).value_or(""), std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A failed open ends only this helper, since ASSERT_NE returns from the function it stands in; the
// calling test goes on with a recorded failure.
void writeSensorFile(const char* name, const std::string& content) {
    FILE* file = ioFopen(name, "wb");
    ASSERT_NE(file, nullptr) << name;
    std::fwrite(content.data(), 1, content.size(), file);
    std::fclose(file);
}

class MsgRepTest : public testing::Test {
protected:
    std::string logged(int32_t type, const char* text, int32_t taskId) {
        ConsoleCapture console;
        reporter_.LogMsg(type, text, taskId);
        return console.text();
    }

    // Declared before the reporter, so the root is set up first and outlives it.
    TempDataRoot root_;
    MsgRep reporter_;
};

struct LineCase {
    int32_t type;
    int32_t taskId;
    const char* text;
    const char* line;
};

TEST_F(MsgRepTest, LinesStartWithTaskPrefixThenSeverity) {
    // Id 13 has an enable switch but no prefix, 25 and -1 lie outside both tables, and type 7
    // shows that an unknown type still reaches the console.
    const LineCase cases[] = {
        {MsgRep::MSG_WARNING, 4, "disk low", "{BackMon} : Warning : disk low\r\n"},
        {MsgRep::MSG_INFO, 16, "up", "{EthernetIP} : Info : up\r\n"},
        {MsgRep::MSG_ERROR, 3, "bad", "{InspectionMgr} : Error : bad\r\n"},
        {MsgRep::MSG_INFO, 10, "x", "{RCmdTask} : Info : x\r\n"},
        {MsgRep::MSG_WARNING, 13, "t", "Received undefined taskIdWarning : t\r\n"},
        {MsgRep::MSG_INFO, 25, "t", "Received undefined taskIdInfo : t\r\n"},
        {MsgRep::MSG_INFO, -1, "t", "Received undefined taskIdInfo : t\r\n"},
        {7, 0, "t", "{BackXfer} : received undefined error type :t\r\n"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(logged(c.type, c.text, c.taskId), c.line);
    }
}

TEST_F(MsgRepTest, LongTextIsCutToA255CharacterLine) {
    const std::string text(400, 'a');
    const std::string line = logged(MsgRep::MSG_INFO, text.c_str(), 6);
    const std::string prefix = "{Stq} : Info : ";
    // 15 characters of prefix and 2 of line end leave room for 238 of the 400.
    EXPECT_EQ(line, prefix + std::string(255 - prefix.size() - 2, 'a') + "\r\n");
}

struct FilterCase {
    int32_t level;
    bool info, warning, error;
};

TEST_F(MsgRepTest, SeverityLevelFiltersInfoWarningAndError) {
    const FilterCase cases[] = {
        {MsgRep::LEVEL_ALL, true, true, true},
        {MsgRep::LEVEL_ALL_TOO, true, true, true},
        {MsgRep::LEVEL_WARNING_AND_ERROR, false, true, true},
        {MsgRep::LEVEL_ERROR, false, false, true},
        {9999, false, false, false},
    };
    // The levels are set one after another on the same reporter, so a flag left on by the level
    // before would show up here.
    for (const FilterCase& c : cases) {
        SCOPED_TRACE(c.level);
        reporter_.FilterSeverityLevel(c.level);
        EXPECT_EQ(!logged(MsgRep::MSG_INFO, "i", 0).empty(), c.info);
        EXPECT_EQ(!logged(MsgRep::MSG_WARNING, "w", 0).empty(), c.warning);
        EXPECT_EQ(!logged(MsgRep::MSG_ERROR, "e", 0).empty(), c.error);
    }
}

TEST_F(MsgRepTest, StampedAndUptimeLinesAreNotFilteredBySeverity) {
    reporter_.FilterSeverityLevel(9999);
    reporter_.LogMsg(MsgRep::MSG_TIMESTAMPED, "stamped", 6);
    reporter_.LogMsg(MsgRep::MSG_UPTIME, "5", 8);
    EXPECT_NE(readSensorFile("/Tffs0/sys.log"), std::nullopt);
    // The text says 5, yet the count is 1: it rises by one per message.
    EXPECT_EQ(reporter_.GetUpTimeHourCount(), 1);
}

TEST_F(MsgRepTest, ErrorsAndStampedLinesGoToSysLogFreshThenAppended) {
    writeSensorFile("/Tffs0/sys.log", "line of an earlier run\r\n");
    EXPECT_EQ(logged(MsgRep::MSG_ERROR, "first", 2), "{CommsMgr} : Error : first\r\n");
    EXPECT_EQ(logged(MsgRep::MSG_TIMESTAMPED, "second", 6), "") << "stamped lines reach sys.log only";
    EXPECT_EQ(logged(MsgRep::MSG_WARNING, "not in sys.log", 6), "{Stq} : Warning : not in sys.log\r\n");
    // The stamp: month (0-based), day - 1, hour, minute, second, each but the month two wide.
    const char* expected =
        "\\{CommsMgr\\} : Error : first\r\n"
        "\\{Stq\\} : [0-9]{1,2}m:[ 0-9][0-9]d:[ 0-9][0-9]h:[ 0-9][0-9]m:[ 0-9][0-9]s :  second\r\n";
    // The pattern has to match the whole file, so a leftover of the earlier run or the warning
    // line would fail it, as would a missing file through its substitute text.
    EXPECT_THAT(readSensorFile("/Tffs0/sys.log").value_or("<missing>"), testing::MatchesRegex(expected));
}

TEST_F(MsgRepTest, UptimeLinesKeepOnlyTheLatestAndLeaveTheUptimeLogAlone) {
    writeSensorFile("/Tffs0/uptime.log", "41");
    EXPECT_EQ(logged(MsgRep::MSG_UPTIME, "1", 8), "");
    EXPECT_EQ(logged(MsgRep::MSG_UPTIME, "2", 8), "");
    EXPECT_EQ(readSensorFile(MsgRep::kUptimeLinesFile), "{IdleCalc} : Up Time : 2\r\n");
    EXPECT_EQ(readSensorFile("/Tffs0/uptime.log"), "41");
    EXPECT_EQ(reporter_.GetUpTimeHourCount(), 2);
    // ReadUptime is not called here, so the 41 in the file plays no part and the lifetime count
    // starts from 0.
    EXPECT_EQ(reporter_.GetLifeTimeHourCount(), 2);
}

// The task filter comes first in LogMsg, so a disabled task writes no file and raises no count,
// even for the types that severity levels let through.
TEST_F(MsgRepTest, DisabledTaskProducesNothingOfAnyType) {
    reporter_.Disable(8);
    for (int32_t type : {0, 1, 2, 3, 4}) {
        EXPECT_EQ(logged(type, "x", 8), "") << type;
    }
    EXPECT_EQ(readSensorFile("/Tffs0/sys.log"), std::nullopt);
    EXPECT_EQ(readSensorFile(MsgRep::kUptimeLinesFile), std::nullopt);
    EXPECT_EQ(reporter_.GetUpTimeHourCount(), 0);
    reporter_.Enable(8);
    EXPECT_EQ(logged(MsgRep::MSG_INFO, "x", 8), "{IdleCalc} : Info : x\r\n");
}

TEST_F(MsgRepTest, DestinationSelectsConsoleMessageLogOrNothing) {
    writeSensorFile("/Tffs0/MessageLog.txt", "old\r\n");
    reporter_.SetDestination(MsgRep::SET_DEST_MSGLOG_FILE);
    EXPECT_EQ(logged(MsgRep::MSG_INFO, "a", 5), "");
    EXPECT_EQ(logged(MsgRep::MSG_INFO, "b", 5), "");
    EXPECT_EQ(readSensorFile("/Tffs0/MessageLog.txt"), "{Bit} : Info : a\r\n{Bit} : Info : b\r\n");

    // An unlisted code stops output, so "c" must appear neither on the console nor in the message
    // log read at the end.
    reporter_.SetDestination(1234);
    EXPECT_EQ(logged(MsgRep::MSG_INFO, "c", 5), "");
    reporter_.SetDestination(MsgRep::SET_DEST_CONSOLE);
    EXPECT_EQ(logged(MsgRep::MSG_INFO, "d", 5), "{Bit} : Info : d\r\n");
    EXPECT_EQ(readSensorFile("/Tffs0/MessageLog.txt"), "{Bit} : Info : a\r\n{Bit} : Info : b\r\n");
}

TEST_F(MsgRepTest, FileThatCannotBeOpenedPrintsTheLine) {
    // The name is a global that outlives this test, so it is put back at the end; EXPECT_EQ does
    // not return on failure, so the reset is still reached.
    const char* saved = msglogfilename;
    msglogfilename = "../outside.txt";
    reporter_.SetDestination(MsgRep::SET_DEST_MSGLOG_FILE);
    EXPECT_EQ(logged(MsgRep::MSG_INFO, "lost", 0),
              "MsgLog file open failed on the following message:\n{BackXfer} : Info : lost\r\n");
    msglogfilename = saved;
}

struct UptimeCase {
    const char* name;
    std::optional<std::string> content;
    int32_t hours;
};

TEST_F(MsgRepTest, ReadUptimeTakesTheNumberOfTheLastLine) {
    const UptimeCase cases[] = {
        {"bare count", "41", 41},
        {"last of two lines", "40\n41", 41},
        {"number after the last space", "{IdleCalc} : Up Time : 17\r\n", 17},
        {"empty file", "", 0},
        {"no file", std::nullopt, 0},
    };
    for (const UptimeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the file of the case before, so that "no file" really runs without one.
        ioRemove("/Tffs0/uptime.log");
        if (c.content) {
            writeSensorFile("/Tffs0/uptime.log", *c.content);
        }
        // The cases share one reporter, so the 0 expected right after 17 shows that the count is
        // replaced, not kept.
        reporter_.ReadUptime();
        EXPECT_EQ(reporter_.GetLifeTimeHourCount(), c.hours);
    }
}

}  // namespace
}  // namespace lmsx
