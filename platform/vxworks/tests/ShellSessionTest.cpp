#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "KernelTestSupport.h"
#include "SilentCrowd.h"
#include "TempDataRoot.h"
#include "vxworks/addressSlots.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/kernelCore.h"
#include "vxworks/memPartLib.h"
#include "vxworks/moduleLib.h"
#include "vxworks/msgQLib.h"
#include "vxworks/semLib.h"
#include "vxworks/shellLib.h"
#include "vxworks/sockLib.h"
#include "vxworks/symLib.h"
#include "vxworks/SymbolTable.h"
#include "vxworks/taskInfo.h"
#include "vxworks/taskLib.h"

namespace {

using namespace std::chrono_literals;

constexpr auto kShellPatience = std::chrono::seconds(20);

extern "C" int shellTestSum(int a, int b, int c)
{
    return a + b + c;
}

extern "C" int shellTestPrint(const char* text)
{
    conPrintf("[%s]\n", text ? text : "(null)");
    return 7;
}

// Prints kib lines of 1 KiB, a long listing such as lkup "" gives.
extern "C" int shellTestFlood(int kib)
{
    const std::string line(1023, 'f');
    for (int i = 0; i < kib; ++i) {
        conPrintf("%s\n", line.c_str());
    }
    return 0;
}

int shellTestWord = 1234;

// Faults of the kinds a mistyped argument causes, each in a call of its own.
extern "C" __attribute__((no_sanitize("undefined"))) int shellTestDivide(int divisor)
{
    volatile int dividend = 100;
    return dividend / divisor;
}

// A read past the end of a mapped file, the bus error a bad address can give.
extern "C" int shellTestBusError()
{
    FILE* file = std::tmpfile();
    void* mapped = ::mmap(nullptr, 4096, PROT_READ, MAP_PRIVATE, fileno(file), 0);
    std::fclose(file);
    return *static_cast<volatile const int*>(mapped);
}

// Takes the mutex, then faults holding it.
SEM_ID shellTestMutex = semMCreate(SEM_Q_PRIORITY);
extern "C" int shellTestFaultHolding(intptr_t address)
{
    semTake(shellTestMutex, WAIT_FOREVER);
    return *reinterpret_cast<volatile const int*>(address);
}

// Takes the mutex, then throws: a std::exception when asked, otherwise a
// value of another type.
extern "C" int shellTestThrowHolding(int standard)
{
    semTake(shellTestMutex, WAIT_FOREVER);
    if (standard != 0) {
        throw std::runtime_error("thrown holding the mutex");
    }
    throw 7;
}

// 0 when the mutex was free to take.
extern "C" int shellTestTakeMutex()
{
    if (semTake(shellTestMutex, NO_WAIT) != OK) {
        return -1;
    }
    semGive(shellTestMutex);
    return 0;
}

// Firmware locks a call can take.
RecordedMutex shellTestRecorded[2];

// Deletes its own task as it is destroyed, as a CMF_Task handle naming the
// session's task does.
struct ShellTestTaskHandle {
    int tid;
    ~ShellTestTaskHandle() { taskDelete(tid); }
};

// Takes the kernel mutex and a recorded one, then deletes its own task.
extern "C" int shellTestDeleteSelf()
{
    semTake(shellTestMutex, WAIT_FOREVER);
    shellTestRecorded[0].lock();
    ShellTestTaskHandle handle{taskIdSelf()};
    return 0;
}

// Takes both recorded mutexes, gives back the first (given 1) or both, the
// second first (given 2), then faults at address.
extern "C" int shellTestFaultRecorded(int given, intptr_t address)
{
    shellTestRecorded[0].lock();
    shellTestRecorded[1].lock();
    if (given == 2) {
        shellTestRecorded[1].unlock();
    }
    if (given >= 1) {
        shellTestRecorded[0].unlock();
    }
    return *reinterpret_cast<volatile const int*>(address);
}

// 0 when both recorded mutexes were free to take.
extern "C" int shellTestTakeRecorded()
{
    for (RecordedMutex& m : shellTestRecorded) {
        if (!ktest::freeForAnother(m)) {
            return -1;
        }
    }
    return 0;
}

// Takes the mutex and keeps it, as an operator's semTake line does.
extern "C" int shellTestKeepMutex()
{
    return semTake(shellTestMutex, NO_WAIT);
}

// The calling session's task, for a test that deletes it from outside.
int shellTestSessionTask = 0;
extern "C" int shellTestNoteTask()
{
    shellTestSessionTask = taskIdSelf();
    return 0;
}

// 0 when the mutex could be taken within the ticks given.
extern "C" int shellTestTakeMutexWithin(int ticks)
{
    if (semTake(shellTestMutex, ticks) != OK) {
        return -1;
    }
    semGive(shellTestMutex);
    return 0;
}

// Functions that own the string they are given: one frees it as the
// firmware's text helpers do, one keeps it to read on a later line.
extern "C" int shellTestFreeText(char* text)
{
    delete[] text;
    return 0;
}
const char* shellTestKept = nullptr;
extern "C" int shellTestKeepText(const char* text)
{
    shellTestKept = text;
    return 0;
}
extern "C" int shellTestPrintKept()
{
    return shellTestPrint(shellTestKept);
}

// Platform calls that take the caller's pointers, each reached from the shell
// as a firmware function reaches it.
MSG_Q_ID shellTestQueue = msgQCreate(4, 16, MSG_Q_FIFO);
extern "C" int shellTestQueueSend(const char* buffer)
{
    return msgQSend(shellTestQueue, buffer, 8, NO_WAIT, MSG_PRI_NORMAL);
}
extern "C" int shellTestQueueReceive(char* buffer)
{
    msgQSend(shellTestQueue, "message", 8, NO_WAIT, MSG_PRI_NORMAL);
    return msgQReceive(shellTestQueue, buffer, 8, NO_WAIT);
}
extern "C" int shellTestTaskList(int* ids) { return taskIdListGet(ids, 4); }
extern "C" int shellTestPriority(int* priority) { return taskPriorityGet(0, priority); }
extern "C" int shellTestSymFind(const char* name, char** value) { return symFindByName(sysSymTbl, name, value, nullptr); }
extern "C" int shellTestPartitionInfo(MEM_PART_STATS* stats)
{
    static char pool[4096] __attribute__((aligned(16)));
    static PART_ID part = memPartCreate(pool, sizeof pool);
    return memPartInfoGet(part, stats);
}
// A stream written from the caller's buffer, as an image is saved.
extern "C" int shellTestStreamWrite(const char* pixels)
{
    FILE* stream = ioFopen("/RamDisk0/stream.bin", "wb");
    if (stream == nullptr) {
        return -1;
    }
    size_t written = std::fwrite(pixels, 1, 64, stream);
    std::fclose(stream);
    return static_cast<int>(written);
}
// Faults while holding the platform's own locks, as a call would that
// touched its caller's memory under one.
extern "C" int shellTestFaultInKernel(intptr_t address)
{
    vxk::KernelLock lock;
    return *reinterpret_cast<volatile const int*>(address);
}
extern "C" int shellTestFaultInSymbolTable(intptr_t address)
{
    vxk::RecordedLock lock(sysSymTbl->mutex);
    vxk::KernelLock kernel;
    return *reinterpret_cast<volatile const int*>(address);
}
// 0 when every platform lock a faulting call could have held is free: the
// kernel's, the symbol table's, a partition's, and every stream's (a flush of
// all streams takes each stream's lock).
extern "C" int shellTestLocksFree()
{
    char* value = nullptr;
    MEM_PART_STATS stats{};
    int ids[4] = {};
    int priority = 0;
    const bool free = taskNameToId("noSuchTask") == ERROR && taskIdListGet(ids, 4) > 0 &&
                      taskPriorityGet(0, &priority) == OK && symFindByName(sysSymTbl, "lkup", &value, nullptr) == OK &&
                      moduleFindByName("noSuchModule") == nullptr && shellTestPartitionInfo(&stats) == OK &&
                      std::fflush(nullptr) == 0;
    return free ? 0 : -1;
}

void shellTestSymbols()
{
    struct {
        const char* name;
        void* function;
    } const platformCalls[] = {
        {"taskNameToId", reinterpret_cast<void*>(&taskNameToId)},
        {"unld", reinterpret_cast<void*>(&unld)},
        {"moduleFindByName", reinterpret_cast<void*>(&moduleFindByName)},
        {"shellTestQueueSend", reinterpret_cast<void*>(&shellTestQueueSend)},
        {"shellTestQueueReceive", reinterpret_cast<void*>(&shellTestQueueReceive)},
        {"shellTestTaskList", reinterpret_cast<void*>(&shellTestTaskList)},
        {"shellTestPriority", reinterpret_cast<void*>(&shellTestPriority)},
        {"shellTestSymFind", reinterpret_cast<void*>(&shellTestSymFind)},
        {"shellTestPartitionInfo", reinterpret_cast<void*>(&shellTestPartitionInfo)},
        {"shellTestStreamWrite", reinterpret_cast<void*>(&shellTestStreamWrite)},
        {"shellTestFaultInKernel", reinterpret_cast<void*>(&shellTestFaultInKernel)},
        {"shellTestFaultInSymbolTable", reinterpret_cast<void*>(&shellTestFaultInSymbolTable)},
        {"shellTestLocksFree", reinterpret_cast<void*>(&shellTestLocksFree)},
        {"shellTestFlood", reinterpret_cast<void*>(&shellTestFlood)},
    };
    for (const auto& call : platformCalls) {
        symAdd(sysSymTbl, call.name, static_cast<char*>(call.function), SYM_GLOBAL | SYM_TEXT);
    }
    symAdd(sysSymTbl, "shellTestSum", reinterpret_cast<char*>(&shellTestSum), SYM_GLOBAL | SYM_TEXT);
    symAdd(sysSymTbl, "shellTestPrint", reinterpret_cast<char*>(&shellTestPrint), SYM_GLOBAL | SYM_TEXT);
    symAdd(sysSymTbl, "shellTestWord", reinterpret_cast<char*>(&shellTestWord), SYM_GLOBAL | SYM_DATA);
    symAdd(sysSymTbl, "shellTestDivide", reinterpret_cast<char*>(&shellTestDivide), SYM_GLOBAL | SYM_TEXT);
    symAdd(sysSymTbl, "shellTestBusError", reinterpret_cast<char*>(&shellTestBusError), SYM_GLOBAL | SYM_TEXT);
    symAdd(sysSymTbl, "shellTestFaultHolding", reinterpret_cast<char*>(&shellTestFaultHolding),
           SYM_GLOBAL | SYM_TEXT);
    symAdd(sysSymTbl, "shellTestTakeMutex", reinterpret_cast<char*>(&shellTestTakeMutex), SYM_GLOBAL | SYM_TEXT);
    const struct {
        const char* name;
        void* function;
    } calls[] = {
        {"shellTestDeleteSelf", reinterpret_cast<void*>(&shellTestDeleteSelf)},
        {"shellTestFaultRecorded", reinterpret_cast<void*>(&shellTestFaultRecorded)},
        {"shellTestTakeRecorded", reinterpret_cast<void*>(&shellTestTakeRecorded)},
        {"shellTestThrowHolding", reinterpret_cast<void*>(&shellTestThrowHolding)},
        {"shellTestKeepMutex", reinterpret_cast<void*>(&shellTestKeepMutex)},
        {"shellTestNoteTask", reinterpret_cast<void*>(&shellTestNoteTask)},
        {"shellTestTakeMutexWithin", reinterpret_cast<void*>(&shellTestTakeMutexWithin)},
        {"shellTestFreeText", reinterpret_cast<void*>(&shellTestFreeText)},
        {"shellTestKeepText", reinterpret_cast<void*>(&shellTestKeepText)},
        {"shellTestPrintKept", reinterpret_cast<void*>(&shellTestPrintKept)},
    };
    for (const auto& call : calls) {
        symAdd(sysSymTbl, call.name, static_cast<char*>(call.function), SYM_GLOBAL | SYM_TEXT);
    }
}

// A telnet peer as the updater is one: lines end in LF, and it reads until
// the text it waits for, within a bound.
class ShellPeer {
public:
    // source: the loopback address the peer connects from (host order);
    // receiveBuffer: the socket's receive buffer in bytes, 0 for the system's.
    explicit ShellPeer(int port, uint32_t source = INADDR_LOOPBACK, int receiveBuffer = 0)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (receiveBuffer > 0) {
            ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
        }
        sockaddr_in from = sockInetAddress(source, 0);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&from), sizeof from);
        sockaddr_in address = sockInetAddress(INADDR_LOOPBACK, static_cast<uint16_t>(port));
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~ShellPeer() { ::close(fd_); }
    bool connected() const { return connected_; }

    void send(const std::string& text) { ::send(fd_, text.data(), text.size(), MSG_NOSIGNAL); }

    // Everything received up to and including the first occurrence of
    // expected; what was received when the bound or the connection ended.
    std::string readUntil(const std::string& expected, std::chrono::milliseconds patience = kShellPatience)
    {
        auto deadline = std::chrono::steady_clock::now() + patience;
        for (;;) {
            size_t at = pending_.find(expected);
            if (at != std::string::npos) {
                std::string text = pending_.substr(0, at + expected.size());
                pending_.erase(0, at + expected.size());
                return text;
            }
            auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, static_cast<int>(left.count())) <= 0) {
                return "TIMEOUT:" + pending_;
            }
            char buffer[4096];
            ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0) {
                return "CLOSED:" + std::exchange(pending_, "");
            }
            pending_.append(buffer, static_cast<size_t>(n));
        }
    }

    bool login(const char* user = "target", const char* password = "quillmark")
    {
        if (readUntil("VxWorks login: ").find("TIMEOUT") != std::string::npos) {
            return false;
        }
        send(std::string(user) + "\n");
        readUntil("Password: ");
        send(std::string(password) + "\n");
        return readUntil("-> ").ends_with("\r\n-> ");
    }

    // Whether anything has arrived that was not read yet, without waiting.
    bool anythingWaiting()
    {
        pollfd p{fd_, POLLIN, 0};
        return !pending_.empty() || ::poll(&p, 1, 0) == 1;
    }

    // The reply to one command line, up to the next prompt.
    std::string command(const std::string& line)
    {
        send(line + "\n");
        return readUntil("-> ");
    }

