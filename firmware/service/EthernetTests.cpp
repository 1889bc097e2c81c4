/*
 * Tests the Ethernet controller and its PHY from the console and prints their registers. PHY
 * registers are reached through miiOperation, which waits for the management register before and
 * after each command; controller registers are accessed directly. testEnet runs numbered tests in
 * a fixed order, since some steps set the mode that later ones need, and judge collects the
 * failures as bits while printing a line for each. The global print_msg switches the trace of all
 * helpers, so the test and print commands set it before they start.
 */
#include "service/EthernetTests.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "board/sysBus.h"
#include "vxworks/console.h"
#include "vxworks/taskLib.h"

// Nonzero makes trace and traceText print. The value outlasts the command that set it: printEnet
// leaves it at 1, printPhy at 0, and a direct call of testEmac or of a PHY access uses whatever it
// finds.
int print_msg = 0;

namespace {

constexpr uint32_t kEmac = 0xEF600800;
constexpr uint32_t kMr1 = kEmac + 0x04;
constexpr uint32_t kTmr0 = kEmac + 0x08;
constexpr uint32_t kIahr = kEmac + 0x1C;
constexpr uint32_t kIalr = kEmac + 0x20;
constexpr uint32_t kSta = kEmac + 0x5C;

constexpr uint32_t kMalTxcasr = 0x184;
constexpr uint32_t kMalTxcarr = 0x185;
constexpr uint32_t kMalRxcasr = 0x190;
constexpr uint32_t kMalRxcarr = 0x191;
constexpr uint32_t kMalTxctp0r = 0x1A0;
constexpr uint32_t kMalRxctp0r = 0x1C0;

constexpr unsigned char PHY_BMCR = 0;
constexpr unsigned char PHY_BMSR = 1;
constexpr unsigned char PHY_ID1 = 2;
constexpr unsigned char PHY_ID2 = 3;
constexpr unsigned char PHY_PHYSTS = 0x10;
constexpr unsigned char PHY_PHYCTRL = 0x19;

constexpr uint32_t kStaComplete = 0x8000;
constexpr uint32_t kStaError = 0x4000;
constexpr int kStaWaits = 6;
constexpr uint32_t kFrameBytes = 99;

// Indexed by test number minus one, so the order must follow the judge calls in testEnet.
const char* const kTestNames[] = {
    "EMAC internal loop-back test ......... ", "EMAC MII read test ................... ",
    "PHY auto-negotiation enable test ..... ", "PHY receiver error test .............. ",
    "EMAC MII write test .................. ", "PHY internal BIST .................... ",
    "EMAC + PHY internal loop-back test ... ", "PHY external BIST .................... ",
    "EMAC + PHY external loop-back test ... ",
};

// The console texts of one management operation, in the order miiOperation reaches them. The two
// waits and the error are plain texts; the others are formats that take one 32-bit value.
struct MiiTexts {
    const char* first;
    const char* wait1;
    const char* second;
    const char* command;
    const char* readBack;
    const char* wait2;
    const char* done;
    const char* error;
};

const MiiTexts kReadTexts = {"\tR1. staReg = 0x%08X\n", "\tPHY wait error (Read 1) !!!\n",
                             "\tR2. staReg = 0x%08X\n", "\tR3. staReg = 0x%08X\n",
                             "\tR4. staReg = 0x%08X\n", "\tPHY wait error (Read 2) !!!\n",
                             "\tR5. staReg = 0x%08X\n", "\tPHY error (Read) !!!\n"};
const MiiTexts kWriteTexts = {"\tW1. staReg = 0x%08X\n", "\tPHY wait error (Write 1) !!!\n",
                              "\tW2. staReg = 0x%08X\n", "\tW3. staReg = 0x%08X\n",
                              "\tW4. staReg = 0x%08X\n", "\tPHY wait error (Write 2) !!!\n",
                              "\tW5. staReg = 0x%08X\n", "\tPHY error (Write) !!!\n"};

void trace(const char* format, uint32_t value)
{
    if (print_msg != 0) {
        conPrintf(format, value);
    }
}

void traceText(const char* text)
{
    if (print_msg != 0) {
        conPrintf("%s", text);
    }
}

// Waits for the management operation to complete, 6 waits of 2 ticks at most.
bool waitComplete(uint32_t& sta, const char* failure)
{
    // The bit is tested before each wait, so a finished operation costs no delay. Otherwise the
    // register is read again up to six times over 12 ticks, and the last reading is still tested
    // before giving up.
    for (int waits = 0; (sta & kStaComplete) == 0; ++waits) {
        if (waits == kStaWaits) {
            traceText(failure);
            return false;
        }
        taskDelay(2);
        sta = sysPlbInLong(kSta);
    }
    return true;
}

// One MII management operation; the STA word after it, or false.
bool miiOperation(uint32_t command, const MiiTexts& texts, uint32_t& sta)
{
    sta = sysPlbInLong(kSta);
    trace(texts.first, sta);
    // An earlier operation must have finished first, because the command goes into the same
    // register that reports the status.
    if (!waitComplete(sta, texts.wait1)) {
        return false;
    }
    trace(texts.second, sta);
    trace(texts.command, command);
    sysPlbOutLong(kSta, command);
    sta = sysPlbInLong(kSta);
    trace(texts.readBack, sta);
    if (!waitComplete(sta, texts.wait2)) {
        return false;
    }
    trace(texts.done, sta);
    if ((sta & kStaError) != 0) {
        traceText(texts.error);
        return false;
    }
    return true;
}

// Turns the bus address held in the DCR into a host pointer covering 16 bytes, the four words
// printTable shows.
uint32_t* descriptorTable(uint32_t dcr)
{
    return static_cast<uint32_t*>(sysBusToHost(sysDcrInLong(dcr), 16));
}

void printTable(const uint32_t* table, const char* format)
{
    for (int word = 0; word < 4; ++word) {
        // A table that could not be mapped prints as four zero words, so the dump keeps its shape.
        conPrintf(format, table != nullptr ? table[word] : 0u);
    }
    conPrintf("\n");
}

// Bits of PHY_PHYCTRL: start begins the self test and pass is read back as its result. Both are
// zero for an unidentified PHY, which runBist then reports as failed.
struct BistBits {
    unsigned short start;
    unsigned short pass;
};

// Reads one PHY register, with its heading and blank line when tracing.
unsigned short tracedRead(const char* heading, unsigned char reg, bool& ok)
{
    traceText(heading);
    unsigned short value = 0;
    // The read stands left of the && so that it still runs after an earlier failure, and ok can
    // only go from true to false.
    ok = ppc405EmacPhyRead(reg, &value) != 0 && ok;
    traceText("\n");
    return value;
}

// The self test; true when the pass bit came up.
bool runBist(const BistBits& bits)
{
    bool ok = true;
    tracedRead("\tPHY_BMCR\n", PHY_BMCR, ok);
    tracedRead("\tPHY_BMSR\n", PHY_BMSR, ok);
    tracedRead("\tPHY_PHYSTS\n", PHY_PHYSTS, ok);
    // Kept so that the register's other bits stay as they are when the start bit goes in; the
    // three reads before it serve the trace alone.
    const unsigned short control = tracedRead("\tPHY_PHYCTRL\n", PHY_PHYCTRL, ok);
    ppc405EmacPhyWrite(PHY_PHYCTRL, static_cast<unsigned short>(control | bits.start));
    traceText("\n");
    // The result is read once after this pause and not polled, so the self test has to be done
    // within 10 ticks.
    taskDelay(10);
    unsigned short result = 0;
    ppc405EmacPhyRead(PHY_PHYCTRL, &result);
    traceText("\n");
    ppc405EmacPhyWrite(PHY_PHYCTRL, static_cast<unsigned short>(result & ~bits.start));
    traceText("\n");
    return bits.pass != 0 && (result & bits.pass) != 0;
}

// Prints the PHY's identity and link; the BIST bits of the identified part.
BistBits reportPhy(bool phyRead)
{
    if (!phyRead) {
        conPrintf("    The PHY chip is unknown !!!\n");
        conPrintf("    The Ethernet link status is unknown !!!\n");
        conPrintf("    The Ethernet speed status is unknown !!!\n");
        conPrintf("    The Ethernet duplex status is unknown !!!\n");
        return {0, 0};
    }
    unsigned short id1 = 0;
    unsigned short id2 = 0;
    ppc405EmacPhyRead(PHY_ID1, &id1);
    ppc405EmacPhyRead(PHY_ID2, &id2);
    // The identifier is split: ID1 supplies the bits from 6 up, the top six bits of ID2 the rest,
    // and the next six bits of ID2 are the model. ID1 = 0x2000 and ID2 = 0x5C90 give 0x80000 +
    // 0x17 = 0x080017 and model 9, the 83848.
    const uint32_t oui = (static_cast<uint32_t>(id1) << 6) + (static_cast<uint32_t>(id2) >> 10);
    const uint32_t model = (id2 >> 4) & 0x3F;
    BistBits bits{0, 0};
    conPrintf("    The PHY chip is ");
    if (oui == 0x080017 && model == 3) {
        conPrintf("National 83847.\n");
        bits = {0x0200, 0x0400};
    } else if (oui == 0x080017 && model == 9) {
        conPrintf("National 83848.\n");
        bits = {0x0100, 0x0200};
    } else {
        conPrintf("unknown !!!\n");
    }
    unsigned short status = 0;
    ppc405EmacPhyRead(PHY_PHYSTS, &status);
    conPrintf("    PHY_PHYSTS = 0x%04X\n", status);
    // Without a link the speed and duplex bits are not interpreted and both print as unknown.
    const bool link = (status & 0x0001) != 0;
    conPrintf("    The Ethernet link status is %s", link ? "valid.\n" : "invalid !!!\n");
    conPrintf("    The Ethernet speed status is %s",
              !link ? "unknown !!!\n" : ((status & 0x0002) != 0 ? "10 Mb/s.\n" : "100 Mb/s.\n"));
    conPrintf("    The Ethernet duplex status is %s",
              !link ? "unknown !!!\n" : ((status & 0x0004) != 0 ? "full.\n" : "half.\n"));
    return bits;
}

void judge(int& number, int& mask, bool failed)
{
    // The bit goes in before printing, because printTestResult picks passed or failed from the
    // mask and then advances number for the next test. Failures of tests 2 and 3 give 4 + 8 = 12.
    if (failed) {
        mask |= 1 << number;
    }
    printTestResult(number, mask);
}

int runEnet(int printing, bool all)
{
    print_msg = printing;
    return lmsx::testEnet(all);
}

}  // namespace

