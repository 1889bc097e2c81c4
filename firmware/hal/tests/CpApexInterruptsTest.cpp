// The driver's interrupt operations against the simulated controller, and
// the image-processing engine's loaders.
#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "HalTestSupport.h"
#include "runtime/rootwork/ROIData.h"
#include "vxworks/intLib.h"

namespace lmsx::test {
namespace {

namespace fpga = sensorhw::fpga;

using CpApexInterruptsTest = HalTest;

// Drives the driver through apex and reads the outcome from the simulated device, with device()
// for its interrupt state and FIFO and hw() for its registers. A source has a pending bit, which
// raiseInterrupt sets and a clear call takes away, and a separate mask bit, which decides whether
// the pending bit counts as status. The line test adds a handler, reached through gHandler, that
// masks a source instead of acknowledging it. The later tests check the exact bits a loader writes
// and the ones it leaves alone.
TEST_F(CpApexInterruptsTest, StatusNeedsTheMaskRegisterDoesNot)
{
    device().raiseInterrupt(CpApex::INT_TRIGGER);
    EXPECT_FALSE(apex->getInterruptStatus(CpApex::INT_TRIGGER));
    EXPECT_TRUE(apex->getInterruptReg(CpApex::INT_TRIGGER));
    apex->setInterrupt(CpApex::INT_TRIGGER, true);
    EXPECT_TRUE(apex->getInterruptStatus(CpApex::INT_TRIGGER));
    EXPECT_FALSE(apex->getInterruptStatus(CpApex::INT_PRODUCT_SELECT));
}

TEST_F(CpApexInterruptsTest, MaskChangesOneSourceAtATime)
{
    apex->setInterruptMask(0x5);
    apex->setInterrupt(CpApex::INT_IMAGER_IDLE, true);
    apex->setInterrupt(static_cast<CpApex::intSourceId>(32), true);
    unsigned int mask = 0;
    apex->getInterruptMask(mask);
    EXPECT_EQ(mask, 0x5u | 1u << 20) << "an id of 32 or more enables nothing";
    // 34 AND 31 is 2, so this clears bit 2: 0x5 becomes 0x1 and bit 20 stays.
    apex->setInterrupt(static_cast<CpApex::intSourceId>(34), false);
    EXPECT_EQ(device().interruptMask(), 0x1u | 1u << 20) << "disabling takes the id AND 31";
}

TEST_F(CpApexInterruptsTest, ClearingAcknowledgesWithoutUnmasking)
{
    apex->setInterruptMask(0xFF);
    // Source 0 is for the single clear and 2, 3, 4 and 6 for clearIOInterrupt; 1, 17 and 20 lie
    // outside its ranges, 1 and 20 right at the edges. Sources 17 and 20 are not in the mask 0xFF
    // and still become pending.
    for (int source : {0, 1, 2, 3, 4, 6, 17, 20}) {
        device().raiseInterrupt(source);
    }
    apex->clearInterrupt(CpApex::INT_IMAGE_CAPTURED);
    EXPECT_FALSE(apex->getInterruptReg(CpApex::INT_IMAGE_CAPTURED));
    apex->clearIOInterrupt();
    EXPECT_EQ(device().interruptPending(), (1u << 1) | (1u << 17) | (1u << 20)) << "sources 2-15 and 21-26";
    apex->clearAllInterrupt();
    EXPECT_EQ(device().interruptPending(), 0u);
    EXPECT_EQ(device().interruptMask(), 0xFFu) << "the mask is left as it was";
    EXPECT_EQ(hw(fpga::kInterruptClear), 0u);
}

TEST_F(CpApexInterruptsTest, DigitalInputsAcknowledgeTheirSources)
{
    const struct {
        CpApex::digInputId input;
        int source;
    } cases[] = {
        {CpApex::DIG_IN_TRIGGER, 2},
        {CpApex::DIG_IN_PRODUCT_SELECT, 4},
        {CpApex::DIG_IN_TRIGGER_RELEASE, 3},
        {CpApex::DIG_IN_SHORT_CIRCUIT, 1},
    };
    for (const auto& c : cases) {
        // All four sources are pending (0x1E), so clearing a wrong or an extra bit shows. For the
        // trigger, source 2, 0x1E must become 0x1A.
        for (int source : {1, 2, 3, 4}) {
            device().raiseInterrupt(source);
        }
        apex->clearDigInStat(c.input);
        EXPECT_EQ(device().interruptPending(), 0x1Eu & ~(1u << c.source)) << c.input;
        // Three sources are still pending here; the next case must start with none.
        apex->clearAllInterrupt();
    }
    const int32_t errors = systemErrorCount();
    device().raiseInterrupt(2);
    // Id 4 names no input, so the call counts one error and must leave the pending trigger alone.
    apex->clearDigInStat(static_cast<CpApex::digInputId>(4));
    EXPECT_EQ(systemErrorCount(), errors + 1) << "error 246";
    EXPECT_EQ(device().interruptPending(), 1u << 2);
}

// A handler in the manner of the firmware's: one source per call, in a fixed
// order, disabled in the mask as it is handled; the task re-enables it.
struct OneSourceHandler {
    CpApex* apex;
    // Guards handled, which the test reads while the interrupt line may be calling run().
    std::mutex mutex;
    std::vector<int> handled;