private:
    int fd_ = -1;
    bool connected_ = false;
    std::string pending_;
};

// A client address other than the tests' usual 127.0.0.1 (host order).
constexpr uint32_t kOtherShellAddress = 0x7f000010;

// Wrong passwords are answered after short delays here, to keep the tests quick.
ShellSettings shellTestSettings()
{
    ShellSettings settings;
    settings.loginDelay = LoginDelayPolicy{10ms, 40ms, 60s};
    return settings;
}

// A peer logged in, trying for a few seconds while the sessions before it
// end and give back their slots; null when none got in.
std::unique_ptr<ShellPeer> loggedInPeer(int port)
{
    for (int attempt = 0; attempt < 50; ++attempt) {
        auto peer = std::make_unique<ShellPeer>(port);
        if (peer->login()) {
            return peer;
        }
        std::this_thread::sleep_for(100ms);
    }
    return nullptr;
}

class ShellSessionTest : public testing::Test {
protected:
    void SetUp() override
    {
        shellTestSymbols();
        restart(shellTestSettings());
    }
    void TearDown() override { shellTelnetStop(); }

    void restart(const ShellSettings& settings)
    {
        shellTelnetStop();
        port_ = shellTelnetStart(INADDR_LOOPBACK, 0, settings);
        ASSERT_GT(port_, 0);
    }

