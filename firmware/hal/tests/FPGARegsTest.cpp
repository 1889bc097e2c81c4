// Register objects and the FPGA register map: shadows, read-only reads,
// handles, the initial values and what an FPGA reset restores; the
// camera-head registers' frames on the head link.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <vector>

#include "HalTestSupport.h"
#include "hal/FPGARegs.h"
#include "hal/HeadLinkRegIO.h"
#include "sensorhw/BusMap.h"

namespace lmsx::test {
namespace {

namespace fpga = sensorhw::fpga;

// Checks register objects against what the simulated device holds, starting and ending each test
// with a device reset. FPGARegs keeps one handle per register, and the handle passes reads and
// writes to the object it owns. A writable register answers reads from a shadow of the last value
// written, while a read-only one goes to the hardware. The tests therefore often write to the
// device directly, behind the object, to tell the two apart. HeadLinkTest builds on the same
// fixture and puts a pipe in place of the head link, to read back the bytes sent.
class FPGARegsTest : public testing::Test {
protected:
    void SetUp() override { device().reset(); }
    void TearDown() override { device().reset(); }
};

TEST_F(FPGARegsTest, WriteOnlyReadsItsShadowReadOnlyReadsTheHardware)
{
    FPGARegs regs;
    EXPECT_EQ(regs.control_1.Read(), 0u) << "0 before the first write";
    regs.control_1.Write(0x1234);
    EXPECT_EQ(regs.control_1.Read(), 0x1234u);
    EXPECT_EQ(hw(fpga::kControl1), 0x1234u);
    // A write that bypasses the object is invisible to the shadow.
    device().writeRegister(sensorhw::kFpgaRegisterBase + fpga::kControl1, 0x99);
    EXPECT_EQ(regs.control_1.Read(), 0x1234u);

    device().raiseInterrupt(3);
    EXPECT_EQ(regs.interrupt_status.Read(), 1u << 3);
    // The result is 0, the same as for a write that worked, so a caller cannot tell from it that
    // the value was dropped.
    EXPECT_EQ(regs.interrupt_status.Write(0), 0);
    EXPECT_EQ(regs.interrupt_status.Read(), 1u << 3) << "a write to a read-only register changes nothing";
    device().raiseInterrupt(5);
    EXPECT_EQ(regs.interrupt_status.Read(), (1u << 3) | (1u << 5)) << "every read reads afresh";
}

TEST_F(FPGARegsTest, EveryRegisterSitsAtItsOffset)
{
    FPGARegs regs;
    EXPECT_EQ(regs.base, g_memmap_fpga_start);
    const struct {
        Reg<unsigned int>& reg;
        uint32_t offset;
        bool readOnly;
    } map[] = {
        {regs.control_1, 0x004, false},
        {regs.control_2, 0x008, false},
        {regs.status_1, 0x00C, true},
        {regs.status_2, 0x010, true},
        {regs.interrupt_mask, 0x014, false},
        {regs.interrupt_clear, 0x018, false},
        {regs.interrupt_status, 0x01C, true},
        {regs.imager_fov_top, 0x040, false},
        {regs.imager_fov_bottom, 0x044, false},
        {regs.imager_fov_left, 0x048, false},
        {regs.imager_fov_right, 0x04C, false},
        {regs.i2c_control, 0x050, false},
        {regs.i2c_data, 0x054, true},
        {regs.imager_exposure, 0x058, false},
        {regs.imager_control, 0x05C, false},
        {regs.discrete_IO_control, 0x080, false},
        {regs.discrete_IO_inputs, 0x084, true},
        {regs.image_processing_source_A, 0x100, false},
        {regs.image_processing_length_A, 0x104, false},
        {regs.image_processing_source_B, 0x108, false},
        {regs.image_processing_length_B, 0x10C, false},
        {regs.image_processing_in_fifo, 0x110, false},
        {regs.image_processing_rotation_dx, 0x114, false},
        {regs.image_processing_rotation_dy, 0x118, false},
        {regs.image_processing_control, 0x120, false},
        {regs.image_processing_scaling, 0x124, false},
        {regs.image_processing_thresholds, 0x128, false},
        {regs.image_processing_result, 0x12C, true},
        {regs.cpu_pointer, 0x140, false},
        {regs.sram_pointer, 0x144, false},
        {regs.fpga_image_pointer, 0x148, false},
        {regs.comferr_last_output_pointer, 0x14C, false},
        {regs.ntsc_pointer, 0x160, false},
        {regs.ntsc_width, 0x164, false},
        {regs.ntsc_height, 0x168, false},
        {regs.ntsc_top, 0x16C, false},
        {regs.ntsc_left, 0x170, false},
        {regs.ntsc_overlay_1, 0x174, false},
        {regs.ntsc_overlay_2, 0x178, false},
        {regs.ntsc_overlay_3, 0x17C, false},
    };
    for (const auto& entry : map) {
        // Stops the test at an empty handle, before the next line would use its null pointer.
        ASSERT_NE(entry.reg.get(), nullptr) << std::hex << entry.offset;
        EXPECT_EQ(entry.reg.get()->address(), g_memmap_fpga_start + entry.offset) << std::hex << entry.offset;
        // Both kinds sit behind the same handle type, so only the object's own type tells them
        // apart. A wrong kind would go unnoticed in use: writes dropped, or reads answered from a
        // shadow.
        const bool readOnly = dynamic_cast<RORegIO<unsigned int>*>(entry.reg.get()) != nullptr;
        EXPECT_EQ(readOnly, entry.readOnly) << std::hex << entry.offset;
    }
}

TEST_F(FPGARegsTest, InitialValuesAndTheRestoreAfterReset)
{
    FPGARegs regs;
    regs.initFPGARegs();
    EXPECT_EQ(hw(0x05C), 0x10u);
    EXPECT_EQ(hw(0x124), 0x100u);
    EXPECT_EQ(hw(0x128), 0xFFu);

    // These values are not 0 and not the initial ones, so each check after the restore can tell a
    // register written from its shadow from one set to a fixed value.
    regs.control_1.Write(0x80);
    regs.control_2.Write(7);
    regs.imager_control.Write(0x55);
    regs.discrete_IO_control.Write(0x42);
    regs.interrupt_mask.Write(0x3);
    regs.ntsc_left.Write(117);
    regs.image_processing_source_A.Write(0x400);
    regs.i2c_control.Write(0x90);
    // The FPGA's reset clears what the hardware held.
    device().writeRegister(sensorhw::kFpgaRegisterBase + fpga::kControl1, 0x80000000);
    // Clears the hardware alone; the shadows still hold 0x42, 117, 0x400 and 0x90. What comes back
    // below must have been written from them.
    for (uint32_t offset : {0x080u, 0x170u, 0x100u, 0x050u}) {
        device().writeRegister(sensorhw::kFpgaRegisterBase + offset, 0);
    }
    regs.reInitFPGARegs();
    // The shadow held 0x80, yet the control registers restart at 0 and are not restored.
    EXPECT_EQ(hw(0x004), 0u);
    EXPECT_EQ(hw(0x008), 0u);
    EXPECT_EQ(hw(0x05C), 0x10u) << "imager_control 0x10 whatever it held";
    EXPECT_EQ(hw(0x080), 0x42u) << "discrete_IO_control from its shadow";
    EXPECT_EQ(device().interruptMask(), 0x3u);
    EXPECT_EQ(hw(0x170), 117u);
    // The 0x400 is not brought back: processing sources do not survive an FPGA reset, unlike the
    // NTSC position above.
    EXPECT_EQ(hw(0x100), 0u);
    EXPECT_EQ(hw(0x050), 0u) << "I2C left as the reset left it";
}

// A register object that counts its deletion.
struct CountedReg : RegIO<unsigned int> {
    // Address 0 is not accessed, because Read and Write are both overridden without touching
    // hardware. The counter belongs to the test and so outlives the object.
    explicit CountedReg(int& deleted) : RegIO<unsigned int>(0), deleted(deleted) {}
    ~CountedReg() override { ++deleted; }
    // 7 differs from the 0 that an empty handle reads, so the test can see that the call reached
    // the object.
    unsigned int Read() override { return 7; }
    int Write(const unsigned int&) override { return 0; }
    int& deleted;
};

TEST_F(FPGARegsTest, HandleOwnsOneObject)
{
    int deleted = 0;
    {
        Reg<unsigned int> empty;
        // A handle without an object reads 0 and accepts writes with result 0, so using it does
        // not fail.
        EXPECT_EQ(empty.Read(), 0u);
        EXPECT_EQ(empty.Write(5), 0);

        Reg<unsigned int> handle;
        // The handle takes over the raw pointer; the test does not delete it.
        handle = new CountedReg(deleted);
        EXPECT_EQ(handle.Read(), 7u);
        handle = new CountedReg(deleted);
        EXPECT_EQ(deleted, 1) << "assigning replaces and deletes the old object";
    }
    // The second object went with the handle at the end of the inner block. The block lets the
    // count be checked after that.
    EXPECT_EQ(deleted, 2);
}

// The head link as a pipe: the frames a register write sends.
class HeadLinkTest : public FPGARegsTest {
protected:
    void SetUp() override
    {
        FPGARegsTest::SetUp();
        // Non-blocking, so that reading an empty pipe in sent() returns at once instead of hanging
        // the test.
        ASSERT_EQ(pipe2(fds, O_NONBLOCK), 0);
    }
    void TearDown() override
    {
        close(fds[0]);
        close(fds[1]);
        FPGARegsTest::TearDown();
    }
    // Takes out what the pipe holds, up to 64 bytes or sixteen frames, so the next call sees only
    // newer frames. A failed read, as on an empty pipe, gives an empty vector.
    std::vector<uint8_t> sent()
    {
        uint8_t buffer[64];
        ssize_t n = read(fds[0], buffer, sizeof buffer);
        return std::vector<uint8_t>(buffer, buffer + (n > 0 ? n : 0));
    }
    int fds[2] = {-1, -1};
};

TEST_F(HeadLinkTest, FramesCarryTheLowSixteenBits)
{
    // All three use register number 9 and the same pipe, so the frames differ only by the kind of
    // register.
    FpgaRegIO<unsigned int> fpgaReg(9, fds[1]);
    ImagerRegIO<unsigned int> imagerReg(9, fds[1]);
    HbRegIO<unsigned int> hbReg(9, fds[1]);
    // The value goes high byte first: 0x12, then 0x34. The first two kinds send a leading code and
    // then the register number; the third sends the number first and then 0.
    const struct {
        RegIO<unsigned int>& reg;
        std::vector<uint8_t> frame;
    } cases[] = {
        {fpgaReg, {0x05, 0x09, 0x12, 0x34}},
        {imagerReg, {0x15, 0x09, 0x12, 0x34}},
        {hbReg, {0x09, 0x00, 0x12, 0x34}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.reg.Write(0xABCD1234), 0);
        EXPECT_EQ(sent(), c.frame);
        EXPECT_EQ(c.reg.Read(), 0xABCD1234u) << "the shadow keeps all 32 bits";
    }
}

TEST_F(HeadLinkTest, UartThatNeverEmptiesFailsTheWrite)
{
    device().setUartStuck(true);
    HbRegIO<unsigned int> reg(3, fds[1]);
    // The frame has gone out in full, as the four bytes below show, but the write still reports 2
    // because the UART does not empty.
    EXPECT_EQ(reg.Write(1), 2);
    EXPECT_EQ(sent().size(), 4u);
    // The shadow takes the value even when the write fails, so only the result of Write tells of
    // the failure.
    EXPECT_EQ(reg.Read(), 1u);

    // A link that takes no frame fails at once.
    FpgaRegIO<unsigned int> closed(3, -1);
    // Descriptor -1 cannot be written to. The result is the same 2 as for the stuck UART, so the
    // code does not tell the two failures apart.
    EXPECT_EQ(closed.Write(1), 2);
}

}  // namespace
}  // namespace lmsx::test