void printTestResult(int& number, int result)
{
    // Above 99 the count starts again at 0, which prints as an unknown test, since the names cover
    // 1 to 9.
    if (number > 99) {
        number = 0;
    }
    const bool known = number >= 1 && number <= 9;
    conPrintf("%2d. %s%s", number, known ? kTestNames[number - 1] : "unknown test ......................... ",
              (result & (1 << (number & 31))) != 0 ? "failed !!!\n" : "passed.\n");
    ++number;
}

extern "C" int ppc405EmacPhyRead(unsigned char reg, unsigned short* value)
{
    *value = 0;
    uint32_t sta = 0;
    // The register number fills the low bits of the command: register 0x10 gives 0x16F0. After a
    // failure the caller's value is 0, so callers that ignore the result still get a defined
    // number.
    if (!miiOperation(reg | 0x16E0u, kReadTexts, sta)) {
        return 0;
    }
    *value = static_cast<unsigned short>(sta >> 16);
    trace("\tR6. value  = 0x%04X\n", *value);
    return 1;
}

extern "C" int ppc405EmacPhyWrite(unsigned char reg, unsigned short value)
{
    uint32_t sta = 0;
    // The data travels in the upper half: writing 0x6100 to register 0 sends 0x610026E0.
    if (!miiOperation((static_cast<uint32_t>(value) << 16) | reg | 0x26E0u, kWriteTexts, sta)) {
        return 0;
    }
    traceText("\tW6. Success.\n");
    return 1;
}

