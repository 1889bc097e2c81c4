// The camera hardware facade: the singleton, bring-up, the FPGA memory map,
// the DAC calibration of the FillFactory imagers and the shell functions.
#include "hal/CamHal.h"

#include <algorithm>
#include <vector>

#include "board/sysBus.h"
#include "hal/KestrelImagers.h"
#include "hal/PPC405GPIO_Kestrel.h"
#include "hal/PPC405GPIO_R8.h"
#include "hal/R8Imagers.h"
#include "hal/SimImagerLink.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemUptime.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// calibrateDacFine() adds its outcome minus one, so outcomes 1, 2 and 3 are reported as errors
// 910, 911 and 912.
constexpr int32_t kErrorDacHung = 910;
// Marks a stored fine value as present. A result of 0x40 is written as 0x140; on reading, a
// non-zero 0xF00 part proves that something was stored, and the low byte gives 0x40 back.
constexpr uint32_t kDacFineStored = 0x100;
constexpr uint32_t kDacFineStoredMask = 0xF00;
constexpr int kDacWindowWidth = 8;
constexpr int kDacWindowHeight = 20;
// With the rows below this makes nine windows. The last one spans columns 1192 to 1199 and rows
// 924 to 943, so all of them lie inside 1280 x 1024.
constexpr int kDacWindowsX[] = {80, 636, 1192};
constexpr int kDacWindowsY[] = {80, 502, 924};
// Bounds and first guess of the raw DAC search; 90 is the midpoint of 53 and 127.
constexpr unsigned int kDacRawLow = 53;
constexpr unsigned int kDacRawHigh = 127;
constexpr unsigned int kDacRawStart = 90;
// A window mean of 117 or less counts as too dark and one above 138 as too bright, so 118 to 138
// is accepted.
constexpr uint32_t kMeanLow = 117;
constexpr uint32_t kMeanHigh = 138;

// Rounds up to a multiple of 128 and leaves exact multiples alone: 1380 becomes 1408, 1408 stays.
uint32_t round128(uint32_t bytes) { return (bytes + 127) & ~127u; }
// The same for multiples of 8: 1380 becomes 1384.
uint32_t round8(uint32_t bytes) { return (bytes + 7) & ~7u; }

bool isWideImager(LMSX_IMAGER_TYPE type)
{
    return type == FILLFACTORY_CMOS_1280_1024_IMAGER || type == Kestrel_1280_1024_CMOS_FILLFACTORY_IMAGER ||
           type == FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER || type == Kestrel_FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER;
}

}  // namespace

const int MAX_COMFERR_LOCATIONS = 128;
// The engine writes it, so it comes from DMA-able processor memory.
uint32_t* comferrOutput = static_cast<uint32_t*>(cacheDmaMalloc(MAX_COMFERR_LOCATIONS * 4 + 16));
int gblEnableChamferDebugOutput = 0;

CamHal* CamHal::mInstance_ = nullptr;
// Both semaphores are created during static initialisation. Instance() takes the first one, so it
// must not be called from static initialisers in other source files, whose order relative to this
// one is not fixed.
SEM_ID CamHal::m_sync_camhal_singleton = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
SEM_ID CamHal::m_sync_camhal = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
int CamHal::m_halInitStatus = 2;
// The constructor reads the m_PreInit values, so they have to be set before the first Instance()
// call; changing them later does not rebuild an existing object.
LMSX_PLATFORM_TYPE CamHal::m_PreInitPlatformType = LMSX_R8_PLATFORM;
LMSX_IMAGER_TYPE CamHal::m_PreInitImagerType = LMSX_INVALID_IMAGER;
int CamHal::m_PreInitMemoryType = 1;
int CamHal::m_comferr_max_bytes_per_batch = 2044;
CamHal::ActualImagerTypeRecorder CamHal::m_recordActualImagerType = nullptr;

// Creates the object on first use, under the singleton lock so that two tasks cannot both build
// it. Returns null when the FPGA configuration failed, so callers must check. Nothing remembers
// that failure: the next call builds the object and tries the configuration again.
CamHal* CamHal::Instance()
{
    MutexHold hold(m_sync_camhal_singleton);
    if (mInstance_ == nullptr) {
        mInstance_ = new CamHal();
        // The constructor cannot return a result, so it leaves it in this static status.
        if (m_halInitStatus != 0) {
            delete mInstance_;
            mInstance_ = nullptr;
        }
    }
    return mInstance_;
}

