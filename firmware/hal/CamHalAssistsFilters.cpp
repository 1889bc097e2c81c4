// The facade's gradient filters, chamfer distance map and Bayer conversion,
// each on the engine and in software over the same arithmetic.
#include <cstring>
#include <vector>

#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "hal/CamHalAssistsSupport.h"
#include "runtime/portstead/MutexHold.h"
#include "sensorhw/ImageEngine.h"
#include "vxworks/console.h"

namespace lmsx {

using namespace assists;

namespace {

constexpr uint32_t kFilterRotationDy = 0x4000;
constexpr uint32_t kSeedOffset = 0x140000;  // above the tool area's bottom: room for a 1280x1024 map
constexpr uint32_t kDistanceCode = 0x0C718000;
constexpr uint32_t kDistanceBackwardDy = 250;
constexpr uint32_t kDistanceForwardDy = 0x40FA;
constexpr TY_IMAGE_PROCESSING kDistanceBackward = 0x602;
constexpr TY_IMAGE_PROCESSING kDistanceToSdram = 0x402;
constexpr TY_IMAGE_PROCESSING kDistanceToSram = 0x802;
constexpr TY_IMAGE_PROCESSING kBayerGrey = 0x40C;
// Each flag is OR'd with the Bayer start colour into one register word, so the two stay apart only
// while the colour is in 0 to 3.
constexpr uint32_t kBayerPlanesFlag = 4;
constexpr uint32_t kBayerGreyFlag = 8;

}  // namespace

// The engine paths call this before they touch a register and return 2 when it fails. The level
// index is tested first because it then indexes m_level. The right and bottom edges may touch the
// level's border: in a level 640 wide, x = 2 with width 638 fits, and width 640 does not. A buffer
// whose bus address is 0 is refused because the engine could not write to it.
bool CamHal::levelWindowFits(int level, int x, int y, int width, int height, const void* output) const
{
    if (level < 0 || level > kTopLevel || output == nullptr || sysBusAddress(output) == 0) {
        return false;
    }
    const PyramidLevel& source = *m_level[level];
    // The length word carries even widths only, and the engine reads the window whole.
    return x >= 0 && y >= 0 && width >= 1 && height >= 1 && (width & 1) == 0 &&
           x + width <= static_cast<int>(source.width) && y + height <= static_cast<int>(source.height);
}

// Loads the addresses and lengths but starts nothing; the caller writes the control word last.
// Here source A is the output buffer and source B the image. The caller must hold m_sync_camhal
// and have passed levelWindowFits, since a width above the level's would wrap the unsigned
// subtraction for length A.
void CamHal::ldLevelWindow(int level, int x, int y, int width, int height, const void* output)
{
    const PyramidLevel& source = *m_level[level];
    m_cpApex->ldImageProcessingSourceA(sysBusAddress(output));
    // Pixels to skip from the end of one window row to the start of the next, counted in pairs: a
    // window 320 wide in a level 640 wide gives 160.
    m_cpApex->ldImageProcessingLengthA((source.width - static_cast<uint32_t>(width)) / 2);
    m_cpApex->ldImageProcessingSourceB(source.address + static_cast<uint32_t>(x) +
                                       static_cast<uint32_t>(y) * source.width);
    m_cpApex->ldImageProcessingLengthB(lengthWord(static_cast<uint32_t>(width), static_cast<uint32_t>(height)));
}

int CamHal::applyImageFilterHw(uint32_t code, int level, int x, int y, int width, int height, int16_t* output)
{
    MutexHold hold(m_sync_camhal);
    if (!levelWindowFits(level, x, y, width, height, output)) {
        return 2;
    }
    // Must come before the start: a done flag left from an earlier run would end the poll at once,
    // with the output not yet written.
    m_cpApex->clearInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE);
    ldLevelWindow(level, x, y, width, height, output);
    m_cpApex->ldImageProcessingRotationDx(code);
    m_cpApex->ldImageProcessingRotationDy(kFilterRotationDy);
    m_cpApex->ldImageProcessingControl(kFilter, true, true, false);
    if (!pollInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE, kEnginePolls)) {
        conPrintf("applyImageFilter() hung up.\n");
        m_cpApex->printStatus();
        return 2;
    }
    // The engine writes to memory behind the CPU's cache, so old lines are dropped before the
    // caller reads. The size is one int16_t per pixel plus 4 bytes at the end, where the software
    // path stores its sum: 320 x 240 gives 153604 bytes, and output must have room for them.
    invalidateDataCache(output, static_cast<uint32_t>(2 * width * height + 4));
    return 0;
}