    // Serves the first source in kOrder that is both pending and enabled, then returns. Any others
    // keep the line active, so each gets a call of its own.
    void run()
    {
        static constexpr CpApex::intSourceId kOrder[] = {CpApex::INT_TRIGGER, CpApex::INT_TRIGGER_RELEASE,
                                                        CpApex::INT_SHORT_CIRCUIT, CpApex::INT_IMAGE_CAPTURED,
                                                        CpApex::INT_IMAGER_IDLE};
        for (CpApex::intSourceId source : kOrder) {
            if (apex->getInterruptStatus(source)) {
                // The source is not acknowledged here, so masking it is what ends its hold on the
                // line. Without this, the same source would be found again at the next call.
                apex->setInterrupt(source, false);
                std::lock_guard<std::mutex> lock(mutex);
                handled.push_back(source);
                return;
            }
        }
    }
    std::vector<int> seen()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return handled;
    }
};

// The routine is connected with argument 0, so it finds its handler here. Null means that there is
// nothing to run.
OneSourceHandler* gHandler = nullptr;
std::mutex gHandlerMutex;

void lineNineteen(intptr_t)
{
    // Held through the whole run(), so whoever changes gHandler under this mutex knows that no
    // call is still using the old handler.
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    if (gHandler != nullptr) {
        gHandler->run();
    }
}

TEST_F(CpApexInterruptsTest, LevelLineServesSourcesInOrderAndAgainWhenUnmasked)
{
    OneSourceHandler handler{apex, {}, {}};
    {
        std::lock_guard<std::mutex> lock(gHandlerMutex);
        // Set before the line is connected and enabled, so that the first interrupt already finds
        // the handler.
        gHandler = &handler;
    }
    ASSERT_EQ(intConnect(sensorhw::kFpgaInterruptLine, lineNineteen, 0), OK);
    ASSERT_EQ(intEnable(sensorhw::kFpgaInterruptLine), OK);

    // Several sources pending at once, all enabled in one write.
    for (int source : {0, 3, 2, 20}) {
        device().raiseInterrupt(source);
    }
    apex->setInterruptMask((1u << 0) | (1u << 2) | (1u << 3) | (1u << 20));
    // Four sources need four calls of run(). After the fourth all of them are masked and the line
    // falls quiet.
    ASSERT_TRUE(eventually([&] { return handler.seen().size() == 4; }));
    // They were raised as 0, 3, 2, 20; the order seen is that of kOrder, with source 1 passed over
    // because it is not pending.
    EXPECT_EQ(handler.seen(), (std::vector<int>{2, 3, 0, 20}));

    // A source acknowledged by nobody stays pending while masked, and fires
    // again as soon as its task re-enables it.
    EXPECT_TRUE(apex->getInterruptReg(CpApex::INT_IMAGE_CAPTURED));
    apex->setInterrupt(CpApex::INT_IMAGE_CAPTURED, true);
    ASSERT_TRUE(eventually([&] { return handler.seen().size() == 5; }));
    EXPECT_EQ(handler.seen().back(), 0);

    // Acknowledged before re-enabling, it stays quiet.
    apex->clearInterrupt(CpApex::INT_IMAGE_CAPTURED);
    apex->setInterrupt(CpApex::INT_IMAGE_CAPTURED, true);
    // Nothing signals that an interrupt did not come, so the test waits a fixed time and checks
    // that the count is still 5.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(handler.seen().size(), 5u);

    intDisable(sensorhw::kFpgaInterruptLine);
    // The handler is a local object. Taking the mutex waits out a call in progress, and a later
    // one would find null instead of a dead object.
    std::lock_guard<std::mutex> lock(gHandlerMutex);
    gHandler = nullptr;
}

TEST_F(CpApexInterruptsTest, ToolPreparationRetriesOnceThenReportsBusy)
{
    EXPECT_TRUE(apex->prepareForToolExecution("idle"));
    // A capture that never ends keeps the engine's busy bit 0 set.
    device().setCaptureHandler([](const sensorhw::CaptureRequest&) { return std::optional<uint32_t>(); });
    apex->captureImage(false, CAPTURE_IMAGE);
    // Raised after the capture has started, so it is prepareForToolExecution that must acknowledge
    // it, even though that call returns false.
    device().raiseInterrupt(CpApex::INT_ERROR_18);
    const int32_t errors = systemErrorCount();
    EXPECT_FALSE(apex->prepareForToolExecution("busy"));
    EXPECT_EQ(systemErrorCount(), errors + 2) << "error 286 at each busy sighting";
    EXPECT_FALSE(apex->getInterruptReg(CpApex::INT_ERROR_18));
}

TEST_F(CpApexInterruptsTest, EngineStateComesFromTheStatus)
{
    EXPECT_TRUE(apex->isImageProcessingIdle());
    EXPECT_TRUE(apex->CheckFpgaIsIdle());
    EXPECT_TRUE(apex->isInFifoEmpty());
    // The flags start true so that the false values below must have been written by the call.
    bool chamfer = true;
    bool decimation = true;
    bool filter = true;
    apex->getHwAssistStatus(chamfer, decimation, filter);
    EXPECT_FALSE(chamfer || decimation || filter) << "no assists at first";
    const unsigned int word = 5;
    apex->ldImageProcessingInFifo(&word, 1);
    EXPECT_FALSE(apex->isInFifoEmpty());
    EXPECT_FALSE(apex->isInFifoHalfFull());
}

TEST_F(CpApexInterruptsTest, FifoLoadersMarkTheEnd)
{
    const unsigned int words[] = {1, 2, 3};
    apex->ldImageProcessingInFifo(words, 1);
    EXPECT_EQ(device().fifoWords(), (std::vector<uint32_t>{0x80000001}));
    // Empties the FIFO; otherwise the words of the last load would stand before the new ones in
    // fifoWords().
    apex->resetInputFifo();
    apex->ldImageProcessingInFifo(words, 3);
    EXPECT_EQ(device().fifoWords(), (std::vector<uint32_t>{1, 2, 0x80000003}));
    apex->resetInputFifo();

    // A region of several rows, moved by a quarter pixel.
    tagRECT fov{0, 0, 639, 479};
    ROIData region(fov);
    ROIData::RECTANGLE rect{10, 3, 309, 6, 0.0f, 0.0f, 0.0f};
    ASSERT_NE(region.SetROI(&rect), nullptr);
    region.SetTranslation({0.25f, 0.0f});
    const int count = region.GetNumberOfSegments();
    // The split load below needs a first segment that is not also the last one.
    ASSERT_GE(count, 2);
    std::vector<uint32_t> expected;
    // GetNextSegment moves a position kept in the region, and the loader reads from that same
    // position, so each pass must first go back to the start.
    region.ResetListPointer();
    for (int i = 0; i < count; ++i) {
        const ROIData::SEGMENT_INFO segment = *region.GetNextSegment();
        const auto length = static_cast<uint32_t>(segment.length);
        const auto x = static_cast<uint32_t>(segment.x * 16384.0f);
        const auto y = static_cast<uint32_t>(segment.y * 16384.0f);
        // Each segment takes two words. Bit 31 of the first is the end mark, and the length is
        // split at bit 7: 300 would give 2 here and 44 in the second word. The coordinates have
        // the low 25 bits.
        expected.push_back((i == count - 1 ? 0x80000000u : 0) | (length >> 7) << 25 | x);
        expected.push_back((length & 0x7F) << 25 | y);
    }
    // Checks the test's own expectation first: 10.25 * 16384 is 167936, so the quarter pixel has
    // reached the segment.
    ASSERT_EQ(expected[0] & 0x01FFFFFFu, static_cast<uint32_t>(10.25f * 16384)) << "14 fraction bits";

    // In two calls without the mark: only the region's last segment is marked.
    region.ResetListPointer();
    apex->ldImageProcessingInFifo(&region, 1, false);
    // The position is not reset between the calls, so this one goes on with the second segment.
    apex->ldImageProcessingInFifo(&region, count - 1, false);
    EXPECT_EQ(device().fifoWords(), expected);

    // With the mark, the call's last segment is marked too.
    apex->resetInputFifo();
    region.ResetListPointer();
    apex->ldImageProcessingInFifo(&region, 1, true);
    // The mark goes into the first word of the pair only; the y word is unchanged.
    EXPECT_EQ(device().fifoWords(), (std::vector<uint32_t>{expected[0] | 0x80000000u, expected[1]}));

    // Segments of 4191 pixels at (10, 1) and (10, 2): the length's bits 7-12
    // (32) in bits 25-30 of the first word, its bits 0-6 (95) in bits 25-31
    // of the second, under 14 fraction bits of x and y.
    apex->resetInputFifo();
    // A length above 4095 sets length bit 12, which lands in bit 30, right below the end mark. A
    // length of 8192 would run into the mark itself.
    ROIData wide(tagRECT{0, 0, 8191, 3});
    ROIData::RECTANGLE run{10, 1, 4200, 2, 0.0f, 0.0f, 0.0f};
    ASSERT_NE(wide.SetROI(&run), nullptr);
    ASSERT_EQ(wide.GetNumberOfSegments(), 2);
    wide.ResetListPointer();
    apex->ldImageProcessingInFifo(&wide, 2, false);
    EXPECT_EQ(device().fifoWords(),
              (std::vector<uint32_t>{0x40028000, 0xBE004000, 0xC0028000, 0xBE008000}));
}

TEST_F(CpApexInterruptsTest, ParameterRecordsLoadByTheirCode)
{
    // Registers start from values no record gives, so one left alone reads
    // apart from one written 0. The control register's starts nothing.
    constexpr uint32_t kKept = 0x5A5A5A5A;
    constexpr uint32_t kControlKept = 0x10;  // the FIFO-restore pulse
    // The values differ, so a register loaded from the wrong field shows. 0x12, 0x34 and 1 form
    // the threshold word 0x11234: bits 8-15, bits 0-7 and enable bit 16.
    ImageProcessingParams params{0, 0xA, 0, 0xB, 0xC, 0xD, 0xE, 0x12, 0x34, 1};
    // Code 6 loads without touching the control register, and 7 leaves all six registers alone.
    // Codes 9 and 10 also write the code with 0x40 added, and 9 leaves the threshold enable bit
    // clear.
    const struct {
        uint32_t code;
        uint32_t sourceA, sourceB, lengthB, dx, thresholds, control;
    } cases[] = {
        {6, kKept, 0xB, 0xC, 0xD, 0x11234, kControlKept},
        {7, kKept, kKept, kKept, kKept, kKept, kControlKept},
        {9, kKept, 0xB, 0xC, 0xD, 0x1234, 0x49},
        {10, 0xA, 0xB, 0xC, kKept, kKept, 0x4A},
    };
    for (const auto& c : cases) {
        device().reset();
        apex->initFPGARegs();
        for (uint32_t offset : {0x100u, 0x108u, 0x10Cu, 0x114u, 0x128u}) {
            // Must follow initFPGARegs, which writes registers itself, 0x128 among them, and would
            // wipe out the marker.
            device().writeRegister(sensorhw::kFpgaRegisterBase + offset, kKept);
        }
        device().writeRegister(sensorhw::kFpgaRegisterBase + 0x120, kControlKept);
        params.operation = c.code;
        apex->ldImageProcessingParams(params);
        EXPECT_EQ(hw(0x100), c.sourceA) << c.code;
        EXPECT_EQ(hw(0x108), c.sourceB) << c.code;
        EXPECT_EQ(hw(0x10C), c.lengthB) << c.code;
        EXPECT_EQ(hw(0x114), c.dx) << c.code;
        EXPECT_EQ(hw(0x128), c.thresholds) << c.code;
        EXPECT_EQ(hw(0x120), c.control) << c.code;
    }
}

TEST_F(CpApexInterruptsTest, ControlWordThresholdsAndPointers)
{
    apex->ldImageProcessingControl(0x402, true, false, true);
    EXPECT_EQ(hw(0x120), 0x402u | 0x40 | 0x80 | 0x100);
    // All three flags are the opposite of the first call's, and none of the bits 0x40, 0x80 and
    // 0x100 is set. The middle flag therefore sets nothing when true. The old 0x402 is gone too,
    // as the whole word is replaced.
    apex->ldImageProcessingControl(2, false, true, false);
    EXPECT_EQ(hw(0x120), 2u);

    apex->setRejectThreshold(0x1AB);
    apex->setStreakThreshold(300, true);
    // The setters share one register and each must keep the other's bits: 0x1AB leaves 0xAB, 300
    // (0x12C) leaves 0x2C, and the enable is bit 16.
    EXPECT_EQ(hw(0x128), 0x12CABu);
    apex->setStreakThreshold(300, false);
    EXPECT_EQ(hw(0x128), 0x2CABu) << "300 AND 0xFF in bits 8-15, enable clear, reject kept";

    // All ones show which bits each pointer keeps: the CPU and last-output pointers are multiples
    // of 4 below 2^26, the other two are even.
    apex->ldCpuPtr(0xFFFFFFFF);
    apex->ldSramPtr(0xFFFFFFFF);
    apex->ldFpgaImagePtr(0xFFFFFFFF);
    apex->ldComferrLastOutputPtr(0xFFFFFFFF);
    EXPECT_EQ(hw(0x140), 0x03FFFFFCu);
    EXPECT_EQ(hw(0x144), 0x0007FFFEu);
    EXPECT_EQ(hw(0x148), 0x01FFFFFEu);
    EXPECT_EQ(hw(0x14C), 0x03FFFFFCu);

    apex->prepareForComferrExecution(1, 2, 3, 4, 0x12345677, 0x0BCDEF03, 9);
    EXPECT_EQ(hw(0x100), 1u);
    EXPECT_EQ(hw(0x104), 2u);
    EXPECT_EQ(hw(0x108), 3u);
    EXPECT_EQ(hw(0x10C), 4u);
    // The same limits apply on this path: 0x12345677 loses its top bits and its low two.
    EXPECT_EQ(hw(0x140), 0x02345674u);
    EXPECT_EQ(hw(0x14C), 0x03CDEF00u);
    EXPECT_EQ(hw(0x124), 9u);

    // The rotation registers get values first, and the other four still hold 1 to 4, so the zeros
    // below come from the reset.
    apex->ldImageProcessingRotationDx(7);
    apex->ldImageProcessingRotationDy(8);
    apex->resetImageProcessing();
    for (uint32_t offset : {0x100u, 0x104u, 0x108u, 0x10Cu, 0x114u, 0x118u}) {
        EXPECT_EQ(hw(offset), 0u) << std::hex << offset;
    }
}

}  // namespace
}  // namespace lmsx::test