extern "C" int testEmac()
{
    sysDcrOutLong(kMalTxcarr, 0xC0000000);
    sysDcrOutLong(kMalRxcarr, 0x80000000);
    sysDcrOutLong(kMalTxcasr, 0xC0000000);
    sysDcrOutLong(kMalRxcasr, 0x80000000);
    uint32_t* tx = descriptorTable(kMalTxctp0r);
    uint32_t* rx = descriptorTable(kMalRxctp0r);
    auto* frame = static_cast<unsigned char*>(cacheDmaMalloc(115));
    // Nothing can be sent without both descriptors and a buffer. Returning 99 counts every byte as
    // wrong, so the caller sees a failure.
    if (tx == nullptr || rx == nullptr || frame == nullptr) {
        cacheDmaFree(frame);
        return static_cast<int>(kFrameBytes);
    }
    // The buffer the receive descriptor already points to is used as it is. If it cannot be
    // mapped, the frame is still sent but all 99 bytes count as differing.
    const auto* received = static_cast<const unsigned char*>(sysBusToHost(rx[1], kFrameBytes));
    const uint32_t high = sysPlbInLong(kIahr);
    const uint32_t low = sysPlbInLong(kIalr);
    // The frame starts with the controller's own address, two bytes from the high register and
    // four from the low one: 0x0000AABB and 0xCCDDEEFF give AA BB CC DD EE FF.
    const unsigned char address[6] = {static_cast<unsigned char>(high >> 8), static_cast<unsigned char>(high),
                                      static_cast<unsigned char>(low >> 24), static_cast<unsigned char>(low >> 16),
                                      static_cast<unsigned char>(low >> 8), static_cast<unsigned char>(low)};
    std::memcpy(frame, address, sizeof address);
    for (uint32_t i = sizeof address; i < kFrameBytes; ++i) {
        // Fresh random content keeps bytes left over from an earlier frame from passing as this
        // one.
        frame[i] = static_cast<unsigned char>(std::rand());
    }
    // The low bits, 0x63, are the frame length of 99, so this word and kFrameBytes must change
    // together.
    tx[0] = 0x93000063;
    tx[1] = sysBusAddress(frame);
    rx[0] = 0x84000000;
    if (print_msg != 0) {
        printTable(tx, "\t0x%08X\n");
        printTable(rx, "\t0x%08X\n");
    }
    // The frame must be in memory before the controller fetches it, and stale cache lines of the
    // receive buffer must go, or the comparison could read old bytes.
    cacheFlush(DATA_CACHE, frame, kFrameBytes);
    if (received != nullptr) {
        cacheInvalidate(DATA_CACHE, const_cast<unsigned char*>(received), kFrameBytes);
    }
    sysPlbOutLong(kTmr0, 0x80000000);
    // A fixed busy wait stands in for a completion check, so its length depends on the processor's
    // speed. volatile keeps the loop from being optimised away.
    volatile uint32_t spin = 0;
    while (spin < 1000000) {
        spin = spin + 1;
    }
    if (print_msg != 0) {
        conPrintf("---------------------------------------------------\n");
        printTable(tx, "\t0x%08X\n");
        printTable(rx, "\t0x%08X\n");
    }
    int differing = 0;
    for (uint32_t i = 0; i < kFrameBytes; ++i) {
        differing += (received == nullptr || received[i] != frame[i]) ? 1 : 0;
    }
    cacheDmaFree(frame);
    return differing;
}

