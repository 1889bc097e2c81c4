/*
 * Runs the Ethernet self-tests and register access against a software model of the board's
 * controller and PHY. The model is a single shared object: a test resets it, sets the PHY's
 * answers, status and loop-back plug, runs the function and compares the returned mask and printed
 * text. Some tests also write controller registers directly over the bus first. The print_msg flag
 * is shared in the same way, so the fixture clears it after each test.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "board/EthernetModel.h"
#include "board/sysBus.h"
#include "service/EthernetTests.h"
#include "vxworks/console.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace {

// The bench as each case sets it up; the model is back at power-on after.
struct EnetBench {
    // Model 9 is reported as the 83848. With the other defaults it makes a bench on which the
    // standard sequence passes.
    uint32_t model = 9;
    bool answers = true;
    bool plug = false;
    // A link with no fault latched; the cases change it to 0x0003 for 10 Mb/s half duplex and to
    // 0x0000 for no link.
    uint16_t status = 0x0005;
};

class EthernetTestsTest : public testing::Test {
protected:
    void SetUp() override { board::EthernetModel::instance().reset(); }
    void TearDown() override
    {
        board::EthernetModel::instance().reset();
        // Tests here turn tracing on, one directly and one through printEnet, and the flag would
        // otherwise carry over into the next test.
        print_msg = 0;
    }

    // Resets before applying the bench, so nothing set by an earlier row survives into this one.
    static void fit(const EnetBench& bench)
    {
        board::EthernetModel& model = board::EthernetModel::instance();
        model.reset();
        model.setPhyModel(bench.model);
        model.setPhyAnswers(bench.answers);
        model.setLoopbackPlug(bench.plug);
        model.setPhyStatus(bench.status);
    }

    // The sequence's pauses for the PHY are fixed tick counts; the model
    // answers at once.
    ktest::FastClock clock_;
};

// Bit n of the mask stands for test n. A PHY that does not answer gives 0x7C, bits 2 to 6, plus
// bit 7. Without the plug the full run gives 0x300, bits 8 and 9, while the shorter run on the
// same bench gives 0. A lost link is printed but does not count as a failure.
TEST_F(EthernetTestsTest, SequenceMaskAndReportFollowTheBench)
{
    struct Case {
        const char* name;
        EnetBench bench;
        bool all;
        int mask;
        const char* printed;
    };
    const Case cases[] = {
        {"DP83848", {}, false, 0, "    The PHY chip is National 83848.\n"},
        {"DP83847", {3, true, false, 0x0005}, false, 0, "    The PHY chip is National 83847.\n"},
        {"unknown PHY fails its BIST", {5, true, false, 0x0005}, false, 1 << 6, "    The PHY chip is unknown !!!\n"},
        {"PHY silent", {9, false, false, 0x0005}, false, 0x7C | 1 << 7,
         "    The PHY chip is unknown !!!\n    The Ethernet link status is unknown !!!\n"},
        {"receive error latched", {9, true, false, 0x2005}, false, 1 << 4, " 4. PHY receiver error test .............. failed !!!\n"},
        {"no link", {9, true, false, 0x0000}, false, 0,
         "    The Ethernet link status is invalid !!!\n    The Ethernet speed status is unknown !!!\n"},
        {"10 Mb/s half duplex", {9, true, false, 0x0003}, false, 0,
         "    The Ethernet speed status is 10 Mb/s.\n    The Ethernet duplex status is half.\n"},
        {"all without the plug", {}, true, 0x300, " 9. EMAC + PHY external loop-back test ... failed !!!\n"},
        {"all with the plug", {9, true, true, 0x0005}, true, 0,
         " 9. EMAC + PHY external loop-back test ... passed.\n\nAll ethernet tests"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fit(c.bench);
        ConsoleCapture capture;
        EXPECT_EQ(lmsx::testEnet(c.all), c.mask);
        const std::string printed = capture.text();
        EXPECT_NE(printed.find(c.printed), std::string::npos) << printed;
        // The closing success line must appear exactly when the mask is 0.
        EXPECT_EQ(printed.find("All ethernet tests") != std::string::npos, c.mask == 0);
    }
}

// The sequence leaves MR1 as it found it and the PHY with auto-negotiation
// on and loop-back off.
TEST_F(EthernetTestsTest, SequenceRestoresTheControllerAndPhy)
{
    sysPlbOutLong(0xEF600804, 0x12340000);
    ConsoleCapture quiet;
    EXPECT_EQ(testEnet(), 0);
    EXPECT_EQ(sysPlbInLong(0xEF600804), 0x9978A000u);
    unsigned short bmcr = 0;
    // The read returns 1 on success; asserting it keeps the next check from judging a value that
    // never came from the PHY.
    ASSERT_EQ(ppc405EmacPhyRead(0, &bmcr), 1);
    // 0x1000 is the auto-negotiation enable bit alone; the loop-back bit, 0x4000, must be clear.
    EXPECT_EQ(bmcr, 0x1000);
}

// A frame returns only through a loop-back: the controller's, the PHY's or
// the plug's.
TEST_F(EthernetTestsTest, EmacFrameComesBackOnlyThroughALoopBack)
{
    struct Case {
        const char* name;
        uint32_t mr1;
        unsigned short bmcr;
        bool plug;
        bool back;
    };
    // 0x3100 has the PHY's loop-back bit clear and 0x6100 has it set. The controller needs both of
    // its top two bits: 0xC0000000 returns the frame, 0x40000000 does not.
    const Case cases[] = {
        {"none", 0, 0x3100, false, false},
        {"controller", 0xC0000000, 0x3100, false, true},
        {"half the controller's bits", 0x40000000, 0x3100, false, false},
        {"PHY", 0, 0x6100, false, true},
        {"plug", 0, 0x3100, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the loop-back of the previous row, which could otherwise return the frame in this
        // one.
        board::EthernetModel::instance().reset();
        board::EthernetModel::instance().setLoopbackPlug(c.plug);
        sysPlbOutLong(0xEF600804, c.mr1);
        ASSERT_EQ(ppc405EmacPhyWrite(0, c.bmcr), 1);
        // Zero means that the frame came back unchanged; a positive result means that it did not.
        const int differing = testEmac();
        if (c.back) {
            EXPECT_EQ(differing, 0);
        } else {
            EXPECT_GT(differing, 0);
        }
    }
}

TEST_F(EthernetTestsTest, PhyAccessReportsFailureAndTracesWhenAsked)
{
    print_msg = 1;
    {
        ConsoleCapture capture;
        // Preset to a value that neither outcome gives, so both the good read (0x2000) and the
        // failed one (0) must write it.
        unsigned short value = 0xFFFF;
        EXPECT_EQ(ppc405EmacPhyRead(2, &value), 1);
        EXPECT_EQ(value, 0x2000);
        EXPECT_NE(capture.text().find("\tR6. value  = 0x2000\n"), std::string::npos);
    }
    // From here on the PHY is silent. Read and write then return 0, and their messages name the
    // step at which the wait ended.
    board::EthernetModel::instance().setPhyAnswers(false);
    ConsoleCapture capture;
    unsigned short value = 0xFFFF;
    EXPECT_EQ(ppc405EmacPhyRead(0, &value), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(ppc405EmacPhyWrite(0, 0x1000), 0);
    EXPECT_NE(capture.text().find("\tPHY wait error (Read 2) !!!\n"), std::string::npos);
    EXPECT_NE(capture.text().find("\tPHY wait error (Write 1) !!!\n"), std::string::npos);
}

// The dump opens with the controller's registers, every name padded to
// one column, then a blank line and the MAL block.
TEST_F(EthernetTestsTest, RegisterDumpLinesUpTheControllerRegisters)
{
    // Offsets 0x00 to 0x58 and 0x60 to 0x6C; 0x5C is the MII command port.
    for (uint32_t offset = 0; offset <= 0x6C; offset += 4) {
        if (offset != 0x5C) {
            // The value carries its own offset, so a name printed beside the wrong register shows:
            // EMAC0_TRTR_ADDR at 0x60 must read 0x01000060.
            sysPlbOutLong(0xEF600800 + offset, 0x01000000 + offset);
        }
    }
    const std::string golden =
        "EMAC0_MR0_ADDR   = 0x01000000\n"
        "EMAC0_MR1_ADDR   = 0x01000004\n"
        "EMAC0_TMR0_ADDR  = 0x01000008\n"
        "EMAC0_TMR1_ADDR  = 0x0100000C\n"
        "EMAC0_RMR_ADDR   = 0x01000010\n"
        "EMAC0_ISR_ADDR   = 0x01000014\n"
        "EMAC0_ISER_ADDR  = 0x01000018\n"
        "EMAC0_IAHR_ADDR  = 0x0100001C\n"
        "EMAC0_IALR_ADDR  = 0x01000020\n"
        "EMAC0_VTPID_ADDR = 0x01000024\n"
        "EMAC0_VTCI_ADDR  = 0x01000028\n"
        "EMAC0_PTR_ADDR   = 0x0100002C\n"
        "EMAC0_IAHT1_ADDR = 0x01000030\n"
        "EMAC0_IAHT2_ADDR = 0x01000034\n"
        "EMAC0_IAHT3_ADDR = 0x01000038\n"
        "EMAC0_IAHT4_ADDR = 0x0100003C\n"
        "EMAC0_GAHT1_ADDR = 0x01000040\n"
        "EMAC0_GAHT2_ADDR = 0x01000044\n"
        "EMAC0_GAHT3_ADDR = 0x01000048\n"
        "EMAC0_GAHT4_ADDR = 0x0100004C\n"
        "EMAC0_LSAH_ADDR  = 0x01000050\n"
        "EMAC0_LSAL_ADDR  = 0x01000054\n"
        "EMAC0_IPGVR_ADDR = 0x01000058\n"
        "EMAC0_TRTR_ADDR  = 0x01000060\n"
        "EMAC0_RWMR_ADDR  = 0x01000064\n"
        "EMAC0_OCTX_ADDR  = 0x01000068\n"
        "EMAC0_OCRX_ADDR  = 0x0100006C\n"
        "\n"
        "MAL_CFG      = 0x";
    ConsoleCapture capture;
    EXPECT_EQ(printEnet(), 0);
    // Compares the opening part alone; the expected text stops at the MAL_CFG prefix because that
    // value is not set here.
    EXPECT_EQ(capture.text().substr(0, golden.size()), golden);
    // printEnet leaves tracing switched on.
    EXPECT_EQ(print_msg, 1);
}

// The number is passed by reference and moves on to the next test. A number outside the known
// tests, such as 100, is printed as 0 and comes back as 1.
TEST_F(EthernetTestsTest, ResultLineNumbersAndNames)
{
    struct Case {
        int number;
        int mask;
        const char* line;
        int next;
    };
    const Case cases[] = {
        {1, 0, " 1. EMAC internal loop-back test ......... passed.\n", 2},
        {6, 1 << 6, " 6. PHY internal BIST .................... failed !!!\n", 7},
        {100, 0, " 0. unknown test ......................... passed.\n", 1},
    };
    for (const Case& c : cases) {
        // A fresh copy, since the call changes it and the table is const.
        int number = c.number;
        ConsoleCapture capture;
        printTestResult(number, c.mask);
        EXPECT_EQ(capture.text(), c.line);
        EXPECT_EQ(number, c.next);
    }
}

}  // namespace