    int port_ = 0;
};

TEST_F(ShellSessionTest, EchoesTheLineAndAnswersWithTheValueLineInCrLf)
{
    ShellPeer peer(port_);
    ASSERT_TRUE(peer.connected());
    ASSERT_TRUE(peer.login());
    struct {
        const char* line;
        const char* reply;
    } const cases[] = {
        {"shellTestSum 1, 2, 3", "shellTestSum 1, 2, 3\r\nvalue = 6 = 0x6\r\n-> "},
        {"shellTestSum(1,2)", "shellTestSum(1,2)\r\nvalue = 3 = 0x3\r\n-> "},
        {"shellTestSum", "shellTestSum\r\nvalue = 0 = 0x0\r\n-> "},
        {"shellTestSum -2, 1", "shellTestSum -2, 1\r\nvalue = -1 = 0xffffffff\r\n-> "},
        {"shellTestPrint \"text\"", "shellTestPrint \"text\"\r\n[text]\r\nvalue = 7 = 0x7\r\n-> "},
        {"shellTestPrint(\"a\\nb\")", "shellTestPrint(\"a\\nb\")\r\n[a\r\nb]\r\nvalue = 7 = 0x7\r\n-> "},
        {"noSuchSymbolHere", "noSuchSymbolHere\r\nundefined symbol: noSuchSymbolHere\r\n-> "},
        {"shellTestSum(1", "shellTestSum(1\r\nsyntax error\r\n-> "},
        {"", "\r\n-> "},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(peer.command(c.line), c.reply) << c.line;
    }
    // A variable shows its address and the word it holds.
    EXPECT_NE(peer.command("shellTestWord").find(": value = 1234 = 0x4d2\r\n"), std::string::npos);
    // CR LF and CR NUL end a line as LF does.
    peer.send("shellTestSum 5\r\n");
    EXPECT_EQ(peer.readUntil("-> "), "shellTestSum 5\r\nvalue = 5 = 0x5\r\n-> ");
    peer.send("shellTestSum 6\r");
    peer.send(std::string(1, '\0'));
    EXPECT_EQ(peer.readUntil("-> "), "shellTestSum 6\r\nvalue = 6 = 0x6\r\n-> ");
}

TEST_F(ShellSessionTest, ACallThatFaultsOrThrowsEndsWithAReportAndTheSessionsGoOn)
{
    ShellPeer peer(port_);
    ASSERT_TRUE(peer.login());
    struct {
        const char* line;
        const char* report;
    } const cases[] = {
        {"shellTestPrint 5", "\r\ndata access exception in shellTestPrint\r\nException address: 0x5\r\n"},
        {"lkup 3", "\r\ndata access exception in lkup\r\nException address: 0x3\r\n"},
        {"shellTestDivide 0", "\r\ndivide by zero exception in shellTestDivide\r\n"},
        {"shellTestBusError", "\r\nbus error exception in shellTestBusError\r\n"},
        {"shellTestFaultHolding 8", "\r\ndata access exception in shellTestFaultHolding\r\n"},
        {"shellTestThrowHolding 1", "\r\nC++ exception in shellTestThrowHolding: thrown holding the mutex\r\nTask:"},
        {"shellTestThrowHolding 0", "\r\nC++ exception in shellTestThrowHolding: not a std::exception\r\nTask:"},
    };
    for (const auto& c : cases) {
        std::string reply = peer.command(c.line);
        EXPECT_NE(reply.find(c.report), std::string::npos) << reply;
        EXPECT_NE(reply.find("\r\nTask: 0x"), std::string::npos) << reply;
        EXPECT_EQ(reply.find("value = "), std::string::npos) << reply;
        EXPECT_EQ(peer.command("shellTestSum 1, 2"), "shellTestSum 1, 2\r\nvalue = 3 = 0x3\r\n-> ") << c.line;
    }
    // What the faulting calls held is free for another task: the symbol
    // table's lock and the mutex taken before the fault or the throw.
    ShellPeer other(port_);
    ASSERT_TRUE(other.login());
    EXPECT_TRUE(other.command("lkup \"shellTestSum\"").ends_with("value = 0 = 0x0\r\n-> "));
    EXPECT_TRUE(other.command("shellTestTakeMutex").ends_with("value = 0 = 0x0\r\n-> "));
}

// The session task deleting itself ends only the call, which gives back what
// it took; the session then ends as after a logout: its connection closed
// and its slot given back (one slot here), and the next session goes on.
TEST_F(ShellSessionTest, ACallThatDeletesItsOwnTaskEndsTheSessionAndGivesBackWhatItTook)
{
    ShellSettings settings = shellTestSettings();
    settings.maxSessions = 1;
    restart(settings);
    {
        ShellPeer peer(port_);
        ASSERT_TRUE(peer.login());
        const std::string reply = peer.command("shellTestDeleteSelf");
        EXPECT_TRUE(reply.starts_with("CLOSED:")) << reply;
        EXPECT_NE(reply.find("\" deleted itself in shellTestDeleteSelf\r\n"), std::string::npos) << reply;
        EXPECT_EQ(reply.find("value = "), std::string::npos) << reply;
    }
    ShellPeer next(port_);
    ASSERT_TRUE(next.login());
    EXPECT_EQ(next.command("shellTestTakeMutex"), "shellTestTakeMutex\r\nvalue = 0 = 0x0\r\n-> ");
    EXPECT_EQ(next.command("shellTestTakeRecorded"), "shellTestTakeRecorded\r\nvalue = 0 = 0x0\r\n-> ");
}

// A fault gives back the recorded mutexes the call still holds, whatever the
// order it gave the others back in, and none twice.
TEST_F(ShellSessionTest, RecordedMutexesACallHoldsAreFreeAfterItFaults)
{
    ShellPeer peer(port_);
    ASSERT_TRUE(peer.login());
    for (const char* line : {"shellTestFaultRecorded 0, 8", "shellTestFaultRecorded 1, 8", "shellTestFaultRecorded 2, 8"}) {
        const std::string reply = peer.command(line);
        EXPECT_NE(reply.find("data access exception in shellTestFaultRecorded\r\n"), std::string::npos) << reply;
        EXPECT_EQ(peer.command("shellTestTakeRecorded"), "shellTestTakeRecorded\r\nvalue = 0 = 0x0\r\n-> ") << line;
    }
}

// A bad pointer handed to a platform call ends the call with a report and
// leaves no lock of the platform's held: the first line of another session
// still answers.
TEST_F(ShellSessionTest, APlatformCallGivenABadPointerLeavesNoLockHeld)
{
    TempDataRoot root;
    std::filesystem::create_directories(root.path() + "/RamDisk0");
    ShellPeer peer(port_);
    ASSERT_TRUE(peer.login());
    for (const char* line : {"taskNameToId 1", "unld 1", "moduleFindByName 1", "shellTestQueueSend 1",
                             "shellTestQueueReceive 1", "shellTestTaskList 1", "shellTestPriority 1",
                             "shellTestSymFind 1", "shellTestSymFind \"lkup\", 1", "shellTestPartitionInfo 1",
                             "shellTestStreamWrite 1", "shellTestFaultInKernel 1", "shellTestFaultInSymbolTable 1"}) {
        std::string reply = peer.command(line);
        EXPECT_NE(reply.find("data access exception in "), std::string::npos) << reply;
        EXPECT_EQ(reply.find("value = "), std::string::npos) << reply;
        ShellPeer other(port_);
        ASSERT_TRUE(other.login()) << "after " << line;
        EXPECT_EQ(other.command("shellTestLocksFree"), "shellTestLocksFree\r\nvalue = 0 = 0x0\r\n-> ") << line;
    }
}

