// Serial devices: settings seen from the outside end, data both ways, and
// the requests that flush, count and cancel.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <filesystem>
#include <future>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include "KernelTestSupport.h"
#include "TempDataRoot.h"
#include "vxworks/ioLib.h"
#include "vxworks/taskLib.h"
#include "vxworks/console.h"
#include "vxworks/ttyDev.h"

using namespace std::chrono_literals;

namespace {

// Generous: the suite runs under sanitizers on a loaded machine.
constexpr auto kPatience = 20s;

class Tty : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ttyDevsCreate(), OK);
        fd = ioOpen("/tyCo/0", O_RDWR, 0644);
        ASSERT_GE(fd, 0);
        peer = open(ttyPeerPath(0).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        ASSERT_GE(peer, 0) << ttyPeerPath(0);
        // The devices outlive a test: start each one from the same settings.
        ASSERT_EQ(ioIoctl(fd, VX_FIOOPTIONS, OPT_RAW), OK);
        ASSERT_EQ(ioIoctl(fd, SIO_HW_OPTS_SET, SIO_CS8 | SIO_PARITY_NONE | SIO_STOP_1), OK);
        ASSERT_EQ(ioIoctl(fd, VX_FIOFLUSH, 0), OK);
    }

    void TearDown() override
    {
        if (fd >= 0) {
            ioIoctl(fd, VX_FIOFLUSH, 0);
            ioClose(fd);
        }
        if (peer >= 0) {
            close(peer);
        }
    }

    termios peerSettings()
    {
        termios t{};
        EXPECT_EQ(tcgetattr(peer, &t), 0);
        return t;
    }

    // Reads exactly n bytes from the outside end.
    std::string readPeer(size_t n)
    {
        std::string text;
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (text.size() < n && std::chrono::steady_clock::now() < deadline) {
            pollfd p{peer, POLLIN, 0};
            if (poll(&p, 1, 100) == 1) {
                char buffer[256];
                ssize_t got = read(peer, buffer, std::min(sizeof buffer, n - text.size()));
                if (got > 0) {
                    text.append(buffer, static_cast<size_t>(got));
                }
            }
        }
        return text;
    }

    // Waits until the sensor's end has at least n bytes pending; gives the count.
    int waitPending(int n)
    {
        int pending = -1;
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        do {
            EXPECT_EQ(ioIoctl(fd, VX_FIONREAD, reinterpret_cast<intptr_t>(&pending)), OK);
            if (pending >= n) {
                break;
            }
            std::this_thread::sleep_for(10ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return pending;
    }

    // Cancels until the blocked call returns, since it may not have blocked yet.
    template <typename T>
    T cancelUntilDone(std::future<T>& call)
    {
        auto deadline = std::chrono::steady_clock::now() + kPatience;
        while (call.wait_for(50ms) != std::future_status::ready && std::chrono::steady_clock::now() < deadline) {
            EXPECT_EQ(ioIoctl(fd, VX_FIOCANCEL, 0), OK);
        }
        if (call.wait_for(0ms) != std::future_status::ready) {
            ADD_FAILURE() << "the cancel did not unblock the call";
            // Let the call finish on its own, so that the test fails instead of hanging.
            while (call.wait_for(50ms) != std::future_status::ready) {
                [[maybe_unused]] ssize_t n = write(peer, "!", 1);
                ioIoctl(fd, VX_FIOFLUSH, 0);
            }
        }
        return call.get();
    }

    // A cancel with no call in progress, then a read that waits for data and gets it.
    void expectCancelThenReadAsUsual()
    {
        ASSERT_EQ(ioIoctl(fd, VX_FIOCANCEL, 0), OK);
        auto next = std::async(std::launch::async, [this] {
            char buffer[8];
            return ioRead(fd, buffer, sizeof buffer);
        });
        ASSERT_EQ(write(peer, "ab", 2), 2);
        ASSERT_EQ(next.wait_for(kPatience), std::future_status::ready);
        EXPECT_GT(next.get(), 0);
    }

    TempDataRoot root;
    int fd = -1;
    int peer = -1;
};

TEST_F(Tty, OutsideEndIsLinkedUnderTheDataRoot)
{
    for (int channel : {0, 1}) {
        std::filesystem::path link = ttyPeerPath(channel);
        EXPECT_EQ(link, std::filesystem::path(root.path()) / ("tyCo" + std::to_string(channel)));
        EXPECT_TRUE(std::filesystem::is_symlink(link));
        EXPECT_EQ(std::filesystem::read_symlink(link).string().rfind("/dev/pts/", 0), 0u);
    }
    EXPECT_EQ(ttyPeerPath(2), "");
}

TEST_F(Tty, BaudRatesAreSeenByTheOutsideEnd)
{
    struct Case {
        int bps;
        speed_t speed;
    } cases[] = {{110, B110},     {300, B300},     {1200, B1200},   {2400, B2400},   {4800, B4800},
                 {9600, B9600},   {19200, B19200}, {38400, B38400}, {57600, B57600}, {115200, B115200}};
    for (const Case& c : cases) {
        ASSERT_EQ(ioIoctl(fd, VX_FIOBAUDRATE, c.bps), OK) << c.bps;
        termios t = peerSettings();
        EXPECT_EQ(cfgetospeed(&t), c.speed) << c.bps;
        EXPECT_EQ(cfgetispeed(&t), c.speed) << c.bps;
    }
    for (int bad : {0, -9600, 12345}) {
        EXPECT_EQ(ioIoctl(fd, VX_FIOBAUDRATE, bad), ERROR) << bad;
    }
    termios last = peerSettings();
    EXPECT_EQ(cfgetospeed(&last), B115200);
}

// Whether this kernel's pseudo-terminals hold parity and 7 data bits (recent ones refuse both).
bool ptyHoldsFraming()
{
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        return false;
    }
    termios t{};
    tcgetattr(master, &t);
    t.c_cflag = (t.c_cflag & ~CSIZE) | CS7 | PARENB;
    tcsetattr(master, TCSANOW, &t);
    tcgetattr(master, &t);
    close(master);
    return (t.c_cflag & (CSIZE | PARENB)) == (CS7 | PARENB);
}

