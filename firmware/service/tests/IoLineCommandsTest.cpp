/*
 * Drives the shell functions that configure, sample and read the I/O lines, and compares both
 * their return values and the exact text they print. The fixture adds set-up and reading helpers
 * to the simulated device, and the tests check results through the printed text, the facade's line
 * records and the camera file. The printed text is handed out once, so a test drains it after
 * set-up and before the call it examines. The last test repeats pin reads through the service
 * console started from a shell session.
 */
#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

#include "hal/tests/HalTestSupport.h"
#include "service/IoLineCommands.h"
#include "service/SerCtrl.h"
#include "service/tests/MfgCommandTestSupport.h"
#include "service/tests/ShellLinesSupport.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/symLib.h"

namespace lmsx::test::mfg_support {
namespace {

// One refused call with the exact text it has to print; the -1 result is common to all rows and so
// is not stored.
struct IoRefusalCase {
    std::function<int32_t()> call;
    const char* message;
};

class IoLineCommandsTest : public MfgCommandTest {
protected:
    // The index here counts from 0 while SetIoLine counts pins from 1, so SetIoLine(6, ...) is
    // read back with lineRecord(5). The array holds six records, so pin must stay within 0 to 5.
    IO_CONFIG_STRUCT lineRecord(int pin)
    {
        IO_CONFIG_STRUCT lines[6]{};
        hal->get_all_io_configuration(lines);
        return lines[pin];
    }

    // The printed text without its first line (the sample time, which varies).
    std::string afterSampleTime()
    {
        const std::string text = printed();
        EXPECT_TRUE(std::regex_search(text, std::regex("^sample time = [0-9]+ \\(ns\\)\n"))) << text;
        // If no newline was printed, find gives npos and npos + 1 wraps to 0, so the whole text is
        // returned and shows up in the caller's failed comparison.
        return text.substr(text.find('\n') + 1);
    }

