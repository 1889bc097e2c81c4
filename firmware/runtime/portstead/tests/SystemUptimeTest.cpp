// Cumulative uptime in "uptime.log" and time stamps.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "PortsteadTestSupport.h"
#include "runtime/portstead/SystemUptime.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/FailingSystemCalls.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/tests/TemporariesIn.h"
#include "vxworks/timeBase.h"

namespace lmsx {
namespace {

using test::readSensorFile;
using test::writeSensorFile;

class SystemUptimeTest : public testing::Test {
protected:
    uint32_t hours(SystemUptime& uptime) {
        // The preset 0 means a getter that wrote nothing would read as 0 hours.
        uint32_t value = 0;
        uptime.get_cumulative_uptime(value);
        return value;
    }

    TempDataRoot root_;
};

struct ReadCase {
    const char* name;
    std::optional<std::string> content;
    uint32_t hours;
};

TEST_F(SystemUptimeTest, StartsFromTheLastLineOfTheLog) {
    const ReadCase cases[] = {
        {"no file", std::nullopt, 0},
        {"empty file", "", 0},
        {"bare count", "17", 17},
        {"two lines, the last counts", "40\n41", 41},
        {"no number", "abc", 0},
        {"largest count", "4294967295", 4294967295u},
    };
    for (const ReadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The log left by the previous row is removed first, so the row with no content really
        // runs without a file.
        ioRemove("/Tffs0/uptime.log");
        if (c.content) {
            ASSERT_TRUE(writeSensorFile("/Tffs0/uptime.log", *c.content));
        }
        // The object is built after the row's file is in place, because the count under test is
        // the one it starts from.
        SystemUptime uptime;
        EXPECT_EQ(hours(uptime), c.hours);
    }
}

TEST_F(SystemUptimeTest, EachHourlyCallAddsOneAndRewritesTheLog) {
    {
        SystemUptime uptime;
        uptime.set_cumulative_uptime();
        EXPECT_EQ(readSensorFile("/Tffs0/uptime.log"), "1") << "a missing log starts at 0";
    }
    ASSERT_TRUE(writeSensorFile("/Tffs0/uptime.log", "41"));
    // A second object picks up the 41 just written; two calls take it to 42 and then 43, in memory
    // and in the log alike.
    SystemUptime uptime;
    uptime.set_cumulative_uptime();
    uptime.set_cumulative_uptime();
    EXPECT_EQ(hours(uptime), 43u);
    EXPECT_EQ(readSensorFile("/Tffs0/uptime.log"), "43");
    EXPECT_TRUE(temporariesIn(root_.path()).empty());
}

TEST_F(SystemUptimeTest, FailedWriteKeepsThePreviousLogAndPrintsTheValue) {
    ASSERT_TRUE(writeSensorFile("/Tffs0/uptime.log", "41"));
    SystemUptime uptime;
    ConsoleCapture console;
    // The count still goes from 41 to 42 in memory when the volume is full, so the console shows
    // 42 while the file keeps 41.
    ASSERT_TRUE(ktest::withFailingCalls(ktest::kFullVolume, [&] { uptime.set_cumulative_uptime(); }));
    EXPECT_EQ(console.text(), "uptime.log file open failed on the following uptime value:\n42\n");
    EXPECT_EQ(readSensorFile("/Tffs0/uptime.log"), "41");
    EXPECT_TRUE(temporariesIn(root_.path()).empty());

    // The hour whose write failed is not lost: this call counts on from the 42 in memory, not from
    // the 41 in the file, and writes 43.
    uptime.set_cumulative_uptime();
    EXPECT_EQ(readSensorFile("/Tffs0/uptime.log"), "43");
}

TEST_F(SystemUptimeTest, TimeStampsReadTheTimeBase) {
    SystemUptime uptime;
    vxTimeBaseSet(5, 100);
    TY_TIMESTAMP stamp{};
    uptime.get_system_timestamp(stamp);
    EXPECT_EQ(stamp.upper, 5u);
    // The time base may run on after it is set, so the lower word is only bounded from below, and
    // the later read must not be smaller than this one.
    EXPECT_GE(stamp.lower, 100u);
    uint32_t lower = 0;
    uptime.get_hardware_timestamp(lower);
    EXPECT_GE(lower, stamp.lower);
}

}  // namespace
}  // namespace lmsx