int lmsx::testEnet(bool all)
{
    int number = 1;
    int mask = 0;
    // Holds the mode as the controller reads it back after the write, to be restored once test 1
    // is over.
    const uint32_t kept = [] {
        sysPlbOutLong(kMr1, 0x9978A000);
        return sysPlbInLong(kMr1);
    }();
    sysPlbOutLong(kMr1, kept | 0xC0000000);
    // The result of this run is dropped; test 1 judges only the second one.
    testEmac();
    judge(number, mask, testEmac() != 0);
    // Ends the mode set for test 1, so that the later loop-back tests can include the PHY.
    sysPlbOutLong(kMr1, kept);

    unsigned short bmcr = 0;
    const bool bmcrRead = ppc405EmacPhyRead(PHY_BMCR, &bmcr) != 0;
    judge(number, mask, !bmcrRead);
    judge(number, mask, !bmcrRead || (bmcr & 0x1000) == 0);
    unsigned short status = 0;
    const bool statusRead = ppc405EmacPhyRead(PHY_PHYSTS, &status) != 0;
    // A failed read leaves status at 0, which by itself would look like no error, so the read's
    // result is tested too.
    judge(number, mask, !statusRead || (status & 0x2000) != 0);
    const BistBits bits = reportPhy(bmcrRead && statusRead);
    // Counts as test 5 and also sets the PHY mode in which tests 6 and 7 run. The write of 0x1000
    // after them ends it, with 100 ticks to settle.
    judge(number, mask, ppc405EmacPhyWrite(PHY_BMCR, 0x6100) == 0);
    judge(number, mask, !runBist(bits));
    judge(number, mask, testEmac() != 0);
    ppc405EmacPhyWrite(PHY_BMCR, 0x1000);
    taskDelay(100);
    if (all) {
        judge(number, mask, !runBist(bits));
        judge(number, mask, testEmac() != 0);
    }
    conPrintf("\n");
    if (mask == 0) {
        conPrintf("All ethernet tests ....................... passed.\n\n");
    }
    // Bit n stands for test n and bit 0 stays clear: 254 means that tests 1 to 7 all failed.
    return mask;
}

// Without the external part tests 1 to 7 run; the two All commands add 8 and 9.
extern "C" int testEnet() { return runEnet(0, false); }
extern "C" int testEnetPrint() { return runEnet(1, false); }
extern "C" int testEnetAll() { return runEnet(0, true); }
extern "C" int testEnetAllPrint() { return runEnet(1, true); }