// Gives the same output layout as applyImageFilterHw, but accepts odd widths, since no length word
// is involved. It reads the CPU's copy of the level.
int CamHal::applyImageFilterSw(uint32_t code, int level, int x, int y, int width, int height, int16_t* output)
{
    MutexHold hold(m_sync_camhal);
    if (level < 0 || level > kTopLevel || output == nullptr || x < 0 || y < 0 || width < 1 || height < 1) {
        return 2;
    }
    const PyramidLevel& source = *m_level[level];
    if (x + width > static_cast<int>(source.width) || y + height > static_cast<int>(source.height)) {
        return 2;
    }
    // The window is copied out row by row because the algorithm is called with a stride equal to
    // the width, not the level's.
    std::vector<unsigned char> window(static_cast<size_t>(width) * height);
    for (int row = 0; row < height; ++row) {
        std::memcpy(&window[static_cast<size_t>(row) * width], m_cpuImage[level] + (y + row) * source.width + x,
                    static_cast<size_t>(width));
    }
    uint32_t sum = 0;
    const int result = applyImageFilterSwAlgorithm(code, width, height, window.data(), output, sum);
    if (result == 0) {
        // The sum follows the last pixel. With an odd pixel count that spot is not 4-byte aligned,
        // which memcpy handles and a direct 32-bit store might not.
        std::memcpy(output + static_cast<size_t>(width) * height, &sum, 4);
    }
    return result;
}

// Takes no lock and expects a packed window. The sum is handed back separately, so placing it
// behind the pixels is left to the caller.
int CamHal::applyImageFilterSwAlgorithm(uint32_t code, int width, int height, const unsigned char* window,
                                        int16_t* output, uint32_t& sum)
{
    if (!sensorhw::engine::gradient3x3(code, window, static_cast<size_t>(width), width, height, output, sum)) {
        conPrintf("CamHal::applyImageFilterSwAlgorithm: unsupported filter\n");
        return 2;
    }
    return 0;
}

int CamHal::applySobelFilterHw(int level, int x, int y, int width, int height, uint32_t* output)
{
    MutexHold hold(m_sync_camhal);
    if (!levelWindowFits(level, x, y, width, height, output)) {
        return 2;
    }
    ldLevelWindow(level, x, y, width, height, output);
    m_cpApex->ldImageProcessingControl(kSobelPair, true, true, false);
    // This path waits for the engine to stop rather than for the done interrupt, which is why it
    // does not clear the flag first.
    if (!pollEngineStopped(kEnginePolls)) {
        conPrintf("applySobelFilterHw() hung up.\n");
        m_cpApex->printStatus();
        return 2;
    }
    // One 32-bit word per pixel and two more at the end: 320 x 240 gives 307208 bytes.
    invalidateDataCache(output, static_cast<uint32_t>((width * height + 2) * 4));
    return 0;
}

// Here level points to packed pixels and is not a level number. Each output needs room for width *
// height + 2 values, because its 32-bit sum is stored behind the pixels. No member state is used,
// so no lock is taken.
int CamHal::applySobelFilterSw11(const unsigned char* level, int width, int height, int16_t* horizontal,
                                 int16_t* vertical)
{
    uint32_t horizontalSum = 0;
    uint32_t verticalSum = 0;
    sensorhw::engine::sobelPair(level, static_cast<size_t>(width), width, height, horizontal, horizontalSum, vertical,
                                verticalSum);
    const size_t pixels = static_cast<size_t>(width) * height;
    std::memcpy(horizontal + pixels, &horizontalSum, 4);
    std::memcpy(vertical + pixels, &verticalSum, 4);
    return 0;
}

