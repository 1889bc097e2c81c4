// The converter's shell commands as the updater calls them from a shell task:
// start a conversion, get the value 0 at once, poll the printed status.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "ConverterTestSupport.h"
#include "updatesvc/ConversionCommands.h"
#include "vxworks/taskLib.h"

using namespace convtest;
using namespace lmsx::inspstore;

namespace {

constexpr int kShellPriority = 1;

// Runs a command in a task of the shell's priority, as the shell would.
struct ShellCall {
    int (*command)(intptr_t);
    intptr_t argument = 0;
    std::atomic<int> result{-100};
    std::atomic<int> priorityAfter{-1};
    std::atomic<bool> done{false};

    static int body(intptr_t self)
    {
        auto* call = reinterpret_cast<ShellCall*>(self);
        call->result = call->command(call->argument);
        int priority = -1;
        taskPriorityGet(0, &priority);
        call->priorityAfter = priority;
        call->done = true;
        return 0;
    }
};

bool waitUntil(const std::function<bool()>& condition)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

ShellCall& callFromShellTask(ShellCall& call)
{
    EXPECT_NE(taskSpawn("tShellCall", kShellPriority, 0, 20000, &ShellCall::body, reinterpret_cast<intptr_t>(&call)),
              ERROR);
    EXPECT_TRUE(waitUntil([&] { return call.done.load(); }));
    return call;
}

// The text get_conversion_status prints.
std::string printedStatus()
{
    ConsoleCapture capture;
    EXPECT_EQ(get_conversion_status(), 0);
    return capture.text();
}

bool conversionEnded()
{
    const int32_t status = Converter::convertStatus.load();
    return status != lmsx::CONVERSION_NOT_RUN && status != lmsx::CONVERSION_RUNNING;
}

class ConversionCommandsTest : public ConverterFixture {};

TEST_F(ConversionCommandsTest, StatusRightAfterLoadingIsOneWithNoCounts)
{
    EXPECT_EQ(printedStatus(), "{1-0-0}\n");
    EXPECT_FALSE(sensorFileExists(Converter::CONFIG_FILE));
}

TEST_F(ConversionCommandsTest, StartedConversionsRunAsTasksAndGiveTheShellItsPriorityBack)
{
    putCameraFile({{13, "Root.inp"}});
    putSensorFile(rootScriptPath(13), scriptOf(13));

    ShellCall up{[](intptr_t) { return run_up_conversion(); }};
    EXPECT_EQ(callFromShellTask(up).result.load(), 0);
    EXPECT_EQ(up.priorityAfter.load(), kShellPriority);
    ASSERT_TRUE(waitUntil(conversionEnded));
    EXPECT_EQ(printedStatus(), "{3-1-1}\n");
    EXPECT_EQ(containerBlock(13, "Inspect.tcl"), scriptOf(13));

    ShellCall down{[](intptr_t target) { return run_down_conversion(static_cast<int32_t>(target)); }, 150};
    Converter::convertStatus = lmsx::CONVERSION_NOT_RUN;
    EXPECT_EQ(callFromShellTask(down).result.load(), 0);
    EXPECT_EQ(down.priorityAfter.load(), kShellPriority);
    ASSERT_TRUE(waitUntil(conversionEnded));
    EXPECT_EQ(printedStatus(), "{3-1-1}\n");
    EXPECT_EQ(sensorFileText(rootScriptPath(13)), scriptOf(13));
}

TEST_F(ConversionCommandsTest, DownConversionRefusesTargetsOutsideTheOlderStores)
{
    putCameraFile({});
    putContainer(1, "One.ins", scriptOf(1), "");
    for (int32_t target : {0, -1, 151, 1000}) {
        ConsoleCapture capture;
        EXPECT_EQ(run_down_conversion(target), 1) << target;
        EXPECT_NE(capture.text().find("run_down_conversion: target count " + std::to_string(target) +
                                      " is outside 1 to 150.\n"),
                  std::string::npos)
            << capture.text();
    }
    EXPECT_EQ(printedStatus(), "{1-0-0}\n");
    EXPECT_EQ(containerBlock(1, "Inspect.tcl"), scriptOf(1));
}

}  // namespace
