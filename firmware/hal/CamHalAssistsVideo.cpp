// The facade's white-balance tables (per mosaic cell, in the FPGA's window
// on R8, through the imager on Kestrel) and the NTSC text overlay.
#include <cstring>

#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "runtime/portstead/MutexHold.h"
#include "vision/ImageProcessing/WhiteBalanceMap.h"

namespace lmsx {

namespace {

constexpr int kCells = 4;
constexpr int kTableSize = 256;
constexpr uint32_t kOverlayStartRow = 0x174;
constexpr uint32_t kOverlayBuffer = 0x178;
constexpr uint32_t kOverlayLength = 0x17C;
constexpr uint32_t kWideRowOffset = 273;  // the 752x480 imagers
constexpr uint32_t kRowOffset = 199;

bool isGreen(uint32_t colour) { return colour == 0 || colour == 3; }

}  // namespace

// One cell's table, 0 entries as 1 (the hardware takes no 0): into the
// FPGA's window on R8, through the imager elsewhere.
static void loadCell(LMSX_PLATFORM_TYPE platform, uint32_t window, Imager& imager, uint32_t cell,
                     const unsigned char* table)
{
    unsigned char copy[kTableSize];
    for (int i = 0; i < kTableSize; ++i) {
        copy[i] = table[i] == 0 ? 1 : table[i];
    }
    if (!usesR8Fpga(platform)) {
        imager.loadWhiteBalanceLut(cell, copy);
        return;
    }
    auto* words = static_cast<uint32_t*>(sysBusToHost(window + cell * kTableSize * 4, kTableSize * 4));
    for (int i = 0; i < kTableSize && words != nullptr; ++i) {
        words[i] = copy[i];
    }
}

// The table of the colour at each cell, for a start colour: cell k has colour start ^ k.
static void cellTables(uint32_t start, const unsigned char* red, const unsigned char* green, const unsigned char* blue,
                       const unsigned char* cells[kCells])
{
    for (uint32_t k = 0; k < kCells; ++k) {
        const uint32_t colour = start ^ k;
        cells[k] = isGreen(colour) ? green : (colour == 2 ? red : blue);
    }
}

void CamHal::loadWhiteBalanceLut(const unsigned char* red, const unsigned char* green, const unsigned char* blue)
{
    MutexHold hold(m_sync_camhal);
    const unsigned char* cells[kCells];
    cellTables(static_cast<uint32_t>(getBayerStartColorForCurrentFOV()) & 3, red, green, blue, cells);
    for (uint32_t k = 0; k < kCells; ++k) {
        loadCell(m_PreInitPlatformType, m_whiteBalanceWindow, *m_imager, k, cells[k]);
    }
}

ImagePattern CamHal::loadWhiteBalanceLut(const WhiteBalanceMap& map)
{
    const ImagePattern pattern = m_imager->getNativeImagePattern();
    if (pattern != IMAGE_PATTERN_BAYER) {
        return pattern;
    }
    loadWhiteBalanceLut(map.redTable, map.greenTable, map.blueTable);
    return pattern;
}

ImagePattern CamHal::loadWhiteBalanceLut(const unsigned char* table, BayerStartColor colour)
{
    const ImagePattern pattern = m_imager->getNativeImagePattern();
    if (pattern != IMAGE_PATTERN_BAYER) {
        return pattern;
    }
    MutexHold hold(m_sync_camhal);
    const uint32_t start = static_cast<uint32_t>(getBayerStartColorForCurrentFOV()) & 3;
    const uint32_t c = static_cast<uint32_t>(colour) & 3;
    // Green fills both green cells.
    for (const uint32_t cell : {c ^ start, (isGreen(c) ? 3 - c : c) ^ start}) {
        loadCell(m_PreInitPlatformType, m_whiteBalanceWindow, *m_imager, cell, table);
    }
    return pattern;
}

void CamHal::readWhiteBalanceLut(unsigned char* table, BayerStartColor colour)
{
    MutexHold hold(m_sync_camhal);
    if (!usesR8Fpga(m_PreInitPlatformType) && m_imager->getNativeImagePattern() == IMAGE_PATTERN_BAYER) {
        const uint32_t start = static_cast<uint32_t>(getBayerStartColorForCurrentFOV()) & 3;
        m_imager->readWhiteBalanceLut((static_cast<uint32_t>(colour) & 3) ^ start, table);
    }
}

void CamHal::enableWhiteBalance()
{
    MutexHold hold(m_sync_camhal);
    if (usesR8Fpga(m_PreInitPlatformType)) {
        m_cpApex->enableWhiteBalance();
    } else {
        m_imager->enableWhiteBalance();
    }
}

void CamHal::disableWhiteBalance()
{
    MutexHold hold(m_sync_camhal);
    if (usesR8Fpga(m_PreInitPlatformType)) {
        m_cpApex->disableWhiteBalance();
    } else {
        m_imager->disableWhiteBalance();
    }
}

int CamHal::OverlayTextOnNtsc(const uint16_t* text, uint32_t count, uint32_t row, bool second)
{
    // The text buffer holds kNtscOverlaySize bytes: a longer text would run
    // into the memory above it.
    if (static_cast<uint64_t>(count) * 2 > kNtscOverlaySize) {
        return 2;
    }
    const LMSX_IMAGER_TYPE type = m_PreInitImagerType;
    const bool wide = type == 6 || type == 8 || type == 10 || type == 11;
    const uint32_t bytes = count * 2;
    if (m_hwFilterAvailable && sysBusAddress(text) != 0 && count >= 2) {
        if (dma2(m_ntscOverlayAddr, sysBusAddress(text), count / 2) != 0) {
            return 2;
        }
    } else {
        void* buffer = sysBusToHost(m_sdramStart + m_ntscOverlayAddr, bytes);
        if (buffer == nullptr) {
            return 2;
        }
        std::memcpy(buffer, text, bytes);
    }
    sysFpgaRegWrite(g_memmap_fpga_start + kOverlayStartRow, row + (wide ? kWideRowOffset : kRowOffset));
    sysFpgaRegWrite(g_memmap_fpga_start + kOverlayBuffer, m_ntscOverlayAddr);
    sysFpgaRegWrite(g_memmap_fpga_start + kOverlayLength, count);
    m_cpApex->enableNtscHeader1();
    if (second) {
        m_cpApex->enableNtscHeader2();
    } else {
        m_cpApex->disableNtscHeader2();
    }
    return 0;
}

void CamHal::ClearNtscOverlay()
{
    m_cpApex->disableNtscHeader1();
    m_cpApex->disableNtscHeader2();
}

}  // namespace lmsx
