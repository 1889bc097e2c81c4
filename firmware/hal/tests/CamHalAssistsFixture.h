#pragma once
// The fixture of the facade's engine-assist tests: the facade on the
// 640x480 CCD over a device with the assists fitted, DMA-able buffers and
// reproducible pixels.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "HalTestSupport.h"
#include "board/sysBus.h"
#include "hal/CamHal.h"
#include "hal/PPC405GPIO_R8.h"
#include "vxworks/ioLib.h"

namespace lmsx::test::assists_fixture {

inline std::vector<uint8_t> noise(size_t bytes, uint32_t seed)
{
    std::vector<uint8_t> out(bytes);
    for (uint8_t& b : out) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return out;
}

// DMA-able processor memory, freed with the test.
class DmaBuffer {
public:
    explicit DmaBuffer(size_t bytes) : data_(static_cast<uint8_t*>(cacheDmaMalloc(bytes)))
    {
        std::memset(data_, 0xEE, bytes);
    }
    ~DmaBuffer() { cacheDmaFree(data_); }
    DmaBuffer(const DmaBuffer&) = delete;
    DmaBuffer& operator=(const DmaBuffer&) = delete;
    template <class T>
    T* as()
    {
        return reinterpret_cast<T*>(data_);
    }
    std::vector<uint8_t> bytes(size_t from, size_t count) const
    {
        return std::vector<uint8_t>(data_ + from, data_ + from + count);
    }

private:
    uint8_t* data_;
};

// The facade on the 640x480 CCD over a device whose engine assists are fitted.
class AssistFixture : public HalTest {
protected:
    void SetUp() override
    {
        HalTest::SetUp();
        std::ofstream(volumeResolve(PPC405GPIO_R8::kFpgaImage).value(), std::ios::binary) << "rbf";
        device().setHardwareAssists(true);
        CamHal::m_PreInitPlatformType = LMSX_R8_PLATFORM;
        CamHal::m_PreInitImagerType = SONY_CCD_640_480_IMAGER;
        hal = CamHal::Instance();
        ASSERT_NE(hal, nullptr);
        ASSERT_TRUE(hal->isHwDecimationAvailable());
        ASSERT_EQ(hal->getDecimatedFov(0, w0, h0), 0);
    }
    void TearDown() override
    {
        delete CamHal::mInstance_;
        CamHal::mInstance_ = nullptr;
        HalTest::TearDown();
    }
    // The same pixels in level 0 of SDRAM and of processor memory.
    void fillLevel0(const std::vector<uint8_t>& pixels)
    {
        std::memcpy(sysBusToHost(g_memmap_fpga_sdram_start + hal->getFpgaImageAddr(0), pixels.size()), pixels.data(),
                    pixels.size());
        std::memcpy(hal->getCpuImagePtr(0), pixels.data(), pixels.size());
    }
    std::vector<uint8_t> sdramLevel(int level, size_t bytes)
    {
        const auto* at = static_cast<const uint8_t*>(
            sysBusToHost(g_memmap_fpga_sdram_start + hal->getFpgaImageAddr(level), bytes));
        return std::vector<uint8_t>(at, at + bytes);
    }

    CamHal* hal = nullptr;
    uint32_t w0 = 0;
    uint32_t h0 = 0;
};

}  // namespace lmsx::test::assists_fixture
