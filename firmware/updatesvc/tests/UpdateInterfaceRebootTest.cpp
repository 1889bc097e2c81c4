// The logout and delayed reboot that end an update, called from a shell
// session as the updater calls them: the handshake, the session's end, the
// reboot through the "rbc" command, and the reboot through the boot monitor
// when no module defines that command.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <string>

#include "board/sysLib.h"
#include "updatesvc/UpdateInterface.h"
#include "vxworks/console.h"
#include "vxworks/reboot.h"
#include "vxworks/shellLib.h"
#include "vxworks/symLib.h"
#include "vxworks/taskLib.h"
#include "vxworks/tests/KernelTestSupport.h"
#include "vxworks/tests/ShellLines.h"

namespace {

std::atomic<int> rebootCommandCalls{0};
std::atomic<bool> sessionOverAtRebootCommand{false};
std::atomic<bool> sessionRunning{false};

int32_t fakeRebootCommand()
{
    sessionOverAtRebootCommand = !sessionRunning;
    ++rebootCommandCalls;
    return 0;
}

void addShellFunction(const char* name, void* function)
{
    symAdd(sysSymTbl, name, static_cast<char*>(function), SYM_GLOBAL | SYM_TEXT);
}

// Prints what it is given on standard error, where a death test looks.
class StderrConsole : public Console {
public:
    void write(const char* text, size_t length) override { std::fwrite(text, 1, length, stderr); }
};

TEST(UpdateLogoutAndReboot, HandshakeEndsTheSessionAndRbcRebootsAfterTheDelay)
{
    addShellFunction("UILogoutAndReboot", reinterpret_cast<void*>(&UILogoutAndReboot));
    addShellFunction("rbc", reinterpret_cast<void*>(&fakeRebootCommand));
    // The line after the call must never run: the session has ended.
    const std::string input = "UILogoutAndReboot(2000)\nUIGetInterfaceVersion\n";
    ConsoleCapture capture;
    sessionRunning = true;
    runShellLines(&capture, input);
    sessionRunning = false;

    const std::string printed = capture.text();
    EXPECT_NE(printed.find("UILogoutAndReboot(2000)\n\nUILogoutAndReboot:  Started.\n"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("value = "), std::string::npos) << "a logged-out session prints no result: " << printed;
    int priority = 0;
    ASSERT_EQ(taskPriorityGet(taskIdSelf(), &priority), OK);
    EXPECT_EQ(priority, 56) << "the shell task stays above the reboot task";

    ASSERT_TRUE(ktest::eventually([] { return rebootCommandCalls.load() == 1; })) << "rbc was never called";
    EXPECT_TRUE(sessionOverAtRebootCommand) << "the reboot came before the session had ended";
    EXPECT_TRUE(ktest::eventually([] { return taskNameToId("RebootSensorDelayed") == ERROR; }));
}

TEST(UpdateLogoutAndRebootDeathTest, WithoutRbcTheBootMonitorReboots)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StderrConsole console;
            consoleSet(0, &console);
            RebootSensorDelayed(0);
        },
        testing::ExitedWithCode(LMSX_REBOOT_EXIT_CODE), "RebootSensorDelayed:  RBC unavailable, forcing reboot\\.\n");
}

}  // namespace