    // Pin 1 as a product select input, the select lines reading `lines`.
    void selectLines(uint32_t lines)
    {
        // The assertions end only this helper, so callers wrap it in ASSERT_NO_FATAL_FAILURE to
        // stop the test as well. Whatever SetIoLine prints stays pending until the caller drains
        // it.
        ASSERT_EQ(SetIoLine(1, 0, 10), 0);
        ASSERT_TRUE(device().productSelect(lines));
    }
};

TEST_F(IoLineCommandsTest, RefusedArgumentsPrintWhyAndChangeNothing)
{
    // Pin 1 is the target of the refused pn and type values below, so its record is the one
    // compared before and after.
    const IO_CONFIG_STRUCT before = lineRecord(0);
    // The values sit just outside the accepted ranges: pins 0 and 7 around 1 to 6, and 1000001
    // samples. The other arguments in each row are kept plausible so that the message names the
    // intended one.
    const IoRefusalCase cases[] = {
        {[] { return SetIoLine(0, 0, 4); }, "ERROR - invalid pin number (0) \n"},
        {[] { return SetIoLine(7, 0, 4); }, "ERROR - invalid pin number (7) \n"},
        {[] { return SetIoLine(1, 2, 4); }, "ERROR - invalid pn value (2) \n"},
        {[] { return SetIoLine(1, 0, 3); }, "ERROR - invalid type (3) \n"},
        {[] { return SetIoLine(1, 0, 11); }, "ERROR - invalid type (11) \n"},
        {[] { return SetSystemLineConfig(2, 0); }, "ERROR - invalid type (2) \n"},
        {[] { return SetSystemLineConfig(1, 2); }, "ERROR - invalid pn (2) \n"},
        {[] { return GetSystemLineConfig(2); }, "ERROR - invalid type (2) \n"},
        {[] { return SampleInputLine(9, 1); }, "ERROR - invalid line (9) \n"},
        {[] { return SampleInputLine(0, 1000001); }, "ERROR - invalid numsamples (1000001) \n"},
        {[] { return GetProdSelLinesSampled(1000001); }, "ERROR - invalid numsamp (1000001) \n"},
    };
    for (const IoRefusalCase& c : cases) {
        EXPECT_EQ(c.call(), -1) << c.message;
        // Reading the text inside the loop also drains it, so a row cannot pass on the message of
        // the row before.
        EXPECT_EQ(printed(), c.message);
    }
    const IO_CONFIG_STRUCT after = lineRecord(0);
    EXPECT_EQ(after.physicalType, before.physicalType);
    EXPECT_EQ(after.ioType, before.ioType);
}

TEST_F(IoLineCommandsTest, ConfiguredLinesAreListedByName)
{
    ASSERT_EQ(SetIoLine(1, 0, 10), 0);
    ASSERT_EQ(SetIoLine(6, 0, 9), 0);
    EXPECT_EQ(lineRecord(0).ioType, IO_PRODUCTSELECT);
    EXPECT_EQ(lineRecord(5).ioType, IO_READY);
    // Drops anything the two SetIoLine calls printed, so that the listing starts at the first
    // character.
    printed();
    ASSERT_EQ(GetIoConfig(), 0);
    const std::string listing = printed();
    // Searching backwards from position 0 can match only at the start, so this checks that pin 1
    // heads the listing.
    EXPECT_EQ(listing.rfind("\tIOPin 1, NPN, PRODUCT_SELECT_INPUT\n", 0), 0u) << listing;
    EXPECT_NE(listing.find("\tIOPin 6, NPN, READY_OUTPUT\n"), std::string::npos) << listing;
    // Six newlines mean one line for each pin and no heading or trailer.
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 6) << listing;
}

TEST_F(IoLineCommandsTest, SystemLineSettingReachesTheHardwareAndTheCameraFile)
{
    ASSERT_EQ(SetSystemLineConfig(1, 1), 0);
    ASSERT_EQ(GetSystemLineConfig(1), 0);
    EXPECT_EQ(printed(), "the physical type = PNP\n");
    ASSERT_EQ(SetSystemLineConfig(1, 0), 0);
    ASSERT_EQ(GetSystemLineConfig(1), 0);
    EXPECT_EQ(printed(), "the physical type = NPN\n");
    // Type 1 was last set to 0 and type 0 is now set to 1. The camera file must then hold NPN for
    // the trigger port and PNP for the product port, which shows that the two settings do not
    // overwrite each other.
    ASSERT_EQ(SetSystemLineConfig(0, 1), 0);
    EXPECT_EQ(LMSXFileIO::Instance()->get_trigger_port_physical_type(), IO_NPN);
    EXPECT_EQ(LMSXFileIO::Instance()->get_product_port_physical_type(), IO_PNP);
}

TEST_F(IoLineCommandsTest, SamplingCountsHighReadingsPerLine)
{
    device().setSpareInput(true);
    ASSERT_EQ(SampleInputLine(8, 25), 0);
    EXPECT_EQ(afterSampleTime(), "Total samples = 25\nSelected input line (Hi / Low) :      25 /     0\n");

    ASSERT_NO_FATAL_FAILURE(selectLines(0x5));
    printed();
    const struct {
        uint32_t line;
        const char* counts;
    } lines[] = {{4, "   10 /     0"}, {5, "    0 /    10"}, {6, "   10 /     0"}, {7, "    0 /    10"}};
    for (const auto& c : lines) {
        ASSERT_EQ(SampleInputLine(c.line, 10), 0);
        EXPECT_EQ(afterSampleTime(), std::string("Total samples = 10\nSelected input line (Hi / Low) :   ") + c.counts +
                                         "\n")
            << c.line;
    }
    // Zero samples is a valid request: it succeeds and leaves both counts at 0.
    ASSERT_EQ(SampleInputLine(5, 0), 0);
    EXPECT_EQ(afterSampleTime(), "Total samples = 0\nSelected input line (Hi / Low) :       0 /     0\n");

    // The lines still read 0x5, so Select_0 and Select_2 are high in all four samples and the
    // other two are low.
    ASSERT_EQ(GetProdSelLinesSampled(4), 0);
    EXPECT_EQ(afterSampleTime(), "Total samples = 4\n"
                                 "Select_0 (Hi / Low) :       4 /     0\n"
                                 "Select_1 (Hi / Low) :       0 /     4\n"
                                 "Select_2 (Hi / Low) :       4 /     0\n"
                                 "Select_3 (Hi / Low) :       0 /     4\n");
}

TEST_F(IoLineCommandsTest, SelectSamplesAddToTheCountersOnlyForSelectionsOneToFifteen)
{
    // With three samples, 0xA (binary 1010) turns the counters 100, 200, 300, 400 into 100, 203,
    // 300, 403. Selection 0 and 0x10, which is 16, lie outside 1 to 15 and add nothing.
    const struct {
        uint32_t lines;
        uint32_t added[4];
    } cases[] = {{0x0, {0, 0, 0, 0}}, {0xF, {3, 3, 3, 3}}, {0xA, {0, 3, 0, 3}}, {0x10, {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        ASSERT_NO_FATAL_FAILURE(selectLines(c.lines));
        uint32_t counters[4] = {100, 200, 300, 400};  // not cleared by the sampler
        ASSERT_EQ(SampleProductSelectLines(3, &counters[0], &counters[1], &counters[2], &counters[3]), 0);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(counters[i], 100u * (i + 1) + c.added[i]) << c.lines << " line " << i;
        }
    }
    // One null pointer refuses the whole call. The same counter stands in for the other three, so
    // an addition made before the refusal would show in it.
    uint32_t counter = 0;
    EXPECT_EQ(SampleProductSelectLines(3, &counter, &counter, nullptr, &counter), -1);
    EXPECT_EQ(counter, 0u);
}

TEST_F(IoLineCommandsTest, ReadersPrintTheLineStates)
{
    ASSERT_NO_FATAL_FAILURE(selectLines(0x6));
    printed();
    ASSERT_EQ(GetProdSelLines(), 0);
    EXPECT_EQ(printed(), "current inspection number = 6\n");
    device().shortCircuit(true);
    ASSERT_EQ(GetShortCircuitState(), 0);
    EXPECT_EQ(printed(), "short circuit state = 1\n");
    device().shortCircuit(false);
    ASSERT_EQ(GetShortCircuitState(), 0);
    EXPECT_EQ(printed(), "short circuit state = 0\n");

    // The test does not drive these states, so the patterns accept either value. Each disable row
    // comes before its enable row, which leaves the ports enabled at the end.
    const struct {
        std::function<int32_t()> call;
        const char* pattern;
    } readers[] = {
        {GetTriggerInputState, "trigger input state = [01]\n"},
        {GetProdSelInputState, "product select input state = [01]\n"},
        {GetInputState, "the state of input = 0x[0-9A-F]+\n"},
        {[] { return GetPinState(2); }, "the state of pin 2 = [01]\n"},
        {DisableInputPins, "Disabled All Input Ports.\n"},
        {EnableInputPins, "Enabled All Input Ports.\n"},
        {DisableOutputPins, "Disabled All Output Ports.\n"},
        {EnableOutputPins, "Enabled All Output Ports.\n"},
    };
    for (const auto& reader : readers) {
        EXPECT_EQ(reader.call(), 0) << reader.pattern;
        const std::string text = printed();
        EXPECT_TRUE(std::regex_match(text, std::regex(reader.pattern))) << text;
    }
}

// The service console over the brought-up facade.
int32_t runIoConsole()
{
    // Only the facade is supplied, which is what the pin commands typed below read from.
    // MainWrapper returns once the console is given q.
    SerCtrlServices services;
    services.camHal = CamHal::Instance();
    SerCtrl console(services);
    SerCtrl::MainWrapper(&console);
    return 0;
}

// The facade answers 128 for a pin that is no input: every reader prints
// it as that number, not as a negative byte.
TEST_F(IoLineCommandsTest, APinThatIsNoInputReads128)
{
    // The shell finds functions by name in this table, so the console starter has to be added
    // before a session types it.
    symAdd(sysSymTbl, "runIoConsole", reinterpret_cast<char*>(&runIoConsole), SYM_GLOBAL | SYM_TEXT);
    ASSERT_EQ(SetIoLine(3, 0, 5), 0);  // the third pin an output
    printed();
    // The console takes the pin counted from 1 and prints it counted from 0, so typing 3 reads the
    // same pin as GetPinState(2).
    const struct {
        const char* what;
        std::function<std::string()> run;
        const char* line;
    } cases[] = {
        {"GetPinState", [this] { GetPinState(2); return printed(); }, "the state of pin 2 = 128\n"},
        {"iogci", [] { return service_test::runShellInput("runIoConsole\niogci\n3\nq\n"); },
         "the state of pin 2 = 128\n"},
        {"iogsi", [] { return service_test::runShellInput("runIoConsole\niogsi\n3\nq\n"); },
         "the sampled state of pin 2 = 128\n"},
    };
    for (const auto& c : cases) {
        const std::string text = c.run();
        // A search rather than an equality, because the console runs also return prompts and
        // echoed input.
        EXPECT_NE(text.find(c.line), std::string::npos) << c.what << ": " << text;
    }
}

}  // namespace
}  // namespace lmsx::test::mfg_support
