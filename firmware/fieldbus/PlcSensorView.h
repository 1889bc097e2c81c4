#pragma once
// What the PLC data map reads from the rest of the sensor at each output
// refresh. None of the reads waits: the fieldbus cycle must never stall on
// the inspection manager or the camera task.
#include <cstdint>

namespace lmsx {

// The inspection manager's counters, as one consistent set.
struct PlcCounters {
    uint16_t inspection = 0;
    uint32_t pass = 0;
    uint32_t fail = 0;
    uint32_t missed = 0;
};

class PlcSensorView {
public:
    virtual ~PlcSensorView() = default;
    // False when the inspection manager is busy: the refresh is skipped.
    virtual bool counters(PlcCounters& out) = 0;
    // The LED byte of the controller (pass 0x01, fail 0x02, error 0x04, ready 0x10).
    virtual uint8_t ledMask() = 0;
    // The six I/O pins, bits 0 to 5.
    virtual uint16_t ioPinState() = 0;
    virtual bool inspectionExecuting() = 0;
    virtual uint32_t errorCount() = 0;
    virtual uint32_t frameCount() = 0;
};

// The sensor's own singletons: the inspection manager, the controller, the
// camera hardware facade (pins read 0 without it), the system-error record
// and the camera task. Takes them once, creating each on first use by the
// rules of its class; a facade that could not be brought up is not asked for
// again.
class InspMgrTask;
class CamTask;
class SystemError;
class CamHal;
class CpApex;

class LiveSensorView : public PlcSensorView {
public:
    LiveSensorView();
    bool counters(PlcCounters& out) override;
    uint8_t ledMask() override;
    uint16_t ioPinState() override;
    bool inspectionExecuting() override;
    uint32_t errorCount() override;
    uint32_t frameCount() override;

private:
    InspMgrTask* m_manager;
    CamTask* m_camera;
    SystemError* m_errors;
    CamHal* m_hal;
    CpApex* m_controller;
};

}  // namespace lmsx
