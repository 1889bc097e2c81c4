/*
 * Keeps the controller, MAL and PHY registers in arrays and acts on a write before the writing
 * call returns. A write to the STA register runs a PHY command through management, and a transmit
 * go in TMR0 runs transmit, which follows the descriptor tables named in the MAL registers; other
 * EMAC and MAL writes are only stored. The public register calls and the setters take the one
 * mutex, which is not recursive, so the private helpers do not lock it themselves.
 */
#include "board/EthernetModel.h"

#include <cstring>

#include "board/sysBus.h"

namespace board {

namespace {

// Byte offsets from kEmac0Base, divided by 4 to index emac_. The two MAL values below are register
// numbers instead, with one word each: 0x1A0 less kMalDcrFirst is word 0x20 of mal_.
constexpr uint32_t kMr1 = 0x04;
constexpr uint32_t kTmr0 = 0x08;
constexpr uint32_t kIahr = 0x1C;
constexpr uint32_t kIalr = 0x20;
constexpr uint32_t kSta = 0x5C;
constexpr uint32_t kMalTxctp0r = 0x1A0;
constexpr uint32_t kMalRxctp0r = 0x1C0;

constexpr uint32_t kStaComplete = 0x8000;
constexpr uint32_t kStaRead = 0x1000;
constexpr uint32_t kStaWrite = 0x2000;
constexpr uint32_t kMr1Loopback = 0xC0000000;
constexpr uint32_t kTransmitGo = 0x80000000;
constexpr uint32_t kDescriptorReady = 0x80000000;  // transmit: ready; receive: empty

constexpr uint32_t kOui = 0x080017;
constexpr uint16_t kBmcrDefault = 0x3100;  // auto-negotiation on, 100 Mb/s, full duplex
constexpr uint16_t kBmcrReset = 0x8000;
constexpr uint16_t kBmcrLoopback = 0x4000;
constexpr uint32_t kPhyBmcr = 0;
constexpr uint32_t kPhyBmsr = 1;
constexpr uint32_t kPhyId1 = 2;
constexpr uint32_t kPhyId2 = 3;
constexpr uint32_t kPhySts = 0x10;
constexpr uint32_t kPhyCtrl = 0x19;

struct BistBits {
    uint16_t start;
    uint16_t pass;
};

// Zero bits for an unknown model make writePhy store the control register as written, with no self
// test.
BistBits bistBits(uint32_t model)
{
    if (model == 3) {
        return {0x0200, 0x0400};
    }
    if (model == 9) {
        return {0x0100, 0x0200};
    }
    return {0, 0};
}

}  // namespace

EthernetModel& EthernetModel::instance()
{
    static EthernetModel model;
    return model;
}

EthernetModel::EthernetModel()
{
    // Two descriptors for each direction and one receive buffer, where the
    // controller's driver would have put them.
    tables_ = sysBusAddress(cacheDmaMalloc(32));
    receive_ = sysBusAddress(cacheDmaMalloc(kReceiveBytes));
    resetLocked();
}

void EthernetModel::reset()
{
    std::lock_guard<std::mutex> lock(mutex_);
    phyModel_ = 9;
    phyAnswers_ = true;
    plug_ = false;
    phyStatus_ = 0x0005;
    // Comes after the bench settings because the PHY's second ID register is built from phyModel_.
    resetLocked();
}

void EthernetModel::resetLocked()
{
    std::memset(emac_, 0, sizeof emac_);
    std::memset(mal_, 0, sizeof mal_);
    emac_[kIahr / 4] = 0x00000008;
    emac_[kIalr / 4] = 0x5042A001;
    emac_[kSta / 4] = kStaComplete;
    mal_[kMalTxctp0r - kMalDcrFirst] = tables_;
    mal_[kMalRxctp0r - kMalDcrFirst] = tables_ + 16;
    if (auto* words = static_cast<uint32_t*>(sysBusToHost(tables_, 32))) {
        std::memset(words, 0, 32);
        // The receive table starts 16 bytes in, at word 4, so word 5 is the buffer address of its
        // first descriptor. The control words stay zero: no frame is accepted until the caller
        // marks that descriptor empty.
        words[5] = receive_;
    }
    resetPhyLocked();
}

void EthernetModel::resetPhyLocked()
{
    std::memset(phy_, 0, sizeof phy_);
    phy_[kPhyBmcr] = kBmcrDefault;
    phy_[kPhyId1] = static_cast<uint16_t>(kOui >> 6);
    // The low six bits of the OUI go above the model number: 0x17 and model 9 give 0x5C90, while
    // the first ID register holds 0x2000.
    phy_[kPhyId2] = static_cast<uint16_t>(((kOui & 0x3F) << 10) | ((phyModel_ & 0x3F) << 4));
}

void EthernetModel::setPhyModel(uint32_t model)
{
    std::lock_guard<std::mutex> lock(mutex_);
    phyModel_ = model;
    // Rebuilds the ID for the new model, and thereby also drops a PHY loop-back set before.
    resetPhyLocked();
}

void EthernetModel::setPhyAnswers(bool answers)
{
    std::lock_guard<std::mutex> lock(mutex_);
    phyAnswers_ = answers;
}

void EthernetModel::setLoopbackPlug(bool fitted)
{
    std::lock_guard<std::mutex> lock(mutex_);
    plug_ = fitted;
}

void EthernetModel::setPhyStatus(uint16_t status)
{
    std::lock_guard<std::mutex> lock(mutex_);
    phyStatus_ = status;
}

uint32_t EthernetModel::readEmac(uint32_t address)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return emac_[(address - kEmac0Base) / 4];
}

