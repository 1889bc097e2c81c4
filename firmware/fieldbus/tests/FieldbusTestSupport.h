#pragma once
// Helpers of the fieldbus tests: the fieldbus object over a sensor view the
// test sets, in a data root of its own, with recorders in the slots of the
// tasks the data map posts to.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "acquisition/tests/TimerQueueTestSupport.h"
#include "fieldbus/EthernetIP.h"
#include "fieldbus/PlcSensorView.h"
#include "messaging/CMF_Command_VAR.h"
#include "vxworks/console.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::test::fieldbus_support {

using timer_queue_support::RecorderTask;

// What the output refresh reads, as the test sets it.
struct SensorFacts {
    std::atomic<bool> busy{false};
    // Set with setCounters() while a fieldbus loop task reads them.
    PlcCounters counters;
    std::mutex countersLock;
    void setCounters(const PlcCounters& value)
    {
        std::lock_guard<std::mutex> guard(countersLock);
        counters = value;
    }
    std::atomic<uint8_t> leds{0};
    std::atomic<uint16_t> pins{0};
    std::atomic<bool> executing{false};
    std::atomic<uint32_t> errors{0};
    std::atomic<uint32_t> frame{0};
};

class FakeSensorView : public PlcSensorView {
public:
    explicit FakeSensorView(SensorFacts& facts) : m_facts(facts) {}
    bool counters(PlcCounters& out) override
    {
        if (m_facts.busy) {
            return false;
        }
        std::lock_guard<std::mutex> guard(m_facts.countersLock);
        out = m_facts.counters;
        return true;
    }
    uint8_t ledMask() override { return m_facts.leds; }
    uint16_t ioPinState() override { return m_facts.pins; }
    bool inspectionExecuting() override { return m_facts.executing; }
    uint32_t errorCount() override { return m_facts.errors; }
    uint32_t frameCount() override { return m_facts.frame; }

private:
    SensorFacts& m_facts;
};

// The fieldbus object with recorders for the trigger task and the
// inspection manager; the product-select commands it received are freed at
// the end, as the manager frees them.
class FieldbusTest : public testing::Test {
protected:
    FieldbusTest() : trigger(TASK_TRIGGERTASK), manager(TASK_INSPMGR), fieldbus(std::make_unique<FakeSensorView>(facts))
    {
        // The camera file outlives a test: start from its defaults.
        fieldbus.SetPlcProtocol(0);
        fieldbus.SetPlc32BitFormat(1);
        fieldbus.SetEIPStringByteOrderLowHigh(false);
    }
    ~FieldbusTest() override
    {
        for (CMF_Command_VAR* command : manager.commands()) {
            if (command != nullptr && command->messageType == EthernetIP::kProductSelect) {
                delete command;
            }
        }
    }

    // The products of the product-select commands received so far.
    std::vector<int> selectedProducts() const
    {
        std::vector<int> products;
        for (CMF_Command_VAR* command : manager.commands()) {
            if (command != nullptr && command->messageType == EthernetIP::kProductSelect) {
                products.push_back(command->getParam1().value.u16);
            }
        }
        return products;
    }

    uint16_t* input() { return fieldbus.GetInput1AsmPtr(); }
    uint16_t* output() { return fieldbus.GetOutput1AsmPtr(); }

    TempDataRoot root;
    ConsoleCapture console;
    SensorFacts facts;
    RecorderTask trigger;
    RecorderTask manager;
    EthernetIP fieldbus;
};

}  // namespace lmsx::test::fieldbus_support
