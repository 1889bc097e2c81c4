#pragma once
// The Kestrel camera head as the sensor sees it: a head FPGA that runs a
// design, an LVDS link to the main FPGA that locks while the design suits
// the head, and the serial head link ("/tyCo/1") on which it takes register
// writes, table loads and reprogramming data and answers queries.
//
// - Power: the head supply line (GPIO 0x00040000). Off, the head forgets
//   its design; on, it starts the design held in its Lattice device (none
//   on the CCD heads; the operating design on the CMOS heads until
//   setPersistentDesign says otherwise).
// - Design load: while control_1 bit 0x4000 is clear, each rising edge of
//   the clock line (bit 12) shifts in the data line (bit 13); setting bit
//   0x4000 again ends the load. The design is recognised by its marker
//   (designImage): raw binary images arrive least significant bit first,
//   bit-stream images most significant bit first.
// - Lock (status_1 bit 22 clear): powered, and the running design suits the
//   head and the speed line (control_1 bit 11): the boot design and the
//   operating designs need high speed, the low-speed CCD design low speed.
// - Identification (0x25 0x08): the boot identification (2 / 10 Ibis A / B,
//   0x42 Micron, 0x7C Sony) under the boot design, the head version
//   (0x0101 Ibis, 0x0103 Micron colour, 0x0105 Micron grey) under an
//   operating design. Table bytes (0x25 0xFF): the four white-balance
//   tables in turn, from the start after a pulse of register 10 bit 0x20.
//   The head answers only while its link is locked. The low-speed CCD
//   head board takes every frame as a register write.
// - Reprogramming (0xF5 frames): each one starts afresh with its first
//   frame; its bytes become the Lattice device's design at the end frame (no
//   design when no marker is in them). One of more than kLatticeCapacity
//   bytes is refused at its end frame, with a message on stderr: the device
//   keeps the design it held.
#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "sensorhw/HeadLinkParser.h"

namespace sensorhw {

struct ImagerHeadInfo;

class CameraHead {
public:
    enum class Design { None, Boot, Ibis, Micron, SonyFast, SonySlow };

    // Frames kept for inspection; older ones are dropped beyond this.
    static constexpr size_t kTraceLimit = 100000;
    // The largest design the Lattice device holds.
    static constexpr size_t kLatticeCapacity = 256 * 1024;

    static CameraHead& instance();

    // The image file of a design: ".rbf" raw binary or ".bit" with a header
    // before the first 0xFF.
    static std::vector<uint8_t> designImage(Design design, bool bitStream);

    // Plugs the head into the device and the link, at power-off; nullptr
    // (or a head that is not a Kestrel head) unplugs it. The head plugged
    // already keeps its state (after SensorDevice::reset() too).
    void install(const ImagerHeadInfo* head);

    // State and controls for tests.
    void setPersistentDesign(Design design);
    void setVersion(uint16_t version);
    // The identification under the boot design (an Ibis A head answers 2).
    void setBootIdentification(uint16_t id);
    Design runningDesign() const;
    bool powered() const;
    bool locked() const;
    int designLoads() const;
    std::vector<HeadLinkFrame> frames() const;
    void clearFrames();
    uint16_t fpgaRegister(uint8_t reg) const;
    uint16_t imagerRegister(uint8_t reg) const;
    uint16_t boardRegister(uint8_t reg) const;
    std::array<uint8_t, 256> table(int index) const;
    // The bytes the Lattice device holds: those of the last reprogramming it
    // took.
    std::vector<uint8_t> latticeBytes() const;
    // The last reprogramming sent more than kLatticeCapacity bytes and was
    // refused.
    bool latticeRefused() const;

    // The head's work on one frame; the answer bytes (none for most frames).
    std::vector<uint8_t> handle(const HeadLinkFrame& frame);

private:
    CameraHead() = default;
    void lines(uint32_t control1, uint32_t gpio);
    // A new head at power-off: state, registers and the link (under mutex_).
    void plugLocked(const ImagerHeadInfo* head);
    bool lockedLocked() const;
    Design recognise() const;
    void reprogram(const HeadLinkFrame& frame);
    // Takes every byte the sensor has sent and writes the answers; from the
    // link thread and from the sensor's end (ttySetPeerService), one at a
    // time so that the bytes keep their order.
    void serveLink();
    void linkThread();

    mutable std::mutex mutex_;
    // Held while bytes are taken from the link and answered; before mutex_.
    std::mutex linkMutex_;
    const ImagerHeadInfo* head_ = nullptr;
    Design persistent_ = Design::None;
    Design running_ = Design::None;
    uint16_t version_ = 0;
    uint16_t bootId_ = 0;
    bool powered_ = false;
    bool highSpeed_ = false;
    uint32_t control1_ = 0;
    std::vector<uint8_t> bits_;
    int designLoads_ = 0;
    std::array<uint16_t, 256> fpgaRegs_{};
    std::array<uint16_t, 256> imagerRegs_{};
    std::array<uint16_t, 256> boardRegs_{};
    std::array<std::array<uint8_t, 256>, 4> tables_{};
    int tableLoading_ = -1;
    size_t tableFill_ = 0;
    size_t tableCursor_ = 0;
    std::vector<uint8_t> lattice_;
    // The reprogramming in progress: its bytes and whether it overflowed.
    std::vector<uint8_t> latticeIncoming_;
    bool latticeOpen_ = false;
    bool latticeOverflow_ = false;
    bool latticeRefused_ = false;
    std::vector<HeadLinkFrame> trace_;
    HeadLinkParser parser_;
    bool threadStarted_ = false;
    int fd_ = -1;
};

}  // namespace sensorhw