void EthernetModel::writeEmac(uint32_t address, uint32_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    const uint32_t offset = (address - kEmac0Base) & ~3u;
    if (offset == kSta) {
        management(value);
    } else if (offset == kTmr0 && (value & kTransmitGo) != 0) {
        // The go bit is not stored, so a caller polling TMR0 finds it clear.
        transmit();
    } else {
        emac_[offset / 4] = value;
    }
}

uint32_t EthernetModel::readMal(uint32_t dcr)
{
    std::lock_guard<std::mutex> lock(mutex_);
    return mal_[dcr - kMalDcrFirst];
}

void EthernetModel::writeMal(uint32_t dcr, uint32_t value)
{
    std::lock_guard<std::mutex> lock(mutex_);
    mal_[dcr - kMalDcrFirst] = value;
}

// A command completes at once on a PHY that answers; on one that does not,
// the complete bit stays clear.
void EthernetModel::management(uint32_t command)
{
    // The complete bit is taken out of the echoed command so that it shows only when the PHY has
    // answered.
    const uint32_t low = command & 0xFFFF & ~(kStaComplete | 0x4000u);
    const uint32_t reg = command & 0x1F;
    if (!phyAnswers_) {
        emac_[kSta / 4] = low;
        return;
    }
    uint32_t data = 0;
    if ((command & 0x3000) == kStaRead) {
        // The status registers come from phyStatus_, not phy_. Its link bit 0 moves to bit 2 of
        // the basic status: 0x0005 reads there as 0x784D.
        data = reg == kPhySts ? phyStatus_ : reg == kPhyBmsr ? (0x7849u | ((phyStatus_ & 1u) << 2)) : phy_[reg];
    } else if ((command & 0x3000) == kStaWrite) {
        writePhy(reg, static_cast<uint16_t>(command >> 16));
    }
    // Reading register 2 with command 0x1002 leaves 0x20009002: the data in the upper half,
    // complete and the command below.
    emac_[kSta / 4] = (data << 16) | kStaComplete | low;
}

void EthernetModel::writePhy(uint32_t reg, uint16_t value)
{
    if (reg == kPhyId1 || reg == kPhyId2 || reg == kPhyBmsr || reg == kPhySts) {
        return;
    }
    if (reg == kPhyBmcr && (value & kBmcrReset) != 0) {
        resetPhyLocked();
        return;
    }
    if (reg == kPhyCtrl) {
        // The self test sends its pattern back to itself: it passes when the
        // pattern can return (PHY loop-back, or the plug on the wire).
        const BistBits bits = bistBits(phyModel_);
        if (bits.start != 0 && (value & bits.start) != 0) {
            // The result is settled at this write, so the loop-back must be set before the test
            // starts. On model 9, writing 0x0100 stores 0x0300 when the pattern returns and 0x0100
            // when it does not.
            const bool back = (phy_[kPhyBmcr] & kBmcrLoopback) != 0 || plug_;
            value = static_cast<uint16_t>(back ? (value | bits.pass) : (value & ~bits.pass));
        }
    }
    phy_[reg] = value;
}

bool EthernetModel::framesComeBack() const
{
    return (emac_[kMr1 / 4] & kMr1Loopback) == kMr1Loopback ||
           (phyAnswers_ && (phy_[kPhyBmcr] & kBmcrLoopback) != 0) || plug_;
}

// Sends the first transmit descriptor's frame; when it can come back it is
// written into the first receive descriptor's buffer.
void EthernetModel::transmit()
{
    auto* tx = static_cast<uint32_t*>(sysBusToHost(mal_[kMalTxctp0r - kMalDcrFirst], 8));
    auto* rx = static_cast<uint32_t*>(sysBusToHost(mal_[kMalRxctp0r - kMalDcrFirst], 8));
    if (tx == nullptr || (tx[0] & kDescriptorReady) == 0) {
        return;
    }
    const uint32_t length = tx[0] & 0xFFFF;
    // Cleared before the loop-back is considered: a frame that goes nowhere still counts as sent.
    tx[0] &= ~kDescriptorReady;
    const void* frame = sysBusToHost(tx[1], length);
    if (!framesComeBack() || rx == nullptr || frame == nullptr || (rx[0] & kDescriptorReady) == 0) {
        return;
    }
    void* buffer = sysBusToHost(rx[1], length);
    if (buffer == nullptr) {
        return;
    }
    std::memcpy(buffer, frame, length);
    // Marks the buffer filled and records the length: 0x80000000 becomes 0x0000003C for a 60-byte
    // frame.
    rx[0] = (rx[0] & ~(kDescriptorReady | 0xFFFFu)) | length;
}

}  // namespace board