// Each string argument is the called function's to keep or free: a block
// freed twice or read after the line would be the sanitizer's report.
TEST_F(ShellSessionTest, AStringArgumentIsTheCalledFunctionsToFreeOrKeep)
{
    ShellPeer peer(port_);
    ASSERT_TRUE(peer.login());
    for (const char* text : {"x", "longer than the fifteen characters of a short string"}) {
        const std::string line = std::string("shellTestFreeText \"") + text + "\"";
        EXPECT_EQ(peer.command(line), line + "\r\nvalue = 0 = 0x0\r\n-> ");
    }
    EXPECT_TRUE(peer.command("shellTestKeepText \"kept past its line\"").ends_with("value = 0 = 0x0\r\n-> "));
    EXPECT_NE(peer.command("shellTestPrintKept").find("\r\n[kept past its line]\r\n"), std::string::npos);
}

// A kernel mutex a session took on purpose is given back when the session
// ends, however it ends; another task then takes it. A session whose task
// another task deletes also closes its connection and gives back its slot
// (two slots here: the holder's and the other's).
TEST_F(ShellSessionTest, ASessionThatEndsGivesBackTheMutexesItHolds)
{
    ShellSettings settings = shellTestSettings();
    settings.maxSessions = 2;
    restart(settings);
    enum class End { LogsOut, Drops, Deleted };
    for (End end : {End::LogsOut, End::Drops, End::Deleted}) {
        SCOPED_TRACE(end == End::LogsOut ? "logout" : end == End::Drops ? "dropped connection" : "task deleted");
        // The slots of the sessions before come back as their ends complete.
        auto holder = loggedInPeer(port_);
        ASSERT_TRUE(holder);
        ASSERT_TRUE(holder->command("shellTestKeepMutex").ends_with("value = 0 = 0x0\r\n-> "));
        ASSERT_TRUE(holder->command("shellTestNoteTask").ends_with("value = 0 = 0x0\r\n-> "));
        auto other = loggedInPeer(port_);
        ASSERT_TRUE(other);
        ASSERT_TRUE(other->command("shellTestTakeMutex").ends_with("value = -1 = 0xffffffff\r\n-> "));
        if (end == End::LogsOut) {
            holder->send("logout\n");
        } else if (end == End::Deleted) {
            ASSERT_EQ(taskDelete(shellTestSessionTask), OK);
            EXPECT_TRUE(holder->readUntil("-> ").starts_with("CLOSED:"));
        }
        holder.reset();
        EXPECT_TRUE(other->command("shellTestTakeMutexWithin 600").ends_with("value = 0 = 0x0\r\n-> "));
        EXPECT_TRUE(loggedInPeer(port_)) << "the holder's slot was not given back";
    }
}

TEST_F(ShellSessionTest, LkupListsTheShellsOwnCommands)
{
    ShellPeer peer(port_);
    ASSERT_TRUE(peer.login());
    for (const char* name : {"dosFsConfigShow", "shellTestSum", "mkdir", "logout"}) {
        std::string reply = peer.command(std::string("lkup \"") + name + "\"");
        EXPECT_NE(reply.find(std::string("\r\n") + name + " "), std::string::npos) << reply;
        EXPECT_TRUE(reply.ends_with("value = 0 = 0x0\r\n-> ")) << reply;
    }
}

extern "C" int shellTestStopInspection()
{
    return 0;
}

// help lists the shell's own commands, and of the firmware's entry points
// those the symbol table holds: a sensor whose firmware did not load lists none.
TEST_F(ShellSessionTest, HelpListsTheShellsCommandsAndTheLoadedEntryPoints)
{
    symAdd(sysSymTbl, "stop_inspection", reinterpret_cast<char*>(&shellTestStopInspection), SYM_GLOBAL | SYM_TEXT);
    ShellPeer peer(port_);
    ASSERT_TRUE(peer.login());
    std::string reply = peer.command("help");
    ASSERT_TRUE(reply.starts_with("help\r\n")) << reply;
    EXPECT_TRUE(reply.ends_with("value = 0 = 0x0\r\n-> ")) << reply;
    for (const char* line : {"\r\nhelp ", "\r\ni ", "\r\nlkup \"text\" ", "\r\nls ", "\r\ncd \"folder\" ",
                             "\r\ndosFsConfigShow ", "\r\nlogout ", "\r\nstop_inspection "}) {
        EXPECT_NE(reply.find(line), std::string::npos) << line << " in " << reply;
    }
    for (const char* absent : {"runSerCtrl", "ROV", "rbc"}) {
        EXPECT_EQ(reply.find(std::string("\r\n") + absent + " "), std::string::npos) << absent << " in " << reply;
    }
    EXPECT_EQ(reply.find("undefined symbol"), std::string::npos) << reply;
}

TEST_F(ShellSessionTest, WrongLoginsAreRefusedAndTheThirdClosesTheConnection)
{
    ShellPeer peer(port_);
    for (const char* password : {"wrong", "", "quillmark "}) {
        peer.readUntil("VxWorks login: ");
        peer.send("target\n");
        peer.readUntil("Password: ");
        peer.send(std::string(password) + "\n");
        EXPECT_NE(peer.readUntil("Login incorrect\r\n").find("Login incorrect"), std::string::npos) << password;
    }
    EXPECT_EQ(peer.readUntil("never sent").rfind("CLOSED:", 0), 0u);

    // The user name counts with its case.
    ShellPeer second(port_);
    second.readUntil("VxWorks login: ");
    second.send("Target\nquillmark\n");
    EXPECT_NE(second.readUntil("VxWorks login: ").find("Login incorrect\r\n"), std::string::npos);
}

TEST_F(ShellSessionTest, TheBadPasswordIsNotEchoed)
{
    ShellPeer peer(port_);
    peer.readUntil("VxWorks login: ");
    peer.send("target\n");
    peer.readUntil("Password: ");
    peer.send("secretword\n");
    EXPECT_EQ(peer.readUntil("Login incorrect").find("secretword"), std::string::npos);
}

TEST_F(ShellSessionTest, ALongLineIsRefusedWholeAndTheSessionGoesOn)
{
    ShellPeer peer(port_);
    ASSERT_TRUE(peer.login());
    std::string reply = peer.command("shellTestSum " + std::string(5000, '1'));
    EXPECT_NE(reply.find("line too long\r\n"), std::string::npos);
    EXPECT_EQ(reply.find("value ="), std::string::npos);
    EXPECT_TRUE(peer.command("shellTestSum 2").ends_with("value = 2 = 0x2\r\n-> "));
}

TEST_F(ShellSessionTest, TwoSessionsEachGetTheirOwnOutputAndLogoutEndsOne)
{
    ShellPeer first(port_);
    ShellPeer second(port_);
    ASSERT_TRUE(first.login());
    ASSERT_TRUE(second.login());
    EXPECT_NE(first.command("shellTestPrint \"one\"").find("[one]"), std::string::npos);
    std::string secondReply = second.command("shellTestPrint \"two\"");
    EXPECT_NE(secondReply.find("[two]"), std::string::npos);
    EXPECT_EQ(secondReply.find("[one]"), std::string::npos);

    first.send("logout\n");
    EXPECT_EQ(first.readUntil("never sent").rfind("CLOSED:", 0), 0u);
    EXPECT_TRUE(second.command("shellTestSum 4").ends_with("value = 4 = 0x4\r\n-> "));
}