TEST_F(Tty, LineSettingsAreKeptOneAtATime)
{
    const bool framing = ptyHoldsFraming();
    struct Case {
        int value;
        int settings;      // all three settings afterwards
        tcflag_t mask;     // what the outside end shows of it
        tcflag_t expected;
        bool isFraming;    // data bits or parity
    } cases[] = {
        {SIO_CS8, SIO_CS8 | SIO_PARITY_NONE | SIO_STOP_1, CSIZE, CS8, true},
        {SIO_STOP_2, SIO_CS8 | SIO_PARITY_NONE | SIO_STOP_2, CSTOPB, CSTOPB, false},
        {SIO_CS7, SIO_CS7 | SIO_PARITY_NONE | SIO_STOP_2, CSIZE, CS7, true},
        {SIO_PARITY_EVEN, SIO_CS7 | SIO_PARITY_EVEN | SIO_STOP_2, PARENB | PARODD | CMSPAR, PARENB, true},
        {SIO_STOP_1, SIO_CS7 | SIO_PARITY_EVEN | SIO_STOP_1, CSTOPB, 0, false},
        {SIO_PARITY_ODD, SIO_CS7 | SIO_PARITY_ODD | SIO_STOP_1, PARENB | PARODD | CMSPAR, PARENB | PARODD, true},
        {SIO_CS5, SIO_CS5 | SIO_PARITY_ODD | SIO_STOP_1, CSIZE, CS5, true},
        {SIO_STOP_1_5, SIO_CS5 | SIO_PARITY_ODD | SIO_STOP_1_5, CSTOPB, CSTOPB, false},
        {SIO_PARITY_MARK, SIO_CS5 | SIO_PARITY_MARK | SIO_STOP_1_5, PARENB | PARODD | CMSPAR, PARENB | PARODD | CMSPAR, true},
        {SIO_CS6, SIO_CS6 | SIO_PARITY_MARK | SIO_STOP_1_5, CSIZE, CS6, true},
        {SIO_PARITY_SPACE, SIO_CS6 | SIO_PARITY_SPACE | SIO_STOP_1_5, PARENB | PARODD | CMSPAR, PARENB | CMSPAR, true},
        {SIO_PARITY_NONE, SIO_CS6 | SIO_PARITY_NONE | SIO_STOP_1_5, PARENB, 0, true},
        {SIO_CS8 | SIO_PARITY_NONE | SIO_STOP_1, SIO_CS8 | SIO_PARITY_NONE | SIO_STOP_1, CSIZE | PARENB | CSTOPB, CS8, true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(ioIoctl(fd, SIO_HW_OPTS_SET, c.value), OK) << c.value;
        int settings = 0;
        ASSERT_EQ(ioIoctl(fd, SIO_HW_OPTS_GET, reinterpret_cast<intptr_t>(&settings)), OK);
        EXPECT_EQ(settings, c.settings) << c.value;
        if (framing || !c.isFraming) {
            EXPECT_EQ(peerSettings().c_cflag & c.mask, c.expected) << c.value;
        }
    }
    if (!framing) {
        std::cout << "note: this kernel's pseudo-terminals hold neither parity nor data bits other than 8\n";
    }
}

TEST_F(Tty, LineSettingsThatAreNotOneChoicePerSettingAreRefused)
{
    ASSERT_EQ(ioIoctl(fd, SIO_HW_OPTS_SET, SIO_CS8 | SIO_PARITY_NONE | SIO_STOP_2), OK);
    termios before = peerSettings();
    for (int bad : {0, -1, SIO_CS7 | SIO_CS8, SIO_PARITY_EVEN | SIO_PARITY_ODD, SIO_STOP_1 | SIO_STOP_2, 0x4000}) {
        EXPECT_EQ(ioIoctl(fd, SIO_HW_OPTS_SET, bad), ERROR) << bad;
    }
    EXPECT_EQ(peerSettings().c_cflag, before.c_cflag);
    int settings = 0;
    ASSERT_EQ(ioIoctl(fd, SIO_HW_OPTS_GET, reinterpret_cast<intptr_t>(&settings)), OK);
    EXPECT_EQ(settings, SIO_CS8 | SIO_PARITY_NONE | SIO_STOP_2);
    EXPECT_EQ(ioIoctl(fd, SIO_HW_OPTS_GET, 0), ERROR);
}

TEST_F(Tty, OptionsSwitchSoftwareFlowControl)
{
    ASSERT_EQ(ioIoctl(fd, VX_FIOOPTIONS, OPT_TANDEM), OK);
    EXPECT_EQ(ioIoctl(fd, VX_FIOGETOPTIONS, 0), OPT_TANDEM);
    EXPECT_EQ(peerSettings().c_iflag & (IXON | IXOFF), static_cast<tcflag_t>(IXON | IXOFF));

    ASSERT_EQ(ioIoctl(fd, VX_FIOOPTIONS, OPT_RAW), OK);
    EXPECT_EQ(ioIoctl(fd, VX_FIOGETOPTIONS, 0), OPT_RAW);
    termios t = peerSettings();
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | ICRNL), 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u);

    // Options this device does not have (line mode, echo) are refused rather than ignored.
    EXPECT_EQ(ioIoctl(fd, VX_FIOOPTIONS, 0x40), ERROR);
    EXPECT_EQ(ioIoctl(fd, VX_FIOOPTIONS, 0x01 | OPT_TANDEM), ERROR);
    EXPECT_EQ(ioIoctl(fd, VX_FIOGETOPTIONS, 0), OPT_RAW);
}

