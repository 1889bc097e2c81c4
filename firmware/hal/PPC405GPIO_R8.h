#pragma once
// The board object of the R8 board: strobe and input enables on the GPIO
// output register, the FPGA's passive-serial configuration, and the DMA
// controller.
#include <cstdint>

#include "hal/PPC405GPIO.h"

namespace lmsx {

// The processor's GPIO 0 registers (bus addresses) and the chip control bits
// both boards set.
namespace ppc405 {
inline constexpr uint32_t kGpio0Or = 0xEF600700;
inline constexpr uint32_t kGpio0Tcr = 0xEF600704;
inline constexpr uint32_t kGpio0Odr = 0xEF600718;
inline constexpr uint32_t kGpio0Ir = 0xEF60071C;
inline constexpr uint32_t kCr0Set = 0x00F7F000;
}  // namespace ppc405

class PPC405GPIO_R8 : public PPC405GPIO {
public:
    static constexpr const char* kFpgaImage = "/RamDisk0/FPGA.rbf";
    // The oldest platform's (R7) FPGA image, which its loader copies under its own name.
    static constexpr const char* kR7FpgaImage = "/RamDisk0/qorlinex.rbf";
    // Reads of the DMA status before a channel counts as unavailable.
    static constexpr int kChannelPolls = 1000000;
    // The longest wait for DMA channels to finish; every transfer the
    // firmware makes takes far less.
    static constexpr uint32_t kDmaFinishTimeoutMs = 1000;
    // The longest wait for INIT_DONE after the image is clocked in.
    static constexpr uint32_t kInitDoneTimeoutMs = 100;
    // System error of an image the FPGA cannot take (empty or too large).
    static constexpr int32_t kSystemErrorRefusedImage = 241;

    // Sets up the chip control and the GPIO three-state and open-drain
    // registers; strobe off and enabled. config_FPGA loads fpgaImage.
    explicit PPC405GPIO_R8(const char* fpgaImage = kFpgaImage);

    void prepareForReboot() override;
    void setExternalStrobeState(bool on) override;
    void getExternalStrobeState(bool& on) override;
    void enableExternalStrobe() override;
    void disableExternalStrobe() override;
    // Pins 0-3; other pins change nothing.
    void enableInputPort(pinId pin) override;
    void disableInputPort(pinId pin) override;
    int getFpgaRunningFlag() override;
    // 0, or 2 when no channel became free within kChannelPolls status reads.
    int dma2(unsigned int destination, unsigned int source, unsigned int count) override;
    // 0, or 2 when no channel became free for a chunk (earlier chunks run on).
    int dmaTransfer(unsigned int source, unsigned int destination, unsigned int bytes) override;
    // 0, or 2 after kDmaFinishTimeoutMs with a channel still busy.
    int waitDmaFinish() override;
    void printDmaStatus() override;
    // Clocks the FPGA image into the FPGA, least significant bit first.
    // 0 when the FPGA reports a good configuration; the file is then
    // deleted. 2, keeping the file, when it is missing, empty or larger than
    // the FPGA takes (these two with system error 241), unreadable, or not
    // accepted by the FPGA.
    int config_FPGA() override;

    void setStrobe(bool on);
    void set_DCLK(bool high);
    void set_nCONFIG(bool high);
    void set_DATA0(bool high);
    int get_INIT_DONE();
    int get_CONF_DONE();
    int get_nSTATUS();

protected:
    // For a board that sets up its own lines: no register is touched.
    struct NoLineSetup {};
    explicit PPC405GPIO_R8(NoLineSetup) {}
    // The Kestrel board reports a channel it had to start twice.
    bool m_reportRestarts = false;

private:
    // The lowest free channel, or -1 after kChannelPolls reads.
    int freeChannel();
    void startChannel(int channel, uint32_t control, uint32_t destination, uint32_t source, uint32_t count,
                      bool report = false);
    // Sends the open file's bytes; false on a read error.
    bool clockImage(int fd);

    const char* m_fpgaImage = kFpgaImage;
    bool strobe_state = false;
    bool strobe_enabled = true;
};

}  // namespace lmsx