// A client that stops reading in the middle of a long output holds up no
// other session: the others log in, call and log out, their connections close
// at once, and the cap never fills; the silent one is disconnected after the
// send time-out, its call's further output dropped, and its session ends.
TEST_F(ShellSessionTest, AClientThatStopsReadingIsDisconnectedAndHoldsUpNoOther)
{
    ShellSettings settings = shellTestSettings();
    settings.maxSessions = 3;
    settings.sendTimeoutSeconds = 4;
    restart(settings);
    ShellPeer silent(port_, INADDR_LOOPBACK, 4096);
    ASSERT_TRUE(silent.login());
    const int silentTask = taskNameToId("tShell");
    ASSERT_NE(silentTask, ERROR);
    silent.send("shellTestFlood 4096\n");  // far more than the buffers on the way hold

    for (unsigned i = 0; i < 2 * settings.maxSessions; ++i) {
        ShellPeer other(port_);
        ASSERT_TRUE(other.login()) << i;
        EXPECT_TRUE(other.command("shellTestSum 2").ends_with("value = 2 = 0x2\r\n-> ")) << i;
        other.send("logout\n");
        EXPECT_EQ(other.readUntil("never sent"), "CLOSED:logout\r\n") << i;
    }
    EXPECT_EQ(taskIdVerify(silentTask), OK) << "the silent client was let go before the others were served";

    EXPECT_TRUE(ktest::eventually([&] { return ktest::gone(silentTask); }));
    const std::string rest = silent.readUntil("never sent");
    EXPECT_EQ(rest.rfind("CLOSED:", 0), 0u) << rest.substr(0, 200);
    EXPECT_EQ(rest.find("value ="), std::string::npos) << "output after the time-out was sent";
}

TEST_F(ShellSessionTest, FoldersByAbsoluteAndRelativeNames)
{
    TempDataRoot root;
    std::filesystem::create_directories(*volumeResolve("/Tffs0/"));
    ShellPeer peer(port_);
    ASSERT_TRUE(peer.login());
    struct {
        const char* line;
        const char* expected;
    } const steps[] = {
        {"mkdir \"/Tffs0/Config\"", "value = 0 = 0x0"},
        {"mkdir(\"/Tffs0/Config/\")", "value = 0 = 0x0"},  // already there: still made
        {"mkdir \"/NoVolume/x/y\"", "value = -1 = 0xffffffff"},
        {"cd \"Config\"", "value = 0 = 0x0"},
        {"pwd", "\r\n/Tffs0/Config\r\nvalue = 0"},
        {"mkdir \"Inner\"", "value = 0 = 0x0"},
        {"ls", "\r\nInner\r\n"},
        {"cd \"..\"", "value = 0 = 0x0"},
        {"ls \"/Tffs0\"", "\r\nConfig\r\n"},
        {"cd \"Missing\"", "value = -1 = 0xffffffff"},
        {"rmdir \"/Tffs0/Config/Inner\"", "value = 0 = 0x0"},
        {"rmdir \"/Tffs0/Config/Inner\"", "value = -1 = 0xffffffff"},
        {"dosFsConfigShow(\"/Tffs0/\")", "free space on volume:"},
    };
    for (const auto& step : steps) {
        std::string reply = peer.command(step.line);
        EXPECT_NE(reply.find(step.expected), std::string::npos) << step.line << " gave " << reply;
    }
    EXPECT_TRUE(std::filesystem::is_directory(*volumeResolve("/Tffs0/Config")));
}

// The oldest platform's kernel names a volume's free space otherwise; the
// updater looks for the label of the sensor's platform.
TEST_F(ShellSessionTest, FreeSpaceLabelOfTheKernel)
{
    TempDataRoot root;
    std::filesystem::create_directories(*volumeResolve("/Tffs0/"));
    ShellPeer peer(port_);
    ASSERT_TRUE(peer.login());
    for (bool older : {true, false}) {
        shellOlderDosFsLabels(older);
        const std::string reply = peer.command("dosFsConfigShow(\"/Tffs0/\")");
        EXPECT_EQ(reply.find("available space:") != std::string::npos, older) << reply;
        EXPECT_EQ(reply.find("free space on volume:") != std::string::npos, !older) << reply;
    }
}

TEST_F(ShellSessionTest, ConnectionsBeyondTheCapAreRefusedWithALineUntilASessionEnds)
{
    ShellSettings settings = shellTestSettings();
    settings.maxSessions = 2;
    restart(settings);
    auto first = std::make_unique<ShellPeer>(port_);
    ShellPeer second(port_, kOtherShellAddress);
    ASSERT_TRUE(first->login());
    EXPECT_NE(second.readUntil("VxWorks login: ").find("VxWorks login: "), std::string::npos);

    ShellPeer refused(port_);
    EXPECT_EQ(refused.readUntil("never sent"), "CLOSED:Too many telnet sessions, try again later\r\n");

    // The slot frees once a session has ended (its task ends a moment after the logout).
    first->send("logout\n");
    EXPECT_EQ(first->readUntil("never sent").rfind("CLOSED:", 0), 0u);
    first.reset();
    bool admitted = false;
    for (int attempt = 0; attempt < 100 && !admitted; ++attempt) {
        ShellPeer later(port_);
        admitted = later.login();
        if (!admitted) {
            std::this_thread::sleep_for(50ms);
        }
    }
    EXPECT_TRUE(admitted);
}

TEST_F(ShellSessionTest, AConnectionThatDoesNotLogInInTimeIsClosed)
{
    ShellSettings settings = shellTestSettings();
    settings.loginTimeoutSeconds = 1;
    restart(settings);
    ShellPeer loggedIn(port_);
    ASSERT_TRUE(loggedIn.login());
    ShellPeer silent(port_);
    ShellPeer typing(port_);
    silent.readUntil("VxWorks login: ");
    typing.readUntil("VxWorks login: ");
    // Typing without completing the login does not hold the connection longer.
    typing.send("target\n");
    typing.readUntil("Password: ");
    for (ShellPeer* peer : {&silent, &typing}) {
        std::string rest = peer->readUntil("never sent");
        EXPECT_EQ(rest.rfind("CLOSED:", 0), 0u) << rest;
        EXPECT_NE(rest.find("Login timed out after 1 seconds\r\n"), std::string::npos) << rest;
    }
    // A session that has logged in is not timed out.
    EXPECT_TRUE(loggedIn.command("shellTestSum 2, 3").ends_with("value = 5 = 0x5\r\n-> "));
}

// Fifty connections that never log in hold no other session up, and each is
// closed at the login time-out; from one address, those beyond its share are
// refused at once.
TEST_F(ShellSessionTest, FiftySilentConnectionsDoNotHoldUpAnotherAndAreTimedOut)
{
    ShellSettings settings = shellTestSettings();
    settings.maxSessions = 64;
    settings.loginTimeoutSeconds = 2;
    // Those that wait for a place wait one login delay more for each ahead of them: the default ones.
    settings.loginDelay = LoginDelayPolicy{};
    restart(settings);
    for (const SilentCrowd& crowd : silentCrowds(kOtherShellAddress, 2)) {
        SCOPED_TRACE(crowd.what);
        std::vector<std::unique_ptr<ShellPeer>> silent;
        std::vector<std::unique_ptr<ShellPeer>> waiting;
        for (uint32_t i = 0; i < SilentCrowd::kClients; ++i) {
            auto peer = std::make_unique<ShellPeer>(port_, crowd.address(i));
            if (crowd.withinShare(i, settings.maxSessionsPerAddress)) {
                ASSERT_NE(peer->readUntil("VxWorks login: ").find("VxWorks login: "), std::string::npos) << i;
                silent.push_back(std::move(peer));
            } else if (crowd.withinShare(i, settings.maxSessionsPerAddress + AddressSlots::kWaitingPerAddress)) {
                waiting.push_back(std::move(peer));
            } else {
                EXPECT_EQ(peer->readUntil("never sent"), "CLOSED:Too many telnet sessions, try again later\r\n") << i;
            }
        }
        ShellPeer user(port_);
        ASSERT_TRUE(user.login());
        EXPECT_TRUE(user.command("shellTestSum 2, 3").ends_with("value = 5 = 0x5\r\n-> "));
        for (auto& peer : silent) {
            std::string rest = peer->readUntil("never sent");
            EXPECT_EQ(rest, "CLOSED:\r\nLogin timed out after 2 seconds\r\n");
        }
        // The places the silent ones leave go to those that wait.
        for (auto& peer : waiting) {
            EXPECT_NE(peer->readUntil("VxWorks login: ").find("VxWorks login: "), std::string::npos);
        }
    }
}