TEST_F(Tty, DataPassesBothWaysUnchanged)
{
    // Bytes a cooked line discipline would change: CR, LF, ^C, ^D, DEL and 8-bit values.
    const std::string binary("\r\nA\x03\x04\x7f\xff\x00z", 9);
    ASSERT_EQ(ioWrite(fd, binary.data(), binary.size()), static_cast<int>(binary.size()));
    EXPECT_EQ(readPeer(binary.size()), binary);

    ASSERT_EQ(write(peer, binary.data(), binary.size()), static_cast<ssize_t>(binary.size()));
    std::string got;
    while (got.size() < binary.size()) {
        char buffer[16];
        int n = ioRead(fd, buffer, sizeof buffer);
        ASSERT_GT(n, 0);
        got.append(buffer, static_cast<size_t>(n));
    }
    EXPECT_EQ(got, binary);
}

TEST_F(Tty, TheTwoDevicesAreSeparate)
{
    int other = ioOpen("/tyCo/1", O_RDWR, 0644);
    ASSERT_GE(other, 0);
    int otherPeer = open(ttyPeerPath(1).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(otherPeer, 0);
    ASSERT_EQ(ioWrite(other, "one", 3), 3);
    ASSERT_EQ(ioWrite(fd, "zero", 4), 4);
    EXPECT_EQ(readPeer(4), "zero");
    char buffer[8] = {};
    pollfd p{otherPeer, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1);
    EXPECT_EQ(read(otherPeer, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "one");
    close(otherPeer);
    ioClose(other);
    EXPECT_LT(ioOpen("/tyCo/2", O_RDWR, 0644), 0);
}

TEST_F(Tty, PendingInputIsCountedAndFlushed)
{
    int pending = -1;
    ASSERT_EQ(ioIoctl(fd, VX_FIONREAD, reinterpret_cast<intptr_t>(&pending)), OK);
    EXPECT_EQ(pending, 0);
    ASSERT_EQ(write(peer, "12345", 5), 5);
    EXPECT_EQ(waitPending(5), 5);

    ASSERT_EQ(ioWrite(fd, "unread", 6), 6);
    pollfd p{peer, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 20000), 1);

    // Both directions: what the outside end sent, and what it has not read yet.
    ASSERT_EQ(ioIoctl(fd, VX_FIOFLUSH, 0), OK);
    ASSERT_EQ(ioIoctl(fd, VX_FIONREAD, reinterpret_cast<intptr_t>(&pending)), OK);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(poll(&p, 1, 0), 0);
    EXPECT_EQ(ioIoctl(fd, VX_FIONREAD, 0), ERROR);
}

// A device simulated at the outside end answers each byte with the next one,
// in the service only: no thread of its own.
TEST_F(Tty, ASimulatedDeviceHasAnsweredWhenTheSensorLooks)
{
    ASSERT_EQ(fcntl(peer, F_SETFL, fcntl(peer, F_GETFL) | O_NONBLOCK), 0);
    int served = 0;
    ttySetPeerService(0, [this, &served] {
        ++served;
        char taken[16];
        for (ssize_t n = read(peer, taken, sizeof taken); n > 0; n = read(peer, taken, sizeof taken)) {
            for (ssize_t i = 0; i < n; ++i) {
                ++taken[i];
            }
            ASSERT_EQ(write(peer, taken, static_cast<size_t>(n)), n);
        }
    });
    struct Unset {
        ~Unset() { ttySetPeerService(0, {}); }
    } unset;

    // No wait between sending and looking: the answer is counted at once.
    for (const char* query : {"ab", "xyz"}) {
        SCOPED_TRACE(query);
        const int length = static_cast<int>(std::string(query).size());
        ASSERT_EQ(ioWrite(fd, query, static_cast<size_t>(length)), length);
        int pending = -1;
        ASSERT_EQ(ioIoctl(fd, VX_FIONREAD, reinterpret_cast<intptr_t>(&pending)), OK);
        ASSERT_EQ(pending, length);
        char answer[8] = {};
        ASSERT_EQ(ioRead(fd, answer, sizeof answer), length);
        std::string expected(query);
        for (char& c : expected) {
            ++c;
        }
        EXPECT_EQ(std::string(answer, static_cast<size_t>(length)), expected);
    }
    EXPECT_GT(served, 0);

    // Without a service the outside end is left alone.
    ttySetPeerService(0, {});
    ASSERT_EQ(ioWrite(fd, "q", 1), 1);
    int pending = -1;
    ASSERT_EQ(ioIoctl(fd, VX_FIONREAD, reinterpret_cast<intptr_t>(&pending)), OK);
    EXPECT_EQ(pending, 0);
}

TEST_F(Tty, CancelUnblocksAReadAndDoesNotStick)
{
    auto reader = std::async(std::launch::async, [this] {
        char buffer[8];
        int n = ioRead(fd, buffer, sizeof buffer);
        return std::make_pair(n, errno);
    });
    auto [n, error] = cancelUntilDone(reader);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(error, ECANCELED);

    // A cancel affects only the calls in progress: the next read waits for data as usual.
    expectCancelThenReadAsUsual();
}

TEST_F(Tty, CancelUnblocksAWriteThatNobodyReads)
{
    std::vector<char> lots(4 << 20, 'w');
    auto writer = std::async(std::launch::async, [this, &lots] { return ioWrite(fd, lots.data(), lots.size()); });
    int written = cancelUntilDone(writer);
    EXPECT_LT(written, static_cast<int>(lots.size()));
}

TEST_F(Tty, CancelWakesEveryBlockedCallOfTheDevice)
{
    int second = ioOpen("/tyCo/0", O_RDWR, 0644);
    ASSERT_GE(second, 0);
    auto startRead = [](int from) {
        return std::async(std::launch::async, [from] {
            char buffer[8];
            return ioRead(from, buffer, sizeof buffer);
        });
    };
    auto first = startRead(fd);
    auto other = startRead(second);
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    while ((first.wait_for(50ms) != std::future_status::ready || other.wait_for(0ms) != std::future_status::ready) &&
           std::chrono::steady_clock::now() < deadline) {
        ASSERT_EQ(ioIoctl(second, VX_FIOCANCEL, 0), OK);
    }
    EXPECT_EQ(first.get(), -1);
    EXPECT_EQ(other.get(), -1);
    EXPECT_EQ(ioClose(second), 0);
}

// A task deleted while it waits for input goes at once, and its wait is off
// the device before taskDelete returns: a cancel and the next reader find the
// device as if the task had never read.
TEST_F(Tty, DeletingATaskBlockedInAReadLeavesTheDeviceToTheOthers)
{
    std::atomic<pid_t> thread{0};
    std::atomic<bool> returned{false};
    ktest::Tasks tasks;
    int tid = tasks.spawn([&] {
        thread = ktest::threadId();
        char buffer[8];
        ioRead(fd, buffer, sizeof buffer);
        returned = true;
    });
    ASSERT_NE(tid, ERROR);
    ASSERT_TRUE(ktest::eventually([&] { return thread != 0 && ktest::asleep(thread); }));

    EXPECT_EQ(taskDelete(tid), OK);
    EXPECT_TRUE(ktest::gone(tid));
    EXPECT_FALSE(returned);

    expectCancelThenReadAsUsual();
}

// A task protected from deletion goes on reading when it is deleted: the read
// ends with the data, and the deletion acts at the task's next wait after it
// has left its protection.
TEST_F(Tty, ProtectedTaskReadsOnWhenDeleted)
{
    ktest::Sem never(semBCreate(SEM_Q_FIFO, SEM_EMPTY));
    std::atomic<pid_t> thread{0};
    std::atomic<int> got{0};
    std::atomic<bool> returned{false};
    ktest::Tasks tasks;
    int tid = tasks.spawn([&] {
        char buffer[8];
        taskSafe();
        thread = ktest::threadId();
        got = ioRead(fd, buffer, sizeof buffer);
        taskUnsafe();
        semTake(never, WAIT_FOREVER);
        returned = true;
    });
    ASSERT_NE(tid, ERROR);
    ASSERT_TRUE(ktest::eventually([&] { return thread != 0 && ktest::asleep(thread); }));
    std::atomic<bool> deleted{false};
    std::thread deleter([&] {
        taskDelete(tid);
        deleted = true;
    });
    ASSERT_TRUE(ktest::eventually([&] { return vxk::taskIsDeletionPendingForTest(tid); }));
    ktest::settle();
    EXPECT_FALSE(deleted);
    EXPECT_EQ(got.load(), 0);

    ASSERT_EQ(write(peer, "xyz", 3), 3);
    deleter.join();
    EXPECT_GT(got.load(), 0);  // data, not a cancelled read
    EXPECT_FALSE(returned);
    EXPECT_TRUE(ktest::gone(tid));
}

}  // namespace

namespace {

// The console copy is process-wide: it is switched off again whatever the test does.
struct ConsoleCopyOn {
    ConsoleCopyOn() { ttyConsoleCopyEnable(true); }
    ~ConsoleCopyOn() { ttyConsoleCopyEnable(false); }
};

TEST_F(Tty, ConsoleOutputIsCopiedToTheFirstDeviceWithCrLf)
{
    conPrintf("not copied\n");
    {
        ConsoleCopyOn copy;
        conPrintf("boot line one\nline two\r\n");
    }
    conPrintf("not copied either\n");
    EXPECT_EQ(readPeer(25), "boot line one\r\nline two\r\n");
    pollfd p{peer, POLLIN, 0};
    EXPECT_EQ(poll(&p, 1, 100), 0) << "only what was printed while the copy was on";
}

TEST_F(Tty, AConsoleNobodyReadsDropsWhatItCannotHold)
{
    ConsoleCopyOn copy;
    const std::string block(4096, 'x');
    auto began = std::chrono::steady_clock::now();
    for (int i = 0; i < 64; ++i) {
        conPuts(block.c_str());
    }
    EXPECT_LT(std::chrono::steady_clock::now() - began, kPatience) << "the console waited for its reader";
}

}  // namespace