// Brings the hardware up in dependency order: board object and FPGA, then the engine, the imager,
// the pyramid sizes, the memory layout and finally the engine's pointers. Each stage reads what an
// earlier one set, so steps cannot be swapped freely.
CamHal::CamHal()
    : m_level{},
      m_ntscPtr(0),
      m_systemError(SystemError::Instance()),
      m_systemUptime(SystemUptime::Instance()),
      m_gpio(nullptr),
      m_cpApex(nullptr),
      m_imager(nullptr),
      m_fileIO(nullptr),
      m_invert_mask(0),
      m_trigger_polarity(0),
      m_input_map{},
      m_output_map{},
      m_open_close_map{},
      m_io_struct_map{},
      m_inspection_input_mask(0),
      m_maxFov{},
      m_maxWidth(0),
      m_maxHeight(0),
      m_currentFov{},
      m_width(0),
      m_height(0),
      m_fpgaImageBasic{},
      m_fpgaImageBackup(0),
      m_fpgaImageCurrent{},
      m_fpgaBayerAddr(0),
      m_ntscOverlayAddr(0),
      m_ntscZeroZone(0),
      m_ntscLevel(0),
      m_ntscRowOffset(0),
      m_decimateOnCapture(false),
      m_cpuImage{},
      m_cpuImageSize(0),
      m_fsdram_bottom(0),
      m_template_top(0),
      m_template_current(0),
      m_sram_current(0),
      m_edge_point_addr(0),
      m_last_geo_scale(0),
      m_geoHwAssist(true),
      m_geoPrintf(false),
      m_decimatedLevel(0),
      m_hwChamferAvailable(false),
      m_hwDecimationAvailable(false),
      m_hwFilterAvailable(false),
      m_sramStart(g_memmap_fpga_sram_start),
      m_sramEnd(g_memmap_fpga_sram_start + g_memmap_fpga_sram_size),
      m_sdramStart(g_memmap_fpga_sdram_start),
      m_sdramEnd(g_memmap_fpga_sdram_start + g_memmap_fpga_sdram_size),
      m_comferrLocationWindow(g_memmap_fpga_start + 0x400),
      m_whiteBalanceWindow(g_memmap_fpga_start + 0x8000),
      m_dmaPort(g_memmap_fpga_start + 0x110),
      m_ngcParams{},
      m_sums_list{},
      m_hwCameraHeadVersion(0),
      m_swCameraHeadVersion(0)
{
    // The product descriptor's platform picks the board object.
    if (m_PreInitPlatformType == LMSX_R7_PLATFORM) {
        m_gpio = new PPC405GPIO_R8(PPC405GPIO_R8::kR7FpgaImage);
    } else if (m_PreInitPlatformType == LMSX_R8_PLATFORM) {
        m_gpio = new PPC405GPIO_R8();
    } else {
        m_gpio = new PPC405GPIO_Kestrel();
    }
    m_fileIO = LMSXFileIO::Instance();
    if (m_fileIO == nullptr) {
        conPrintf("CamHal::CamHal() Error - Unable to get LMSXFileIO instance ptr \n");
    }
    // On failure the constructor stops before the imager, levels and image block exist. The
    // destructor tests the same status to know that there is nothing of those to release.
    m_halInitStatus = m_gpio->config_FPGA();
    if (m_halInitStatus != 0) {
        conPrintf("m_halInitStatus = %d\n", m_halInitStatus);
        return;
    }
    m_cpApex = CpApex::Instance();
    m_cpApex->setPlatformType(m_PreInitPlatformType);
    createImager();
    conPrintf("m_hwCameraHeadVersion = 0x%04X\n", m_hwCameraHeadVersion);
    conPrintf("m_swCameraHeadVersion = 0x%04X\n", m_swCameraHeadVersion);

    // createImager() leaves a non-null imager even without a usable head, so no check is needed
    // here.
    m_imager->getMaxFov(m_maxFov);
    m_imager->getMaxFov(m_maxWidth, m_maxHeight);
    for (int level = 0; level < kLevels; ++level) {
        m_level[level] = new PyramidLevel();
    }
    m_level[0]->width = m_maxWidth;
    m_level[0]->height = m_maxHeight;
    for (int level = 1; level < kLevels; ++level) {
        // Halves and rounds down to an even number: 752 gives 376, 188, 94 and then 46, not 47.
        m_level[level]->width = m_level[level - 1]->width / 4 * 2;
        m_level[level]->height = m_level[level - 1]->height / 4 * 2;
    }
    // Both calls need every level's width and height, and the pointer loads below need the
    // addresses these two produce.
    layOutSdram();
    allocateCpuImages();

    setCurrentFov(m_maxFov);
    initDigitalIo();

    m_cpApex->ldSramPtr(m_level[0]->address);
    m_cpApex->ldCpuPtr(sysBusAddress(m_cpuImage[0]));
    m_cpApex->enableNtsc();
    resetTemplate();
    m_cpApex->getHwAssistStatus(m_hwChamferAvailable, m_hwDecimationAvailable, m_hwFilterAvailable);
    m_decimatedLevel = 0;
    // Only a real 1280 x 1024 driver: the inert stand-in has nothing to calibrate.
    if (isWideImager(m_PreInitImagerType) && m_maxWidth == 1280 && m_maxHeight == 1024 &&
        m_imager->getNativeImagePattern() == IMAGE_PATTERN_GREY) {
        // The calibration captures real images and reads them through m_cpuImage[0], so it has to
        // come after the image block is allocated and its address loaded into the engine.
        calibrateDacFine();
    }
    m_ntscPtr = 0;
}