TEST_F(ShellSessionTest, AWrongPasswordIsAnsweredLateWhileOtherSessionsGoOn)
{
    ShellSettings settings = shellTestSettings();
    // Long enough for the other session to log in and run a command.
    settings.loginDelay = LoginDelayPolicy{1500ms, 6000ms, 60s};
    restart(settings);
    ShellPeer guesser(port_);
    guesser.readUntil("VxWorks login: ");
    guesser.send("target\n");
    guesser.readUntil("Password: ");
    const auto sent = std::chrono::steady_clock::now();
    guesser.send("wrong\n");
    guesser.readUntil("\r\n");  // the line end after the unechoed password

    // Another address logs in correctly at once, and its session runs.
    ShellPeer user(port_, kOtherShellAddress);
    ASSERT_TRUE(user.login());
    EXPECT_TRUE(user.command("shellTestSum 1").ends_with("value = 1 = 0x1\r\n-> "));
    EXPECT_FALSE(guesser.anythingWaiting()) << "the wrong password was answered before the delay";

    // The guesser's own address settles its next attempt, right or wrong, only
    // after that delay.
    ShellPeer sameAddress(port_);
    ASSERT_TRUE(sameAddress.login());
    EXPECT_GE(std::chrono::steady_clock::now() - sent, 1400ms);
    EXPECT_NE(guesser.readUntil("Login incorrect\r\n").find("Login incorrect"), std::string::npos);
}

// One address holds at most its share of the connections not yet logged in,
// whatever it does with them; another address is let in meanwhile.
TEST_F(ShellSessionTest, OneAddressHoldsOnlyItsShareOfTheConnectionsNotLoggedIn)
{
    ShellSettings settings = shellTestSettings();
    settings.loginDelay = LoginDelayPolicy{30s, 30s, 60s};  // longer than the test
    restart(settings);
    const uint32_t crowd = kOtherShellAddress;
    const std::string prompt = "VxWorks login: ";
    const std::string refusal = "CLOSED:Too many telnet sessions, try again later\r\n";
    std::vector<std::unique_ptr<ShellPeer>> held;
    for (unsigned i = 0; i < settings.maxSessionsPerAddress; ++i) {
        held.push_back(std::make_unique<ShellPeer>(port_, crowd));
        ASSERT_EQ(held.back()->readUntil(prompt), prompt) << i;
    }
    // Beyond its share, a few of an address's newcomers wait for a place, in
    // the order they came; the next is refused.
    std::vector<std::unique_ptr<ShellPeer>> waiting;
    const auto fillLine = [&](size_t count) {
        while (waiting.size() < count) {
            waiting.push_back(std::make_unique<ShellPeer>(port_, crowd));
        }
    };
    fillLine(AddressSlots::kWaitingPerAddress);
    EXPECT_EQ(ShellPeer(port_, crowd).readUntil("never sent"), refusal);
    ShellPeer other(port_);
    ASSERT_TRUE(other.login());
    EXPECT_TRUE(other.command("shellTestSum 2").ends_with("value = 2 = 0x2\r\n-> "));

    // A connection that logs in no longer counts against its address: the first that waits gets its place.
    held[0]->send("target\nquillmark\n");
    ASSERT_TRUE(held[0]->readUntil("-> ").ends_with("-> "));
    ASSERT_EQ(waiting[0]->readUntil(prompt), prompt);

    // A guess makes way for the next that waits once its failure counts,
    // while its answer is held back.
    held[1]->send("target\nwrong\n");
    ASSERT_EQ(waiting[1]->readUntil(prompt), prompt);
    EXPECT_EQ(held[1]->readUntil("never sent").rfind("CLOSED:", 0), 0u);

    // One that waits for its turn has not failed yet: it keeps its place
    // (the line stays full) unless it hangs up, which frees it at once.
    waiting[1]->send("target\nwrong\n");
    waiting[1]->readUntil("Password: ");
    fillLine(AddressSlots::kWaitingPerAddress + 2);
    EXPECT_EQ(ShellPeer(port_, crowd).readUntil("never sent"), refusal);
    waiting[1].reset();
    EXPECT_EQ(waiting[2]->readUntil(prompt), prompt);
}

// At the cap, a connection from an address that holds none replaces the
// oldest one not logged in, so that a crowd of addresses cannot keep others
// out; logged-in sessions are never replaced.
TEST_F(ShellSessionTest, AtTheCapANewAddressReplacesTheOldestConnectionNotLoggedIn)
{
    ShellSettings settings = shellTestSettings();
    settings.maxSessions = 4;
    restart(settings);
    const auto from = [](int address) { return kOtherShellAddress + static_cast<uint32_t>(address); };
    const std::string prompt = "VxWorks login: ";
    const std::string refusal = "CLOSED:Too many telnet sessions, try again later\r\n";
    ShellPeer user(port_, from(0));
    ASSERT_TRUE(user.login());
    std::vector<std::unique_ptr<ShellPeer>> silent;
    for (int address : {1, 1, 2}) {
        silent.push_back(std::make_unique<ShellPeer>(port_, from(address)));
        ASSERT_EQ(silent.back()->readUntil(prompt), prompt);
    }
    EXPECT_EQ(ShellPeer(port_, from(2)).readUntil("never sent"), refusal);

    std::vector<std::unique_ptr<ShellPeer>> newcomers;
    for (size_t i = 0; i < silent.size(); ++i) {
        newcomers.push_back(std::make_unique<ShellPeer>(port_, from(3 + static_cast<int>(i))));
        ASSERT_TRUE(newcomers.back()->login()) << i;
        EXPECT_EQ(silent[i]->readUntil("never sent"), "CLOSED:") << i;
        EXPECT_TRUE(newcomers.back()->command("shellTestSum 2, 3").ends_with("value = 5 = 0x5\r\n-> ")) << i;
    }
    EXPECT_TRUE(user.command("shellTestSum 1").ends_with("value = 1 = 0x1\r\n-> "));
    EXPECT_EQ(ShellPeer(port_, from(9)).readUntil("never sent"), refusal);
}

// An address whose connections failed a login lets its next connection in
// in their place: a guesser does not shut out the users behind the same
// address.
TEST_F(ShellSessionTest, AGuessingAddressStillLetsItsOwnUsersIn)
{
    ShellSettings settings = shellTestSettings();
    std::vector<std::unique_ptr<ShellPeer>> guessers;
    for (unsigned i = 0; i < settings.maxSessionsPerAddress; ++i) {
        guessers.push_back(std::make_unique<ShellPeer>(port_));
        guessers.back()->readUntil("VxWorks login: ");
        guessers.back()->send("target\nwrong\n");
        ASSERT_NE(guessers.back()->readUntil("Login incorrect\r\n").find("Login incorrect"), std::string::npos);
    }
    ShellPeer user(port_);
    ASSERT_TRUE(user.login());
    EXPECT_EQ(guessers[0]->readUntil("never sent").rfind("CLOSED:", 0), 0u);
    EXPECT_EQ(guessers[1]->readUntil("VxWorks login: ").find("CLOSED:"), std::string::npos);
}

