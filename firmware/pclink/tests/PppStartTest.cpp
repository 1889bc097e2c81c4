// PPP start: the boot line decides whether pppd is started on the first
// serial port, at which speed; a stand-in pppd records its arguments.
#include <gtest/gtest.h>
#include <cstring>
#include <string>

#include "board/sysLib.h"
#include "pclink/PppStart.h"
#include "vxworks/console.h"
#include "vxworks/tests/FakePppd.h"
#include "vxworks/tests/TempDataRoot.h"
#include "vxworks/ttyDev.h"

namespace lmsx::test::ppp_start_test {

// Starts PPP for a table of boot lines and serial speeds, and compares the arguments that the fake
// pppd recorded. SetUp() saves the global boot line and TearDown() puts it back, as each case
// writes over it. A case without a baud expects no start at all, and then the recorded arguments
// must be empty.
struct PppStartCase {
    const char* bootLine;
    int speed;
    const char* baud;  // nullptr: no link started
};

class PppStartTest : public testing::TestWithParam<PppStartCase> {
protected:
    void SetUp() override
    {
        ASSERT_EQ(ttyDevsCreate(), OK);
        std::strcpy(savedLine, sysBootLine);
    }

    void TearDown() override { std::strcpy(sysBootLine, savedLine); }

    TempDataRoot root;
    ConsoleCapture console;
    // Built from the path of root, so root has to be declared before it.
    FakePppd pppd{root.path()};
    char savedLine[BOOT_LINE_SIZE + 1] = {};
};

TEST_P(PppStartTest, TheBootLineDecides)
{
    const PppStartCase& c = GetParam();
    std::strcpy(sysBootLine, c.bootLine);
    ppp_start(c.speed);
    // The flag tells the fake whether a start is expected.
    const std::string arguments = pppd.arguments(c.baud != nullptr);
    if (c.baud == nullptr) {
        EXPECT_EQ(arguments, "") << c.bootLine;
        return;
    }
    EXPECT_EQ(arguments, std::string("notty\nnodetach\nnoauth\nlocal\n") + c.baud + "\n" + kPppLocalAddress + ":" +
                             kPppPeerAddress + "\n")
        << c.bootLine;
}

// Speed 0 gives 115200 and 1 gives 57600, while 19200 passes through as it is. Console 1, no
// console option, or the field zz=1 ahead of the option starts no link.
INSTANTIATE_TEST_SUITE_P(
    BootLines, PppStartTest,
    testing::Values(PppStartCase{"emac(0,0)h:f e=10.1.2.3 o=console=0", 115200, "115200"},
                    PppStartCase{"emac(0,0)h:f o=console=2", 0, "115200"},
                    PppStartCase{"emac(0,0)h:f o=console=2", 1, "57600"},
                    PppStartCase{"emac(0,0)h:f o=console=2", 19200, "19200"},
                    PppStartCase{"emac(0,0)h:f o=console=1", 115200, nullptr},
                    PppStartCase{"emac(0,0)h:f e=10.1.2.3", 115200, nullptr},
                    PppStartCase{"emac(0,0)h:f zz=1 o=console=0", 115200, nullptr}));

}  // namespace lmsx::test::ppp_start_test