// Selects the driver for the configured imager type and guarantees that m_imager is not null on
// return. An unsupported type leaves the pointer null in the switch and is caught by the common
// check further down.
void CamHal::createImager()
{
    // The head answers the drivers' identification from their construction on.
    installSimulatedHead();
    if (usesR8Fpga(m_PreInitPlatformType)) {
        m_cpApex->setImagerType(m_PreInitImagerType);
        switch (m_PreInitImagerType) {
        case SONY_CCD_640_480_IMAGER:
            m_imager = new R8_640_480_CCD_SONY_imager();
            break;
        case NATIONAL_CMOS_128_100_IMAGER:
            m_imager = new R8_128_100_CMOS_NATIONAL_imager();
            break;
        case FILLFACTORY_CMOS_1280_1024_IMAGER:
            m_imager = new R8_1280_1024_CMOS_FILLFACTORY_imager(IMAGE_PATTERN_GREY);
            m_cpApex->enableFilterBadPixels();
            break;
        case MICRON_CMOS_752_480_COLOR_IMAGER:
            m_imager = new R8_752_480_CMOS_MICRON_imager(IMAGE_PATTERN_BAYER);
            break;
        case FILLFACTORY_CMOS_1280_1024_COLOR_IMAGER:
            m_imager = new R8_1280_1024_CMOS_FILLFACTORY_imager(IMAGE_PATTERN_BAYER);
            break;
        case MICRON_CMOS_752_480_IMAGER:
            m_imager = new R8_752_480_CMOS_MICRON_imager(IMAGE_PATTERN_GREY);
            break;
        default:
            break;
        }
    } else {
        // createKestrelImager() may change m_PreInitImagerType to the head it found, so the
        // requested type is copied first. Later decisions, such as isWideImager(), then use the
        // type actually found.
        const LMSX_IMAGER_TYPE asked = m_PreInitImagerType;
        m_imager = createKestrelImager(m_PreInitImagerType, m_cpApex);
        // The probe found another head than the product names.
        if (m_PreInitImagerType != asked &&
            (m_recordActualImagerType == nullptr || !m_recordActualImagerType(m_PreInitImagerType))) {
            conPrintf("CamHal::CamHal - Warning, problem setting actual imager type.\n");
        }
    }
    // The versions of a head that did not come up are kept too: the updater
    // reads them to decide whether the head needs new designs.
    if (m_imager != nullptr) {
        m_hwCameraHeadVersion = m_imager->getHwCameraHeadVersion();
        m_swCameraHeadVersion = m_imager->getSwCameraHeadVersion();
    }
    // No driver serves the type, or its head did not come up: an inert
    // imager keeps every later call safe.
    if (m_imager == nullptr || m_imager->getImagerStatus() != 0) {
        // Deleting a null pointer is harmless, so this covers both an unserved type and a driver
        // that reported a bad status. The head versions were copied above because they could not
        // be read after this.
        delete m_imager;
        m_systemError->set_system_error(kErrorNoImager);
        conPrintf("\nNo/wrong/unknown camera head !!!\n");
        m_imager = new Imager();
    }
    // In the R8 branch the engine got the type before the driver was constructed. Here it has to
    // wait, since the probe may have replaced the type.
    if (!usesR8Fpga(m_PreInitPlatformType)) {
        m_cpApex->setImagerType(m_PreInitImagerType);
    }
    attachSimulatedImager(m_imager);
}

