// PPP by pppd on a serial device: the unavailable case, the arguments pppd
// gets, and the bridge between its line and the device, with a stand-in
// pppd that records its arguments and echoes its line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <string>

#include "FakePppd.h"
#include "TempDataRoot.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/pppLib.h"
#include "vxworks/ttyDev.h"

namespace {

class PppLibTest : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ttyDevsCreate(), OK);
        int fd = ioOpen("/tyCo/0", O_RDWR, 0);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(ioIoctl(fd, VX_FIOOPTIONS, OPT_RAW), OK);
        ASSERT_EQ(ioIoctl(fd, VX_FIOFLUSH, 0), OK);
        ioClose(fd);
    }

    TempDataRoot root;
    ConsoleCapture console;
    FakePppd pppd{root.path()};
};

TEST_F(PppLibTest, WithoutPppdTheLinkIsReportedUnavailable)
{
    pppSetDaemon(root.path() + "/no-such-pppd");
    EXPECT_EQ(pppInit(0, "/tyCo/0", "10.9.0.1", "10.9.0.2", 115200, nullptr, nullptr), ERROR);
    EXPECT_NE(console.text().find("PPP is unavailable"), std::string::npos) << console.text();
    EXPECT_EQ(pppDelete(0), OK);
}

TEST_F(PppLibTest, BadRequestsAreRefused)
{
    int options = 0;
    struct {
        int unit;
        const char* device;
        const void* options;
    } const cases[] = {{1, "/tyCo/0", nullptr}, {0, "/tyCo/2", nullptr}, {0, nullptr, nullptr}, {0, "/tyCo/0", &options}};
    for (const auto& c : cases) {
        EXPECT_EQ(pppInit(c.unit, c.device, "10.9.0.1", "10.9.0.2", 9600, c.options, nullptr), ERROR)
            << c.unit << " " << (c.device != nullptr ? c.device : "null");
    }
    EXPECT_EQ(pppDelete(1), ERROR);
}

TEST_F(PppLibTest, PppdRunsOnTheDeviceWithTheAddressesSpeedAndOptionsFile)
{
    std::ofstream(root.path() + "/Tffs0/ppp_opt.ini") << "debug\n";
    ASSERT_EQ(pppInit(0, "/tyCo/0", "10.9.0.1", "10.9.0.2", 57600, nullptr, "/Tffs0/ppp_opt.ini"), OK);
    EXPECT_EQ(pppInit(0, "/tyCo/0", "10.9.0.1", "10.9.0.2", 57600, nullptr, nullptr), ERROR) << "already running";
    // The file goes to pppd open, beneath its volume: pppd does not look its name up again.
    EXPECT_EQ(pppd.arguments(true), "notty\nnodetach\nnoauth\nlocal\n57600\n10.9.0.1:10.9.0.2\nfile\n/dev/fd/3\ndebug\n");

    // What the PC sends on the serial line reaches pppd, and what pppd sends
    // (the stand-in echoes) reaches the PC.
    int pc = open(ttyPeerPath(0).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(pc, 0);
    termios raw{};
    ASSERT_EQ(tcgetattr(pc, &raw), 0);
    cfmakeraw(&raw);
    ASSERT_EQ(tcsetattr(pc, TCSANOW, &raw), 0);
    const std::string frame = "\x7e\xff\x03\xc0\x21 lcp \x7e";
    ASSERT_EQ(write(pc, frame.data(), frame.size()), static_cast<ssize_t>(frame.size()));
    std::string echoed;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (echoed.size() < frame.size() && std::chrono::steady_clock::now() < deadline) {
        pollfd ready{pc, POLLIN, 0};
        char buffer[64];
        if (poll(&ready, 1, 100) == 1) {
            const ssize_t got = read(pc, buffer, sizeof buffer);
            echoed.append(buffer, static_cast<size_t>(got > 0 ? got : 0));
        }
    }
    EXPECT_EQ(echoed, frame);
    close(pc);

    EXPECT_EQ(pppDelete(0), OK);
    EXPECT_EQ(pppInit(0, "/tyCo/0", "10.9.0.1", "10.9.0.2", 57600, nullptr, nullptr), OK) << "restarts after delete";
}

}  // namespace
