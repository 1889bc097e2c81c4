#pragma once
// Helpers of the simulated hardware's tests: the device at power-on for each
// test, the FPGA's registers by offset, a handler on the FPGA's interrupt
// line that a test can replace, and a Sobel worked apart from the engine.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "sensorhw/BusMap.h"
#include "sensorhw/SensorDevice.h"
#include "vxworks/intLib.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace sensorhw::test {

using ktest::eventually;
using ktest::kGrace;

// count pseudo-random bytes, the same for the same seed.
inline std::vector<uint8_t> noise(size_t count, uint32_t seed)
{
    std::vector<uint8_t> bytes(count);
    for (uint8_t& b : bytes) {
        seed = seed * 1664525u + 1013904223u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

// The Sobel response at (x, y) by correlation with the textbook kernels,
// written apart from the engine's arithmetic.
inline int referenceSobel(const uint8_t* image, size_t pitch, int32_t x, int32_t y, bool horizontal)
{
    static const int kx[3][3] = {{-1, 0, 1}, {-2, 0, 2}, {-1, 0, 1}};
    static const int ky[3][3] = {{-1, -2, -1}, {0, 0, 0}, {1, 2, 1}};
    int sum = 0;
    for (int j = -1; j <= 1; ++j) {
        for (int i = -1; i <= 1; ++i) {
            const int k = horizontal ? kx[j + 1][i + 1] : ky[j + 1][i + 1];
            sum += k * image[static_cast<size_t>(y + j) * pitch + static_cast<size_t>(x + i)];
        }
    }
    return sum;
}

inline SensorDevice& device() { return SensorDevice::instance(); }
inline uint32_t readReg(uint32_t offset) { return device().readRegister(kFpgaRegisterBase + offset); }
inline void writeReg(uint32_t offset, uint32_t value) { device().writeRegister(kFpgaRegisterBase + offset, value); }

// The handler connected to the FPGA's interrupt line for the whole program
// (connections are for life); each test installs what it runs.
class LineHandler {
public:
    static LineHandler& instance()
    {
        static LineHandler* handler = new LineHandler();
        return *handler;
    }
    void install(std::function<void()> body)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        body_ = std::move(body);
    }

private:
    LineHandler()
    {
        intConnect(kFpgaInterruptLine, &LineHandler::run, reinterpret_cast<intptr_t>(this));
        intEnable(kFpgaInterruptLine);
    }
    static void run(intptr_t self)
    {
        auto* handler = reinterpret_cast<LineHandler*>(self);
        std::lock_guard<std::mutex> lock(handler->mutex_);
        if (handler->body_) {
            handler->body_();
        }
    }

    std::mutex mutex_;
    std::function<void()> body_;
};

// Every test starts and ends with the device at power-on and no handler.
class DeviceTest : public testing::Test {
protected:
    void SetUp() override
    {
        LineHandler::instance().install(nullptr);
        device().reset();
    }
    void TearDown() override
    {
        device().reset();
        LineHandler::instance().install(nullptr);
    }
};

}  // namespace sensorhw::test