// Places the fixed images one after another as offsets from the start of SDRAM, each padded to 128
// bytes. For a 640 x 480 imager level 0 takes 307200 bytes, so level 1 starts at 307200 and level
// 2 at 384000. After the levels come the backup, the zero zone, the overlay and, for Bayer
// imagers, one more full-size plane.
void CamHal::layOutSdram()
{
    uint32_t offset = 0;
    for (int level = 0; level < kLevels; ++level) {
        m_fpgaImageBasic[level] = offset;
        m_fpgaImageCurrent[level] = offset;
        offset += round128(m_level[level]->width * m_level[level]->height);
    }
    // Wide imagers size the backup and the zero zone by level 1: 640 x 512 is 327680 bytes instead
    // of 1310720 for the full image.
    const int captureLevel = isWideImager(m_PreInitImagerType) ? 1 : 0;
    const uint32_t captureSize = round128(m_level[captureLevel]->width * m_level[captureLevel]->height);
    m_fpgaImageBackup = offset;
    m_ntscZeroZone = m_fpgaImageBackup + captureSize;
    m_ntscOverlayAddr = m_ntscZeroZone + captureSize;
    offset = m_ntscOverlayAddr + kNtscOverlaySize;
    // Zero means that there is no Bayer plane. It cannot be confused with a real one, since that
    // is placed behind the overlay; printFpgaSdramUsage() relies on this.
    m_fpgaBayerAddr = 0;
    if (m_imager->getNativeImagePattern() == IMAGE_PATTERN_BAYER) {
        m_fpgaBayerAddr = offset;
        offset += round128(m_maxWidth * m_maxHeight);
    }
    // Unlike the offsets above, this includes the SDRAM start address, so subtract m_sdramStart
    // before comparing it with them.
    m_fsdram_bottom = m_sdramStart + offset;
    auto* zeroZone = static_cast<uint8_t*>(sysBusToHost(m_sdramStart + m_ntscZeroZone, captureSize));
    if (zeroZone != nullptr) {
        std::fill(zeroZone, zeroZone + captureSize, 0);
    }
    for (int level = 0; level < kLevels; ++level) {
        // The level's address carries the SDRAM flag, while m_fpgaImageCurrent keeps the bare
        // offset.
        m_level[level]->address = m_fpgaImageCurrent[level] | kSdramFlag;
    }
}

// Carves all levels out of one block, with level 0 at its start. m_cpuImage[0] is therefore the
// pointer that owns the memory, and the other levels must not be freed on their own.
void CamHal::allocateCpuImages()
{
    m_cpuImageSize = 0;
    for (int level = 0; level < kLevels; ++level) {
        // The size must use the same rounding as the loop that hands out the pieces, or the last
        // levels would run past the block.
        m_cpuImageSize += round8(m_level[level]->width * m_level[level]->height);
    }
    // The engine and the DMA read and write the block, so it lies in DMA-able memory.
    auto* block = static_cast<unsigned char*>(cacheDmaMalloc(m_cpuImageSize + 16));
    unsigned char* next = block;
    for (int level = 0; level < kLevels; ++level) {
        m_cpuImage[level] = next;
        next += round8(m_level[level]->width * m_level[level]->height);
    }
}

CamHal::~CamHal()
{
    // The status is non-zero when the constructor returned early, before any of these objects were
    // made.
    if (m_halInitStatus == 0) {
        // Detached while the imager still exists, in the reverse order of createImager().
        detachSimulatedImager();
        delete m_imager;
        for (PyramidLevel*& level : m_level) {
            delete level;
            level = nullptr;
        }
        if (m_cpuImage[0] != nullptr) {
            // Releases the images of every level, since they share this one block.
            cacheDmaFree(m_cpuImage[0]);
        }
    }
    delete m_gpio;
    if (m_ngcRunWords != nullptr) {
        cacheDmaFree(m_ngcRunWords);
    }
}