extern "C" int printEnet()
{
    // The controller's registers in dump order: 0x00 to 0x58, then 0x60 to 0x6C.
    static const char* const kEmacNames[] = {
        "EMAC0_MR0_ADDR",   "EMAC0_MR1_ADDR",   "EMAC0_TMR0_ADDR",  "EMAC0_TMR1_ADDR",  "EMAC0_RMR_ADDR",
        "EMAC0_ISR_ADDR",   "EMAC0_ISER_ADDR",  "EMAC0_IAHR_ADDR",  "EMAC0_IALR_ADDR",  "EMAC0_VTPID_ADDR",
        "EMAC0_VTCI_ADDR",  "EMAC0_PTR_ADDR",   "EMAC0_IAHT1_ADDR", "EMAC0_IAHT2_ADDR", "EMAC0_IAHT3_ADDR",
        "EMAC0_IAHT4_ADDR", "EMAC0_GAHT1_ADDR", "EMAC0_GAHT2_ADDR", "EMAC0_GAHT3_ADDR", "EMAC0_GAHT4_ADDR",
        "EMAC0_LSAH_ADDR",  "EMAC0_LSAL_ADDR",  "EMAC0_IPGVR_ADDR"};
    static const char* const kCounterNames[] = {"EMAC0_TRTR_ADDR", "EMAC0_RWMR_ADDR", "EMAC0_OCTX_ADDR",
                                                "EMAC0_OCRX_ADDR"};
    static const struct {
        const char* name;
        uint32_t dcr;
    } kMal[] = {{"MAL_CFG", 0x180},     {"MAL_ESR", 0x181},     {"MAL_IER", 0x182},     {"MAL_TXCASR", 0x184},
                {"MAL_TXCARR", 0x185},  {"MAL_TXEOBISR", 0x186}, {"MAL_TXDEIR", 0x187}, {"MAL_RXCASR", 0x190},
                {"MAL_RXCARR", 0x191},  {"MAL_RXEOBISR", 0x192}, {"MAL_RXDEIR", 0x193}, {"MAL_TXCTP0R", 0x1A0},
                {"MAL_TXCTP1R", 0x1A1}, {"MAL_RXCTP0R", 0x1C0},  {"MAL_RCBS0", 0x1E0}};
    // Stops at 0x58, four times 22. The register at 0x5C is the management register that the PHY
    // reads further down go through, so the second loop goes on at 0x60.
    for (uint32_t i = 0; i < 23; ++i) {
        conPrintf("%-16s = 0x%08X\n", kEmacNames[i], sysPlbInLong(kEmac + 4 * i));
    }
    for (uint32_t i = 0; i < 4; ++i) {
        conPrintf("%-16s = 0x%08X\n", kCounterNames[i], sysPlbInLong(kEmac + 0x60 + 4 * i));
    }
    conPrintf("\n");
    for (const auto& reg : kMal) {
        conPrintf("%-12s = 0x%08X\n", reg.name, sysDcrInLong(reg.dcr));
    }
    conPrintf("\n");
    printTable(descriptorTable(kMalTxctp0r), "0x%08X\n");
    printTable(descriptorTable(kMalRxctp0r), "0x%08X\n");
    conPrintf("\tPHY_BMCR\n");
    // Tracing must be on, because tracedRead shows the values only through the trace. The first
    // heading was printed directly, hence the empty one below.
    print_msg = 1;
    bool ok = true;
    tracedRead("", PHY_BMCR, ok);
    tracedRead("\tPHY_BMSR\n", PHY_BMSR, ok);
    tracedRead("\tPHY_PHYSTS\n", PHY_PHYSTS, ok);
    tracedRead("\tPHY_PHYCTRL\n", PHY_PHYCTRL, ok);
    return 0;
}

extern "C" int printPhy()
{
    print_msg = 0;
    for (unsigned char reg = 0; reg < 32; ++reg) {
        unsigned short value = 0;
        // A register that cannot be read prints as 0x0000, as the failed read sets value to 0.
        ppc405EmacPhyRead(reg, &value);
        conPrintf("\t%02Xh = 0x%04X\n", reg, value);
    }
    return 0;
}

extern "C" int resetPhy()
{
    print_msg = 0;
    unsigned short bmcr = 0;
    ppc405EmacPhyRead(PHY_BMCR, &bmcr);
    // Raises bit 0x8000 on top of the current settings; after the pause the value read before is
    // written back, so those settings return.
    ppc405EmacPhyWrite(PHY_BMCR, static_cast<unsigned short>(bmcr | 0x8000));
    taskDelay(50);
    ppc405EmacPhyWrite(PHY_BMCR, bmcr);
    taskDelay(50);
    return 0;
}
