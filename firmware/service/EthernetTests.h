#pragma once
// Factory tests of the Ethernet hardware: the controller (EMAC0) with its
// memory access layer, MII management and the PHY. They drive the registers
// directly and take over the first transmit and receive descriptors, so the
// sensor's own traffic is disturbed while they run.

namespace lmsx {
// Runs tests 1 to 7, and 8 and 9 (the loop-back plug) when `all`; the mask
// has bit n set when test n failed.
int testEnet(bool all);
}  // namespace lmsx

extern "C" {
// Nonzero: the PHY accesses and loop-back print their register traces.
extern int print_msg;

int testEnet();
int testEnetPrint();
int testEnetAll();
int testEnetAllPrint();
// Differing bytes of one frame sent through EMAC0 and read back, 0 to 99.
int testEmac();
// 1 on success, 0 on failure (the value is then 0).
int ppc405EmacPhyRead(unsigned char reg, unsigned short* value);
int ppc405EmacPhyWrite(unsigned char reg, unsigned short value);
int printEnet();
int printPhy();
int resetPhy();
}

// One result line; advances the test number.
void printTestResult(int& number, int result);