// An invalid level yields 0, which is also the offset of level 0, so the result cannot serve as an
// error check.
uint32_t CamHal::getFpgaImageBasic(int level) const
{
    return level >= 0 && level < kLevels ? m_fpgaImageBasic[level] : 0;
}

// Starts one capture and polls for its completion about once a millisecond. Returns false after
// kCapturePolls - 1 polls without an image; the calibration then gives up.
bool CamHal::waitForNewImage()
{
    // Cleared before the capture starts, because a flag left by an earlier image would end the
    // wait at once.
    clearInterrupt(CpApex::INT_IMAGE_CAPTURED);
    invalidateDataCache();
    takeImage(false);
    for (int poll = 0; poll < kCapturePolls - 1; ++poll) {
        sleep_ms(1);
        if (m_cpApex->getInterruptReg(CpApex::INT_IMAGE_CAPTURED)) {
            return true;
        }
    }
    conPrintf("camera hung up!!!\n");
    return false;
}

// Calibrates one window: first a search for a raw DAC value that gives a medium mean, then a
// search for the best fine value. Returns 0 on success, 1 when no image arrives, 2 when the window
// stays too dark and 3 when it stays too bright. fine is written only on success. The field of
// view and both DAC settings are left changed for the caller to restore.
int CamHal::calibrateDacFineCore(int x, int y, unsigned int& fine)
{
    // Right and bottom are inclusive: x = 80 covers columns 80 to 87.
    tagRECT window{x, y, x + kDacWindowWidth - 1, y + kDacWindowHeight - 1};
    setCurrentFov(window);
    unsigned int low = kDacRawLow;
    unsigned int high = kDacRawHigh;
    unsigned int current = kDacRawStart;
    m_imager->setDacRaw(current);
    uint32_t mean = 0;
    const uint32_t pixels = static_cast<uint32_t>(m_width * m_height);
    // Bisection, assuming that a higher raw value gives a brighter image. From 90, a dark image
    // raises low to 90 and tries 108; if that is too bright, high becomes 108 and 99 is next.
    for (;;) {
        if (!waitForNewImage()) {
            return 1;
        }
        uint32_t sum = 0;
        for (uint32_t i = 0; i < pixels; ++i) {
            sum += m_cpuImage[0][i];
        }
        // An empty window gives a mean of 0 instead of a division by zero, and so counts as dark.
        mean = pixels != 0 ? sum / pixels : 0;
        // Tested after the capture so that the last candidate is still measured. If every image is
        // dark the search tries 90, 108, 117, 122, 124, 125 and 126, then stops here.
        if (low >= high - 1) {
            break;
        }
        if (mean <= kMeanLow) {
            low = current;
        } else if (mean <= kMeanHigh) {
            break;
        } else {
            high = current;
        }
        current = (low + high) / 2;
        m_imager->setDacRaw(current);
    }
    if (mean <= kMeanLow) {
        return 2;
    }
    if (mean > kMeanHigh) {
        return 3;
    }
    // The fine value that levels the two middle columns.
    auto columnError = [this](unsigned int value, uint32_t& error) {
        m_imager->setDacFine(value);
        if (!waitForNewImage()) {
            return false;
        }
        int32_t a = 0;
        int32_t b = 0;
        const int32_t column = m_width / 2;
        for (int32_t row = 0; row < m_height; ++row) {
            a += m_cpuImage[0][row * m_width + column];
            b += m_cpuImage[0][row * m_width + column + 1];
        }
        error = static_cast<uint32_t>(b > a ? b - a : a - b);
        return true;
    };
    // Above any possible error: over 20 rows of 8-bit pixels the column sums differ by at most
    // 5100, so the first measured value replaces it.
    uint32_t bestError = 10000;
    unsigned int best = 0;
    // A strictly smaller error replaces the best so far.
    auto consider = [&](unsigned int value) {
        uint32_t error = 0;
        if (!columnError(value, error)) {
            return false;
        }
        if (error < bestError) {
            bestError = error;
            best = value;
        }
        return true;
    };
    // Coarse pass over 4, 8, up to 124.
    for (unsigned int value = 4; value <= 126; value += 4) {
        if (!consider(value)) {
            return 1;
        }
    }
    const unsigned int coarse = best;
    // Refines with the three neighbours on each side. The smallest coarse value is 4, so the
    // unsigned subtraction cannot go below 1. The coarse value itself is skipped, as its error is
    // already known.
    for (unsigned int value = coarse - 3; value <= coarse + 3; ++value) {
        if (value != coarse && !consider(value)) {
            return 1;
        }
    }
    fine = best;
    return 0;
}

