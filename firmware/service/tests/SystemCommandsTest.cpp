/*
 * Tests the commands that edit and print the board's MAC address and the one that changes a task's
 * priority by name. The MAC cases store a known address under a temporary data root, feed typed
 * lines to a shell session, and check both the printed text and the address stored afterwards. The
 * priority case calls its command directly on a task that it keeps blocked on a semaphore until
 * the checks are done.
 */
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "../../../platform/vxworks/tests/TempDataRoot.h"
#include "board/sysLib.h"
#include "service/SystemCommands.h"
#include "service/tests/ShellLinesSupport.h"
#include "vxworks/console.h"
#include "vxworks/shellLib.h"
#include "vxworks/semLib.h"
#include "vxworks/symLib.h"
#include "vxworks/taskLib.h"

namespace {

using MacBytes = std::array<unsigned char, 6>;

// Runs shell lines (without login) as an operator types them; what they printed.
std::string runShellLines(const std::string& input)
{
    // The shell finds a typed command through the symbol table, so both functions must be entered
    // there before the session starts.
    symAdd(sysSymTbl, "modify_mac", reinterpret_cast<char*>(&modify_mac), SYM_GLOBAL | SYM_TEXT);
    symAdd(sysSymTbl, "read_mac", reinterpret_cast<char*>(&read_mac), SYM_GLOBAL | SYM_TEXT);
    return service_test::runShellInput(input);
}

MacBytes storedMac()
{
    MacBytes mac{};
    sysEnetAddrGet(0, mac.data());
    return mac;
}

struct MacEditCase {
    const char* answers;
    bool written;
    // This and byte6 are compared only when written is true; refused rows leave them 0.
    unsigned char byte5;
    unsigned char byte6;
};

TEST(SystemCommands, ModifyMacWritesOnlyWhenBothAnswersAreTaken)
{
    const MacEditCase cases[] = {
        {"\n\n", true, 0x58, 0x01},          // empty answers keep both bytes
        {"  a1\n2\n", true, 0xA1, 0x02},     // leading blanks skipped
        {"1ff\n0\n", true, 0xFF, 0x00},      // low eight bits of a longer number
        {"12 34\n5\n", false, 0, 0},         // a second word refuses the answer
        {"zz\n", false, 0, 0},               // not hexadecimal
        {"12\n", false, 0, 0},               // input ends before the second answer
    };
    for (const MacEditCase& c : cases) {
        TempDataRoot root;
        const MacBytes original = {0x00, 0x11, 0x22, 0x33, 0x58, 0x01};
        ASSERT_EQ(sysEnetAddrSet(0, original.data()), OK);
        // The answers follow the command in the same input, so modify_mac reads them as its next
        // lines. For "12\n" the input is used up at the second question, and the first answer must
        // not be stored either.
        std::string printed = runShellLines(std::string("modify_mac\n") + c.answers);
        MacBytes now = storedMac();
        if (c.written) {
            EXPECT_NE(printed.find("New MAC: "), std::string::npos) << c.answers;
            EXPECT_EQ(now[4], c.byte5) << c.answers;
            EXPECT_EQ(now[5], c.byte6) << c.answers;
            EXPECT_NE(now, original) << c.answers;  // the prefix replaces the first four bytes
        } else {
            EXPECT_EQ(printed.find("New MAC: "), std::string::npos) << c.answers;
            EXPECT_EQ(now, original) << c.answers;
        }
        // Holds for refused rows too: the old address is shown whatever the answers are.
        EXPECT_NE(printed.find("\nCurrent MAC: 00:11:22:33:58:01\n"), std::string::npos) << printed;
    }
}

TEST(SystemCommands, ReadMacPrintsTheStoredAddress)
{
    TempDataRoot root;
    const MacBytes mac = {0x0A, 0x0B, 0x0C, 0xD0, 0xE0, 0xF0};
    ASSERT_EQ(sysEnetAddrSet(0, mac.data()), OK);
    // The last line is the shell's own report of the command's return value, 0.
    EXPECT_NE(runShellLines("read_mac\n").find("\nCurrent MAC: 0A:0B:0C:D0:E0:F0\n\nvalue = 0 = 0x0\n"),
              std::string::npos);
}

// At namespace scope because the task body takes no arguments and has to reach it.
SEM_ID priorityTaskRelease = nullptr;

int priorityTaskBody()
{
    semTake(priorityTaskRelease, WAIT_FOREVER);
    return 0;
}

TEST(SystemCommands, ChangeTaskPriorityFindsTheTaskByName)
{
    priorityTaskRelease = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    // Starts at priority 120, so the 130 read back later can only come from the command.
    int tid = taskSpawn("tPrioTarget", 120, 0, 16 * 1024, priorityTaskBody);
    ASSERT_NE(tid, ERROR);
    {
        ConsoleCapture capture;
        EXPECT_EQ(change_task_priority("tPrioTarget", 130, 20), OK);
        char expected[96];
        // The count includes the successful lookup: a task found at once is reported "after 1
        // retries".
        std::snprintf(expected, sizeof expected, "The Task ID for tPrioTarget is 0x%X after 1 retries\n",
                      static_cast<unsigned>(tid));
        EXPECT_EQ(capture.text(), expected);
    }
    int priority = 0;
    ASSERT_EQ(taskPriorityGet(tid, &priority), OK);
    EXPECT_EQ(priority, 130);
    {
        ConsoleCapture capture;
        // With no retries allowed, an unknown name gives ERROR and prints nothing.
        EXPECT_EQ(change_task_priority("tNoSuchTask", 130, 0), ERROR);
        EXPECT_EQ(capture.text(), "");
    }
    semGive(priorityTaskRelease);
    // The task must be gone before its semaphore is deleted. The wait is bounded at 20 * 60 = 1200
    // ticks, so a stuck task cannot hang the test.
    for (int waited = 0; taskIdVerify(tid) == OK && waited < 20 * 60; ++waited) {
        taskDelay(1);
    }
    semDelete(priorityTaskRelease);
}

}  // namespace
