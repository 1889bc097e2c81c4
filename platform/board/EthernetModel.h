#pragma once
// The board's Ethernet hardware as registers: the processor's Ethernet
// controller (EMAC0, on the local bus at 0xEF600800), its memory access layer
// (MAL, device control registers 0x180-0x1E0) and the PHY behind the MII
// management (STA) register. Frames are not put on a network: a transmit
// comes back into the first receive buffer only through a loop-back (the
// controller's MR1 loop-back bits, the PHY's loop-back bit, or a loop-back
// plug the bench has fitted).
#include <cstdint>
#include <mutex>

namespace board {

constexpr uint32_t kEmac0Base = 0xEF600800;
constexpr uint32_t kEmac0Span = 0x70;
constexpr uint32_t kMalDcrFirst = 0x180;
constexpr uint32_t kMalDcrLast = 0x1E0;

class EthernetModel {
public:
    static EthernetModel& instance();

    // The state after power-on: registers at their defaults, a DP83848 PHY
    // that answers with a valid 100 Mb/s full-duplex link, no plug.
    void reset();
    // The bench's configuration.
    void setPhyModel(uint32_t model);         // 3 DP83847, 9 DP83848, other: an unknown part
    void setPhyAnswers(bool answers);         // false: MII accesses never complete
    void setLoopbackPlug(bool fitted);        // the plug in the socket: frames and BIST come back
    void setPhyStatus(uint16_t status);       // PHY_PHYSTS as the link gives it

    static bool isEmacAddress(uint32_t address) { return address >= kEmac0Base && address < kEmac0Base + kEmac0Span; }
    static bool isMalDcr(uint32_t dcr) { return dcr >= kMalDcrFirst && dcr <= kMalDcrLast; }
    uint32_t readEmac(uint32_t address);
    void writeEmac(uint32_t address, uint32_t value);
    uint32_t readMal(uint32_t dcr);
    void writeMal(uint32_t dcr, uint32_t value);

private:
    static constexpr uint32_t kEmacWords = kEmac0Span / 4;
    static constexpr uint32_t kMalWords = kMalDcrLast - kMalDcrFirst + 1;
    static constexpr uint32_t kReceiveBytes = 1536;

    EthernetModel();
    void resetLocked();
    void resetPhyLocked();
    void management(uint32_t command);
    void writePhy(uint32_t reg, uint16_t value);
    void transmit();
    bool framesComeBack() const;

    std::mutex mutex_;
    uint32_t emac_[kEmacWords] = {};
    uint32_t mal_[kMalWords] = {};
    uint16_t phy_[32] = {};
    uint32_t phyModel_ = 9;
    bool phyAnswers_ = true;
    bool plug_ = false;
    uint16_t phyStatus_ = 0x0005;
    uint32_t tables_ = 0;   // bus address: transmit table, then receive table (two descriptors each)
    uint32_t receive_ = 0;  // bus address of the first receive buffer
};

}  // namespace board