// Runs the window calibration at nine places and combines the results. Returns 0 when a new value
// was found, otherwise 1 for a missing image, 2 for mostly dark or 3 for mostly bright windows. An
// added 0x10 means that no stored value was available either and the previous setting was kept.
int CamHal::calibrateDacFine()
{
    tagRECT savedFov;
    m_imager->getCurrentFov(savedFov);
    const unsigned int savedRaw = m_imager->getDacRaw();
    const unsigned int savedFine = m_imager->getDacFine();
    disableNtsc();
    m_imager->disableSmoothPixels();
    m_imager->setGain(0);
    m_imager->setExposureTime(0);

    std::vector<int32_t> values;
    int tooDark = 0;
    int tooBright = 0;
    int32_t sum = 0;
    int outcome = -1;
    for (int y : kDacWindowsY) {
        for (int x : kDacWindowsX) {
            // The preceding window left its last trial value in the DAC, so each window starts
            // again from the saved one.
            m_imager->setDacFine(savedFine);
            unsigned int fine = 0;
            const int status = calibrateDacFineCore(x, y, fine);
            if (status == 0) {
                values.push_back(static_cast<int32_t>(fine));
                sum += static_cast<int32_t>(fine);
            } else if (status == 1) {
                // A missing image ends the whole calibration, not just this window; the check
                // after the inner loop leaves the outer one.
                outcome = 1;
                break;
            } else if (status == 2) {
                ++tooDark;
            } else {
                ++tooBright;
            }
        }
        if (outcome == 1) {
            break;
        }
    }
    int32_t result = 0;
    if (outcome != 1) {
        // Two values are dropped at each end, so at least five are needed to leave one and to keep
        // the divisor above zero.
        if (values.size() > 4) {
            // Trimmed within the windows that succeeded: failed windows have no value.
            std::sort(values.begin(), values.end());
            const auto n = static_cast<int32_t>(values.size());
            // For 60, 62, 63, 64, 65 and 70 the sum of 384 loses 257, leaving 127. Adding half the
            // divisor rounds to nearest: (127 + 1) / 2 = 64.
            sum -= values[0] + values[1] + values[n - 1] + values[n - 2];
            result = (sum + (n - 4) / 2) / (n - 4);
            outcome = 0;
        } else {
            // Equal counts are reported as too bright.
            outcome = tooDark <= tooBright ? 3 : 2;
        }
    }
    if (outcome == 0) {
        if (m_fileIO != nullptr) {
            m_fileIO->set_dac_fine(result | kDacFineStored);
        }
    } else {
        // Starting from 0 leaves the marker bits clear when there is no file object, which selects
        // the saved setting below.
        int32_t stored = 0;
        if (m_fileIO != nullptr) {
            m_fileIO->get_dac_fine(stored);
        }
        if ((stored & kDacFineStoredMask) != 0) {
            result = stored & 0xFF;
        } else {
            result = static_cast<int32_t>(savedFine);
            // The error code must be computed before 0x10 is added: outcome 2 reports 911 and is
            // then returned as 0x12.
            m_systemError->set_system_error(kErrorDacHung + outcome - 1);
            outcome += 0x10;
        }
    }
    // Needed on every path, since the window searches leave the DAC at whatever value they tried
    // last.
    m_imager->setDacFine(static_cast<unsigned int>(result));
    m_imager->setDacRaw(savedRaw);
    setCurrentFov(savedFov);
    enableNtsc();
    conPrintf("dac_fine_result = 0x%02X, error = 0x%02X\n", result, outcome);
    return outcome;
}