// A correct login forgets its address's failures: the next mistake waits
// the first delay again, not a doubled one.
TEST_F(ShellSessionTest, ACorrectLoginClearsTheAddresssFailures)
{
    ShellSettings settings = shellTestSettings();
    settings.loginDelay = LoginDelayPolicy{250ms, 4000ms, 60s};
    restart(settings);
    const auto wrong = [this] {
        ShellPeer peer(port_);
        peer.readUntil("VxWorks login: ");
        const auto sent = std::chrono::steady_clock::now();
        peer.send("target\nwrong\n");
        EXPECT_NE(peer.readUntil("Login incorrect\r\n").find("Login incorrect"), std::string::npos);
        return std::chrono::steady_clock::now() - sent;
    };
    wrong();
    EXPECT_GE(wrong(), 500ms);
    ShellPeer user(port_);
    ASSERT_TRUE(user.login());
    // Without the correct login, this one would wait 1 s.
    EXPECT_LT(wrong(), 700ms);
}

// The calling thread runs on the CPUs given until the end of the scope;
// threads it starts meanwhile keep them.
class PinnedThread {
public:
    explicit PinnedThread(const cpu_set_t& cpus)
    {
        pthread_getaffinity_np(pthread_self(), sizeof before_, &before_);
        pthread_setaffinity_np(pthread_self(), sizeof cpus, &cpus);
    }
    ~PinnedThread() { pthread_setaffinity_np(pthread_self(), sizeof before_, &before_); }
    PinnedThread(const PinnedThread&) = delete;
    PinnedThread& operator=(const PinnedThread&) = delete;

private:
    cpu_set_t before_;
};

// The process's CPUs split in two: the first for the server, the others for
// its clients (the same one where there is only one).
struct CpuSplit {
    cpu_set_t server;
    cpu_set_t clients;
};

CpuSplit cpuSplit()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    CpuSplit split;
    CPU_ZERO(&split.server);
    split.clients = allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu) {
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &split.server);
            if (CPU_COUNT(&allowed) > 1) {
                CPU_CLR(cpu, &split.clients);
            }
            break;
        }
    }
    return split;
}

// How a newcomer's tries to log in and run a command ended, each outcome counted.
struct Logins {
    int loggedIn = 0;
    std::string seen;  // every outcome with its count
};

// A newcomer's tries from address, each logging in, running a command and
// logging out; they stop once fewer than enough could still log in, as each
// that fails may wait out the patience.
Logins newcomerLogins(int port, uint32_t address, int tries, int enough)
{
    std::map<std::string, int> outcomes;
    for (int attempt = 0; attempt < tries && attempt - outcomes["logged in"] <= tries - enough; ++attempt) {
        ShellPeer peer(port, address);
        const std::string greeting = peer.readUntil("VxWorks login: ");
        if (!greeting.ends_with("VxWorks login: ")) {
            ++outcomes[greeting.find("Too many") != std::string::npos ? "refused" : "not greeted"];
            continue;
        }
        peer.send("target\n");
        peer.readUntil("Password: ");
        peer.send("quillmark\n");
        const std::string answer = peer.readUntil("-> ");
        if (!answer.ends_with("\r\n-> ")) {
            ++outcomes[answer.starts_with("CLOSED:") ? "cut after the password" : "no answer"];
        } else if (peer.command("shellTestSum 2, 3").ends_with("value = 5 = 0x5\r\n-> ")) {
            ++outcomes["logged in"];
            peer.send("logout\n");
        } else {
            ++outcomes["no command answer"];
        }
    }
    Logins logins{outcomes["logged in"], ""};
    for (const auto& [outcome, count] : outcomes) {
        logins.seen += outcome + ": " + std::to_string(count) + "; ";
    }
    return logins;
}

// Waits, up to a minute, until counter reaches count.
bool reaches(const std::atomic<unsigned>& counter, unsigned count)
{
    for (int wait = 0; wait < 6000 && counter < count; ++wait) {
        std::this_thread::sleep_for(10ms);
    }
    return counter >= count;
}

// Guessers from several addresses, many connections each: a connection sends
// one wrong password once greeted, and its client reconnects as soon as it
// is answered, refused or ended.
class GuessingCrowd {
public:
    GuessingCrowd(int port, uint32_t firstAddress, unsigned addresses, unsigned perAddress, const cpu_set_t& cpus)
    {
        for (unsigned i = 0; i < addresses * perAddress; ++i) {
            threads_.emplace_back([this, port, cpus, address = firstAddress + i / perAddress] {
                pthread_setaffinity_np(pthread_self(), sizeof cpus, &cpus);
                while (!stop_) {
                    guessOnce(port, address);
                }
            });
        }
    }
    ~GuessingCrowd()
    {
        stop_ = true;
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    GuessingCrowd(const GuessingCrowd&) = delete;
    GuessingCrowd& operator=(const GuessingCrowd&) = delete;

    // Waits, bounded, until the server has answered as many connections as
    // the crowd holds: a guess, a refusal or an end each.
    bool inPlace(unsigned connections) const { return reaches(answered_, connections); }

private:
    // Short waits: a client that is kept waiting gives up and reconnects.
    void guessOnce(int port, uint32_t address)
    {
        ShellPeer peer(port, address);
        if (peer.readUntil("VxWorks login: ", 3s).ends_with("VxWorks login: ")) {
            peer.send("target\n");
            if (peer.readUntil("Password: ", 3s).ends_with("Password: ")) {
                peer.send("wrong\n");
                peer.readUntil("Login incorrect\r\n", 3s);
            }
        }
        ++answered_;
    }

    std::atomic<bool> stop_{false};
    std::atomic<unsigned> answered_{0};
    std::vector<std::thread> threads_;
};

// Guessers from ten addresses, twenty connections each reconnecting at
// once, while the server has one CPU to itself as on the sensor: a correct
// login from another address still gets in, as nearly every try does. The
// crowd's connections keep arriving without a break, which must not keep
// the sessions from reading their logins.
TEST_F(ShellSessionTest, ANewcomerLogsInWhileGuessersFromTenAddressesReconnect)
{
    constexpr unsigned kAddresses = 10;
    constexpr unsigned kPerAddress = 20;
    constexpr int kTries = 15;
    constexpr int kLoggedInAtLeast = 12;  // four in five
    ShellSettings settings = shellTestSettings();
    settings.loginDelay = LoginDelayPolicy{};  // the sensor's: a guess is answered within seconds
    const CpuSplit cpus = cpuSplit();
    {
        PinnedThread server(cpus.server);
        restart(settings);
    }
    GuessingCrowd crowd(port_, kOtherShellAddress + 1, kAddresses, kPerAddress, cpus.clients);
    ASSERT_TRUE(crowd.inPlace(kAddresses * kPerAddress));

    const Logins logins = newcomerLogins(port_, kOtherShellAddress + 1 + kAddresses, kTries, kLoggedInAtLeast);
    EXPECT_GE(logins.loggedIn, kLoggedInAtLeast) << logins.seen;
}

// Guessers from several addresses, many connections each, that never wait:
// non-blocking connections in one poll loop. Each waits for the login prompt,
// sends the user, waits for "Password: ", sends a wrong password and reads
// the answer; then, or as soon as the server ends or refuses it, it is closed
// with a reset and its address connects again at once.
class ReconnectingCrowd {
public:
    ReconnectingCrowd(int port, uint32_t firstAddress, unsigned addresses, unsigned perAddress, const cpu_set_t& cpus)
        : port_(port), loop_(::epoll_create1(EPOLL_CLOEXEC))
    {
        for (unsigned i = 0; i < addresses * perAddress; ++i) {
            guesses_.push_back(Guess{-1, firstAddress + i / perAddress, Step::greeting, {}});
        }
        thread_ = std::thread([this, cpus] {
            pthread_setaffinity_np(pthread_self(), sizeof cpus, &cpus);
            run();
        });
    }
    ~ReconnectingCrowd()
    {
        stop_ = true;
        thread_.join();
        for (Guess& guess : guesses_) {
            closeWithReset(guess);
        }
        ::close(loop_);
    }
    ReconnectingCrowd(const ReconnectingCrowd&) = delete;
    ReconnectingCrowd& operator=(const ReconnectingCrowd&) = delete;