// An empty map counts as success and leaves output untouched.
int CamHal::calcDistanceMapSw(const int16_t* edges, int width, int height, unsigned char* output)
{
    MutexHold hold(m_sync_camhal);
    if (width < 1 || height < 1) {
        return 0;
    }
    // Room for a border of one pixel on every side: a 6 x 4 map needs 8 x 6 = 48 bytes.
    std::vector<uint8_t> scratch(static_cast<size_t>(width + 2) * (height + 2));
    sensorhw::engine::chamferDistanceMap(edges, width, height, scratch.data(), output);
    return 0;
}

// Builds the map in two engine passes over a bordered seed image in SDRAM: a backward pass that
// works on the seed, then a forward pass that reads it and delivers the map. The location of
// target decides how the second pass is set up. A timeout in either pass makes the result 2,
// though the later steps still run, so output counts only when 0 is returned.
int CamHal::calcDistanceMapHw(const int16_t* edges, int width, int height, uint32_t target, unsigned char* output)
{
    MutexHold hold(m_sync_camhal);
    const uint32_t W = static_cast<uint32_t>(width) + 2;
    const uint32_t H = static_cast<uint32_t>(height) + 2;
    const uint32_t seed = m_fsdram_bottom + kSeedOffset;
    const uint32_t outputAddress = sysBusAddress(output);
    // The padded width must be even for the length word, and the seed must
    // stay below the templates.
    if (width < 1 || height < 1 || (W & 1) != 0 || H >= 2048 || seed + W * H > m_template_current ||
        outputAddress == 0) {
        return 2;
    }
    auto* seedBytes = static_cast<uint8_t*>(sysBusToHost(seed, W * H));
    if (seedBytes == nullptr) {
        return 2;
    }
    std::vector<uint8_t> padded(static_cast<size_t>(W) * H);
    sensorhw::engine::chamferSeed(edges, width, height, padded.data());
    // After the reversal, rising addresses run from the map's bottom right to its top left, so
    // padded byte i lies at W * H - 1 - i.
    std::copy(padded.rbegin(), padded.rend(), seedBytes);  // the last pixel first

    int result = 0;
    m_cpApex->clearInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE);
    m_cpApex->ldImageProcessingSourceA(0);
    // This register takes the seed as an offset into SDRAM, while source B takes its full bus
    // address.
    m_cpApex->ldImageProcessingScaling(seed - m_sdramStart);
    m_cpApex->ldImageProcessingLengthA(0);
    m_cpApex->ldImageProcessingSourceB(seed);
    m_cpApex->ldImageProcessingLengthB(lengthWord(W, H));
    m_cpApex->ldImageProcessingRotationDx(kDistanceCode);
    m_cpApex->ldImageProcessingRotationDy(kDistanceBackwardDy);
    m_cpApex->ldImageProcessingControl(kDistanceBackward, true, true, false);
    if (!pollInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE, kEnginePolls)) {
        conPrintf("calcDistanceMapHw() backward hung up.\n");
        m_cpApex->printStatus();
        result = 2;
    }

    // Without this second clear, the forward poll would accept the backward pass's completion.
    m_cpApex->clearInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE);
    invalidateDataCache(output, static_cast<uint32_t>(width * height));
    m_cpApex->ldImageProcessingLengthA(0);
    // The start of the buffer's last row, which holds the map's top border row because the seed is
    // reversed. With W = 642 and H = 482 it lies 642 * 481 = 308802 bytes above the seed.
    m_cpApex->ldImageProcessingSourceB(seed + W * (H - 1));
    m_cpApex->ldImageProcessingLengthB(lengthWord(W, H - 1));
    m_cpApex->ldImageProcessingRotationDx(kDistanceCode);
    m_cpApex->ldImageProcessingRotationDy(kDistanceForwardDy);
    // By range: on this board SRAM lies above SDRAM.
    const bool toSdram = !(target >= m_sramStart && target < m_sramEnd);
    const bool r8 = usesR8Fpga(m_PreInitPlatformType);
    if (toSdram) {
        m_cpApex->ldImageProcessingSourceA(outputAddress);
        m_cpApex->ldImageProcessingScaling(target - m_sdramStart);
        m_cpApex->ldImageProcessingControl(kDistanceToSdram, true, true, false);
    } else if (r8) {
        // In this case the engine is given the SRAM target instead of output, as a doubled offset:
        // 0x1000 into SRAM becomes 0x2000. The map therefore has to be copied to output after the
        // run.
        m_cpApex->ldImageProcessingSourceA(m_sramStart | kDecimationFlag | ((target - m_sramStart) * 2));
        m_cpApex->ldImageProcessingControl(kFilter, true, true, false);
    } else {
        m_cpApex->ldImageProcessingSourceA(outputAddress);
        m_cpApex->ldImageProcessingScaling(target - m_sramStart);
        m_cpApex->ldImageProcessingControl(kDistanceToSram, true, true, false);
    }
    if (!pollInterrupt(CpApex::INT_IMAGE_PROCESSING_DONE, kEnginePolls)) {
        conPrintf("calcDistanceMapHw() forward hung up.\n");
        m_cpApex->printStatus();
        result = 2;
    }
    if (!toSdram && r8) {
        const size_t bytes = static_cast<size_t>(width) * height;
        const auto* map = static_cast<const uint8_t*>(sysBusToHost(target, bytes));
        if (map == nullptr) {
            return 2;
        }
        std::memcpy(output, map, bytes);
    }
    return result;
}