// Prints the layout made by layOutSdram(). Sizes are taken as distances between neighbouring start
// offsets, so they include the padding.
void CamHal::printFpgaSdramUsage()
{
    conPrintf("\n****************************");
    conPrintf("\n FPGA SDRAM MAP - FIXED AREA \n\n");
    uint32_t used = 0;
    auto line = [&used](const char* name, uint32_t start, uint32_t size) {
        conPrintf("%s:  addr: 0x%x - 0x%x \t size: 0x%x (%d) \n", name, start, start + size, size, size);
        used += size;
    };
    char name[32];
    for (int level = 0; level < kLevels - 1; ++level) {
        snprintf(name, sizeof name, "m_fpgaImageBasic[%d]", level);
        line(name, m_fpgaImageBasic[level], m_fpgaImageBasic[level + 1] - m_fpgaImageBasic[level]);
    }
    line("m_fpgaImageBackup", m_fpgaImageBackup, m_ntscZeroZone - m_fpgaImageBackup);
    line("m_ntscZeroZone", m_ntscZeroZone, m_ntscOverlayAddr - m_ntscZeroZone);
    line("m_ntscOverlayAddr", m_ntscOverlayAddr, kNtscOverlaySize);
    if (m_fpgaBayerAddr != 0) {
        // The Bayer plane is the last fixed region, so it ends at m_fsdram_bottom, converted here
        // back to an offset.
        line("m_fpgaBayerAddr", m_fpgaBayerAddr, m_fsdram_bottom - m_sdramStart - m_fpgaBayerAddr);
    }
    const uint32_t total = g_memmap_fpga_sdram_size;
    const uint32_t remaining = total - used;
    conPrintf("FPGA SDRAM FIXED AREA USAGE - total:     0x%x (%d) bytes \n", total, total);
    conPrintf("                               used:     0x%x (%d) bytes \n", used, used);
    conPrintf("                          remaining:     0x%x (%d) bytes \n", remaining, remaining);
    conPrintf("\n");
    conPrintf("NTSC  PTR: 0x%x \n", m_ntscPtr);
    conPrintf("Image PTR: 0x%x \n", m_fpgaImageCurrent[0]);
    conPrintf("\n");
    // The free tool memory lies between the two template pointers and shrinks as
    // m_template_current comes down towards m_template_top.
    const uint32_t free = m_template_current - m_template_top;
    conPrintf("****************************\n");
    conPrintf("FPGA SDRAM MAP - TOOL AREA total:     0x%x (%d) bytes \n", remaining, remaining);
    conPrintf("                            used:     0x%x (%d) bytes \n", remaining - free, remaining - free);
    conPrintf("                       remaining:     0x%x (%d) bytes \n", free, free);
    conPrintf("****************************\n");
}

extern "C" {

// Like the other shell functions here, this goes through Instance(), so the first call may bring
// up the hardware. Without a HAL it prints nothing of its own and still returns 0.
int printImagerType()
{
    CamHal* hal = CamHal::Instance();
    if (hal != nullptr) {
        hal->printImager();
    }
    return 0;
}

int printFpgaSdram()
{
    CamHal* hal = CamHal::Instance();
    if (hal != nullptr) {
        hal->printFpgaSdramUsage();
    }
    return 0;
}

int printHwCameraHeadVersion()
{
    CamHal* hal = CamHal::Instance();
    if (hal != nullptr) {
        // Printed in decimal, while the constructor prints the same version in hexadecimal: 0x0102
        // appears here as 258.
        conPrintf("%d\n", hal->getHwCameraHeadVersion());
    }
    return 0;
}

int printSwCameraHeadVersion()
{
    CamHal* hal = CamHal::Instance();
    if (hal != nullptr) {
        conPrintf("%d\n", hal->getSwCameraHeadVersion());
    }
    return 0;
}

// Returns 1 on success and 0 otherwise, the reverse of reprogramLattice(), where 0 is success. A
// missing HAL or a null file name also gives 0.
int reprogramLatticeHead(const char* fileName)
{
    CamHal* hal = CamHal::Instance();
    if (hal == nullptr || fileName == nullptr) {
        return 0;
    }
    return hal->reprogramLattice(fileName) == 0 ? 1 : 0;
}

}  // extern "C"

}  // namespace lmsx
