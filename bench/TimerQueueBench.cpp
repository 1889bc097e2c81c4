// The timer queue with 500 timers armed (an insertion into the full list and
// one expiry pass), and the path from a trigger edge injected through the
// device's control interface to the start of the capture. Each benchmark
// reports the median and the 99th percentile of its samples in microseconds.
// The trigger's time column is the injection (the control request
// included) to the capture start by the sensor's time base, without the
// benchmark's own waits between edges; its counter edge_to_capture_us starts
// at the edge's time stamp that the firmware records instead.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

#include "BenchRunLength.h"
#include "BenchPercentiles.h"
#include "acquisition/CamTaskLink.h"
#include "acquisition/FastTask.h"
#include "acquisition/GlobISR.h"
#include "acquisition/Stq.h"
#include "acquisition/TriggerTask.h"
#include "hal/CamHal.h"
#include "hal/PPC405GPIO_R8.h"
#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemTimer.h"
#include "sensorhw/ControlCommand.h"
#include "sensorhw/ImagerHead.h"
#include "sensorhw/SensorDevice.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::bench {
namespace {

double countsToUs(uint32_t counts) { return static_cast<int32_t>(counts) / (SystemTimer::COUNTS_PER_SECOND / 1e6); }

// 499 slots in use: 498 far timers spread over a minute plus the one measured.
class FullQueue {
public:
    FullQueue()
    {
        MutexHold hold(Stq::m_sync_stq_singleton);
        const uint32_t now = SystemTimer::mInstance_->getTimeStamp();
        for (int i = 0; i < Stq::MAX_NUMBER_OF_TIMERS - 2; ++i) {
            const uint32_t offset = static_cast<uint32_t>((i * 7919) % 60000 + 1000) * SystemTimer::COUNTS_PER_MILLISECOND;
            stq.putTimer(Stq::messageKey(5000 + i), static_cast<int32_t>(now + offset), true);
        }
    }
    TempDataRoot root;
    Stq stq;
};

void BM_TimerQueueInsertInto500(benchmark::State& state)
{
    FullQueue queue;
    std::vector<double> samples;
    MutexHold hold(Stq::m_sync_stq_singleton);
    const uint32_t middle = SystemTimer::mInstance_->getTimeStamp() + 30000 * SystemTimer::COUNTS_PER_MILLISECOND;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const uint16_t slot = queue.stq.putTimer(Stq::messageKey(4000), static_cast<int32_t>(middle), true);
        queue.stq.killTimer(slot);
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    reportPercentiles(state, samples);
}
BENCHMARK(BM_TimerQueueInsertInto500);

void BM_TimerQueueExpiryPassWith500(benchmark::State& state)
{
    FullQueue queue;
    std::vector<double> samples;
    for (auto _ : state) {
        state.PauseTiming();
        uint32_t due = 0;
        {
            MutexHold hold(Stq::m_sync_stq_singleton);
            // A message without a receiver: the pass runs and discards it.
            queue.stq.putTimer(Stq::messageKey(4001), 0, true);
            due = queue.stq.slot(queue.stq.head()).expiry;
        }
        while (static_cast<int32_t>(SystemTimer::mInstance_->getTimeStamp() - due) < 0) {
        }
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        queue.stq.handleTimeout();
        {
            MutexHold hold(Stq::m_sync_stq_singleton);
            queue.stq.cleanupTimeout();
        }
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    reportPercentiles(state, samples);
}
BENCHMARK(BM_TimerQueueExpiryPassWith500)->Iterations(samples(2000));

// The camera task as the trigger task sees it: always waiting.
class WaitingCamera : public CamTaskLink {
public:
    WaitingCamera() : m_mutex(semMCreate(SEM_Q_PRIORITY)), m_strobe(1164) { Register(this); }
    ~WaitingCamera() override { Register(nullptr); }
    void takeStateMutex() override { semTake(m_mutex, WAIT_FOREVER); }
    void giveStateMutex() override { semGive(m_mutex); }
    uint32_t get_trigger_timestamp() override { return 0; }
    void set_trigger_timestamp(uint32_t stamp) override { edgeAt.store(stamp); }
    void set_trigger_error_timestamp(uint32_t) override {}
    bool get_waiting_for_trigger() override { return true; }
    void set_waiting_for_trigger(bool) override {}
    void set_capturing(bool) override { capturedAt.store(SystemTimer::mInstance_->getTimeStamp()); }
    bool get_fail_hold() override { return false; }
    int32_t get_trigger_mode() override { return 1; }
    int32_t get_bitmap_mode() override { return 0; }
    int32_t get_external_strobe() override { return 0; }
    uint32_t get_desired_exposure_time() override { return 0; }
    CMF_Command_VAR* strobePulseCommand() override { return &m_strobe; }
    std::atomic<uint32_t> capturedAt{0};
    std::atomic<uint32_t> edgeAt{0};

private:
    SEM_ID m_mutex;
    CMF_Command_VAR m_strobe;
};

void BM_TriggerInjectionToCaptureStart(benchmark::State& state)
{
    TempDataRoot root;
    sensorhw::SensorDevice& device = sensorhw::SensorDevice::instance();
    device.reset();
    sensorhw::ImagerHead::instance().setHead(SONY_CCD_640_480_IMAGER);
    std::filesystem::create_directories(root.path() + "/RamDisk0");
    std::ofstream(volumeResolve(PPC405GPIO_R8::kFpgaImage).value(), std::ios::binary) << "fpga image";
    CamHal::m_PreInitImagerType = SONY_CCD_640_480_IMAGER;
    {
        ConsoleCapture quiet;
        CamHal::mInstance_ = new CamHal();
    }
    WaitingCamera camera;
    GlobISR::Instance()->connectInts();
    SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    FastTask fast;
    fast.Initialize(startup);
    semTake(startup, WAIT_FOREVER);
    Stq::Instance()->Initialize(startup);
    semTake(startup, WAIT_FOREVER);
    TriggerTask::Instance()->Initialize(startup);
    semTake(startup, WAIT_FOREVER);
    CpApex* apex = CpApex::Instance();
    apex->setInterrupt(CpApex::INT_TRIGGER, true);
    apex->setInterrupt(CpApex::INT_TRIGGER_RELEASE, true);

    constexpr uint32_t kEdgesEnabled = (1u << 2) | (1u << 3);
    std::vector<double> samples;
    std::vector<double> edgeSamples;
    for (auto _ : state) {
        const uint32_t before = camera.capturedAt.load();
        const uint32_t start = SystemTimer::mInstance_->getTimeStamp();
        sensorhw::controlRequest("trigger 20");
        while (camera.capturedAt.load() == before) {
        }
        const double us = countsToUs(camera.capturedAt.load() - start);
        edgeSamples.push_back(countsToUs(camera.capturedAt.load() - camera.edgeAt.load()));
        samples.push_back(us);
        state.SetIterationTime(std::max(us, 0.0) / 1e6);
        // The release edge handled and the capture over before the next edge.
        while ((device.interruptMask() & kEdgesEnabled) != kEdgesEnabled ||
               (device.interruptPending() & (1u << CpApex::INT_IMAGE_CAPTURED)) == 0) {
        }
        apex->clearInterrupt(CpApex::INT_IMAGE_CAPTURED);
        apex->clearInterrupt(CpApex::INT_IMAGER_IDLE);
    }
    reportPercentiles(state, samples);
    std::sort(edgeSamples.begin(), edgeSamples.end());
    if (!edgeSamples.empty()) {
        state.counters["edge_to_capture_us"] = edgeSamples[edgeSamples.size() / 2];
    }
    // The tasks keep running until the process ends; they hold the singletons.
}
BENCHMARK(BM_TriggerInjectionToCaptureStart)->Iterations(samples(500))->UseManualTime();

}  // namespace
}  // namespace lmsx::bench