// Two engine runs over the same raw image, first the colour planes (3 * W * H bytes), then grey (W
// * H bytes). A timeout in the first still lets the grey run go ahead, but the call then returns
// 2.
int CamHal::bayer2RgbgHw(unsigned char* planes, unsigned char* grey)
{
    MutexHold hold(m_sync_camhal);
    const uint32_t W = m_level[0]->width;
    const uint32_t H = m_level[0]->height;
    const uint32_t planesAddress = sysBusAddress(planes);
    const uint32_t greyAddress = sysBusAddress(grey);
    if (planesAddress == 0 || greyAddress == 0) {
        return 2;
    }
    const auto start = static_cast<uint32_t>(getBayerStartColorForCurrentFOV());
    int result = 0;
    m_cpApex->ldImageProcessingSourceA(planesAddress);
    m_cpApex->ldImageProcessingLengthA(0);
    m_cpApex->ldImageProcessingSourceB(m_fpgaBayerAddr | kSdramFlag);
    m_cpApex->ldImageProcessingLengthB(lengthWord(W, H));
    m_cpApex->ldImageProcessingRotationDx(start | kBayerPlanesFlag);
    m_cpApex->ldImageProcessingControl(kBayer, true, true, false);
    invalidateDataCache(planes, 3 * W * H);
    if (!pollEngineStopped(kEnginePolls)) {
        conPrintf("bayer2RgbHw() RGB hung up.\n");
        m_cpApex->printStatus();
        result = 2;
    }
    // Source B and both lengths are not loaded again, so the grey run relies on the values set for
    // the planes.
    m_cpApex->ldImageProcessingSourceA(greyAddress);
    m_cpApex->ldImageProcessingRotationDx(start | kBayerGreyFlag);
    m_cpApex->ldImageProcessingScaling(m_fpgaImageCurrent[0]);
    m_cpApex->ldImageProcessingControl(kBayerGrey, true, true, false);
    invalidateDataCache(grey, W * H);
    if (!pollEngineStopped(kEnginePolls)) {
        conPrintf("bayer2GrayHw() Gray hung up.\n");
        m_cpApex->printStatus();
        return 2;
    }
    // Reached only after the grey run has finished. The decimation state goes back to level 0, and
    // level 1 is made again at once if m_ntscLevel asks for it, with the wait completed while the
    // lock is still held.
    m_decimatedLevel = 0;
    if (m_ntscLevel == 1) {
        bool mustWait = false;
        decimateHw(1, false, mustWait);
        waitForDecimationComplete();
    }
    return result;
}

// Converts from the CPU's copy of level 0 and, unlike bayer2RgbgHw, leaves the decimation state
// alone.
int CamHal::bayer2RgbgSw(unsigned char* planes, unsigned char* grey)
{
    MutexHold hold(m_sync_camhal);
    sensorhw::engine::bayerToPlanes(m_cpuImage[0], static_cast<int32_t>(m_level[0]->width),
                                    static_cast<int32_t>(m_level[0]->height),
                                    static_cast<uint32_t>(getBayerStartColorForCurrentFOV()), planes, grey);
    return 0;
}

}  // namespace lmsx