    // Waits, bounded, until the crowd has made this many connections.
    bool inPlace(unsigned connections) const { return reaches(connected_, connections); }
    unsigned connections() const { return connected_; }

private:
    enum class Step { greeting, password, answer };
    struct Guess {
        int fd;
        uint32_t address;
        Step step;
        std::string received;
    };

    void run()
    {
        for (size_t i = 0; i < guesses_.size(); ++i) {
            reconnect(i);
        }
        epoll_event events[64];
        while (!stop_) {
            const int ready = ::epoll_wait(loop_, events, 64, 10);
            for (int e = 0; e < ready; ++e) {
                advance(events[e].data.u64);
            }
            // Those the system refused at once try again.
            for (size_t i = 0; i < guesses_.size(); ++i) {
                if (guesses_[i].fd < 0) {
                    reconnect(i);
                }
            }
        }
    }

    void advance(size_t i)
    {
        Guess& guess = guesses_[i];
        char buffer[512];
        const ssize_t n = ::recv(guess.fd, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EAGAIN) {
            return;
        }
        if (n <= 0) {
            reconnect(i);
            return;
        }
        guess.received.append(buffer, static_cast<size_t>(n));
        const auto heard = [&](const char* text) {
            const bool found = guess.received.find(text) != std::string::npos;
            if (found) {
                guess.received.clear();
            }
            return found;
        };
        if (guess.step == Step::greeting && heard("VxWorks login: ")) {
            say(guess, "target\n", Step::password);
        } else if (guess.step == Step::password && heard("Password: ")) {
            say(guess, "wrong\n", Step::answer);
        } else if (guess.step == Step::answer && heard("Login incorrect")) {
            reconnect(i);
        }
    }

    static void say(Guess& guess, const char* line, Step next)
    {
        [[maybe_unused]] ssize_t sent = ::send(guess.fd, line, std::strlen(line), MSG_NOSIGNAL);
        guess.step = next;
    }

    void reconnect(size_t i)
    {
        Guess& guess = guesses_[i];
        closeWithReset(guess);
        guess.step = Step::greeting;
        guess.received.clear();
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        // The port is chosen at the connect, among those free towards the server.
        int one = 1;
        ::setsockopt(fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
        const sockaddr_in from = sockInetAddress(guess.address, 0);
        const sockaddr_in to = sockInetAddress(INADDR_LOOPBACK, static_cast<uint16_t>(port_));
        epoll_event watched{};
        watched.events = EPOLLIN | EPOLLRDHUP;
        watched.data.u64 = i;
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&from), sizeof from) != 0 ||
            (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 && errno != EINPROGRESS) ||
            ::epoll_ctl(loop_, EPOLL_CTL_ADD, fd, &watched) != 0) {
            ::close(fd);
            return;
        }
        guess.fd = fd;
        ++connected_;
    }

    static void closeWithReset(Guess& guess)
    {
        if (guess.fd >= 0) {
            const linger reset{1, 0};
            ::setsockopt(guess.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(guess.fd);
            guess.fd = -1;
        }
    }

    const int port_;
    const int loop_;
    std::vector<Guess> guesses_;
    std::atomic<bool> stop_{false};
    std::atomic<unsigned> connected_{0};
    std::thread thread_;
};

// Guessers that reconnect within microseconds, from more addresses than the
// server has sessions, while it has one CPU to itself as on the sensor: a
// correct login from another address still gets in, as nearly every try
// does. Each arrival from an address that holds none replaces a connection
// not logged in, which must not be the newcomer's before its password is
// read: the crowd's, whose connections keep being lost before a login, make
// way first.
TEST_F(ShellSessionTest, ANewcomerLogsInWhileGuessersThatNeverWaitReconnect)
{
    const struct {
        unsigned addresses;
        unsigned perAddress;
    } crowds[] = {{10, 2}, {9, 1}};
    constexpr int kTries = 20;
    constexpr int kLoggedInAtLeast = 16;  // four in five
    ShellSettings settings = shellTestSettings();
    settings.loginDelay = LoginDelayPolicy{};  // the sensor's: a guess is answered within seconds
    const CpuSplit cpus = cpuSplit();
    for (const auto& crowdSize : crowds) {
        SCOPED_TRACE(std::to_string(crowdSize.addresses) + " addresses, " + std::to_string(crowdSize.perAddress) +
                     " connections each");
        {
            PinnedThread server(cpus.server);
            restart(settings);
        }
        const uint32_t firstGuesser = kOtherShellAddress + 1;
        const auto started = std::chrono::steady_clock::now();
        ReconnectingCrowd crowd(port_, firstGuesser, crowdSize.addresses, crowdSize.perAddress, cpus.clients);
        // Every slot has been taken and replaced many times over.
        ASSERT_TRUE(crowd.inPlace(1000)) << crowd.connections();

        const Logins logins =
            newcomerLogins(port_, firstGuesser + crowdSize.addresses, kTries, kLoggedInAtLeast);
        const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        EXPECT_GE(logins.loggedIn, kLoggedInAtLeast)
            << logins.seen << "the crowd connected " << static_cast<unsigned>(crowd.connections() / seconds)
            << " times a second";
    }
}

TEST(ShellSettings, ReadFromTheDataRoot)
{
    TempDataRoot root;
    ShellSettings defaults = shellSettingsLoad();
    EXPECT_EQ(defaults.user, "target");
    EXPECT_EQ(defaults.password, "quillmark");
    EXPECT_FALSE(defaults.listenOnAll);
    EXPECT_EQ(defaults.port, 23);
    EXPECT_FALSE(defaults.onConsole);
    EXPECT_EQ(defaults.maxSessions, 8u);
    EXPECT_EQ(defaults.maxSessionsPerAddress, 2u);
    EXPECT_EQ(defaults.loginTimeoutSeconds, 30u);
    EXPECT_EQ(defaults.sendTimeoutSeconds, 10u);
    {
        std::ofstream out(root.path() + "/shell.conf");
        out << "user=service\r\npassword=p=w\nlisten=all\nport=70000\nnonsense\nconsole=on\n"
               "max-sessions=4\nlogin-timeout=10\nmax-sessions=0\nlogin-timeout=ten\n"
               "max-sessions-per-address=3\nmax-sessions-per-address=0\nsend-timeout=2\nsend-timeout=-1\n";
    }
    ShellSettings read = shellSettingsLoad();
    EXPECT_EQ(read.user, "service");
    EXPECT_EQ(read.password, "p=w");
    EXPECT_TRUE(read.listenOnAll);
    EXPECT_EQ(read.port, 23);  // out of range: kept
    EXPECT_TRUE(read.onConsole);
    EXPECT_EQ(read.maxSessions, 4u);  // zero or not a number: kept
    EXPECT_EQ(read.maxSessionsPerAddress, 3u);
    EXPECT_EQ(read.loginTimeoutSeconds, 10u);
    EXPECT_EQ(read.sendTimeoutSeconds, 2u);
}

}  // namespace
