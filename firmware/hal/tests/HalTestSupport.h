#pragma once
// Helpers of the hardware layer's tests: a fresh controller driver over the
// simulated device at power-on, in a temporary data root, for every test;
// the device's registers by offset; and the count of system errors.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>

#include "hal/CpApex.h"
#include "runtime/portstead/SystemError.h"
#include "sensorhw/BusMap.h"
#include "sensorhw/SensorDevice.h"
#include "vxworks/kernelCore.h"
#include "vxworks/taskLib.h"
#include "vxworks/tests/KernelTestSupport.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::test {

using ktest::eventually;

inline sensorhw::SensorDevice& device() { return sensorhw::SensorDevice::instance(); }
// What the hardware holds at an FPGA register offset (a write-only register's last write).
inline uint32_t hw(uint32_t offset) { return device().readRegister(sensorhw::kFpgaRegisterBase + offset); }

inline int32_t systemErrorCount()
{
    int32_t count = 0;
    SystemError::Instance()->get_system_error_count(count);
    return count;
}

// Whether call ends in a task of its own while another task stopped by
// taskSuspend holds mutex, as the reboot path leaves the other tasks. The
// holder is resumed afterwards, so a call blocked on the mutex ends too.
inline bool endsWhileASuspendedTaskHolds(SEM_ID mutex, const std::function<void()>& call)
{
    ktest::Tasks tasks;
    ktest::Sem held(semBCreate(SEM_Q_PRIORITY, SEM_EMPTY));
    const int holder = tasks.spawn([&] {
        semTake(mutex, WAIT_FOREVER);
        semGive(held);
        taskSuspend(0);
        semGive(mutex);
    });
    semTake(held, WAIT_FOREVER);
    if (!eventually([&] { return vxk::taskIsSuspendedForTest(holder); })) {
        return false;
    }
    std::atomic<bool> done{false};
    tasks.spawn([&] {
        call();
        done = true;
    });
    const bool ended = eventually([&] { return done.load(); });
    // The holder gives the mutex back and ends before its task is deleted,
    // or the mutex would stay held for the tests that follow.
    taskResume(holder);
    eventually([&] { return done.load() && ktest::gone(holder); });
    return ended;
}

// The device at power-on and a new driver (the R8 platform) for each test.
class HalTest : public testing::Test {
protected:
    void SetUp() override
    {
        device().reset();
        delete CpApex::m_instance_ptr;
        CpApex::m_instance_ptr = nullptr;
        apex = CpApex::Instance();
    }
    void TearDown() override
    {
        delete CpApex::m_instance_ptr;
        CpApex::m_instance_ptr = nullptr;
        device().reset();
    }

    TempDataRoot root;
    CpApex* apex = nullptr;
};

}  // namespace lmsx::test
