// The fieldbus: one PLC data exchange (AssemblyProcess with the output
// refresh and the PLC table copy), and Modbus/TCP requests through the
// fieldbus loop on loopback with libmodbus as the client, one at a time as a
// PLC polls. While a connection is open the loop serves its sockets once per
// poll delay (10 ms without an I/O connection), through a timer queue
// stand-in that wakes it after the delay asked for, as the sensor's does; so
// a single client sees about one request per cycle. Reports the cycle's and
// a request's median and 99th percentile, and requests per second.
#include <benchmark/benchmark.h>
#include <modbus/modbus.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "BenchRunLength.h"
#include "BenchPercentiles.h"
#include "board/netIdentity.h"
#include "fieldbus/EthernetIP.h"
#include "fieldbus/FieldbusSockets.h"
#include "fieldbus/PollingLoop.h"
#include "messaging/CMF_Command_VAR.h"
#include "tools/output/CommToolData.h"
#include "tools/output/PlcTableSequence.h"
#include "vxworks/taskLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::bench {
namespace {

// A sensor whose counters, LEDs and pins change every refresh.
class MovingSensor : public PlcSensorView {
public:
    bool counters(PlcCounters& out) override
    {
        ++m_tick;
        out = {static_cast<uint16_t>(m_tick % 999 + 1), m_tick, m_tick / 3, m_tick / 7};
        return true;
    }
    uint8_t ledMask() override { return static_cast<uint8_t>(m_tick); }
    uint16_t ioPinState() override { return static_cast<uint16_t>(m_tick >> 2); }
    bool inspectionExecuting() override { return (m_tick & 1) != 0; }
    uint32_t errorCount() override { return m_tick / 11; }
    uint32_t frameCount() override { return m_tick; }

private:
    uint32_t m_tick = 0;
};

// Wakes the fieldbus task the asked delay after each poll-delay request.
class SleepingTimerQueue : public BaseTask {
public:
    SleepingTimerQueue() : m_wakeUp(EthernetIP::kPollWakeUp), m_thread([this] { run(); }) { registerTask(TASK_STQ); }
    ~SleepingTimerQueue() override
    {
        TaskList::Instance()->SetTask(TASK_STQ, nullptr);
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_changed.notify_all();
        m_thread.join();
    }
    int putQueue(CMF_Command_VAR* command) override
    {
        const uint16_t* values = command->getParam1().elementsOf<uint16_t>(VT_ARRAY_UI2, 2);
        if (values == nullptr) {
            return 1;
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_due = std::chrono::steady_clock::now() + std::chrono::milliseconds(values[1]);
            m_armed = true;
        }
        m_changed.notify_all();
        return 0;
    }
    int putNoWaitQueue(CMF_Command_VAR* command) override { return putQueue(command); }

private:
    void run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        while (!m_stop) {
            if (!m_armed) {
                m_changed.wait(lock);
                continue;
            }
            if (m_changed.wait_until(lock, m_due) == std::cv_status::timeout) {
                m_armed = false;
                lock.unlock();
                TaskList::Instance()->PostCommand(TASK_ETHERNETIP, &m_wakeUp);
                lock.lock();
            }
        }
    }

    CMF_Command_VAR m_wakeUp;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::chrono::steady_clock::time_point m_due;
    bool m_armed = false;
    bool m_stop = false;
    std::thread m_thread;
};

void BM_FieldbusCycle(benchmark::State& state)
{
    TempDataRoot root;
    EthernetIP fieldbus(std::make_unique<MovingSensor>());
    uint16_t* input = fieldbus.GetInput1AsmPtr();
    std::vector<double> samples;
    uint32_t value = 0;
    for (auto _ : state) {
        // A tool run's stores and a PLC toggling its string-input bit.
        PlcTableSequence::beginStores();
        for (int location = 1; location <= 464; location += 29) {
            CommToolData::PutPlcData(location, static_cast<unsigned long>(++value), true);
        }
        PlcTableSequence::endStores();
        input[0] ^= EthernetIP::kStringInputBit;
        const auto start = std::chrono::steady_clock::now();
        fieldbus.AssemblyProcess();
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        benchmark::DoNotOptimize(fieldbus.GetOutput1AsmPtr()[40]);
    }
    StringInputParams_t block;
    fieldbus.StringInputChanged(&block);
    reportPercentiles(state, samples);
}
BENCHMARK(BM_FieldbusCycle)->Iterations(samples(20000))->Unit(benchmark::kMicrosecond);

constexpr int kRequests = 300;

// Reads holding registers 1-10, one request at a time, as a PLC polls.
void measureReads(benchmark::State& state, modbus_t* client)
{
    std::vector<double> samples;
    uint16_t words[10];
    for (auto _ : state) {
        samples.clear();
        for (int i = 0; i < kRequests; ++i) {
            const auto start = std::chrono::steady_clock::now();
            if (modbus_read_registers(client, 0, 10, words) != 10) {
                state.SkipWithError("a read failed");
                return;
            }
            samples.push_back(
                std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
        }
    }
    state.counters["requests_per_s"] =
        benchmark::Counter(double(kRequests) * double(state.iterations()), benchmark::Counter::kIsRate);
    reportPercentiles(state, samples);
}

modbus_t* connectClient(uint16_t port)
{
    modbus_t* client = modbus_new_tcp("127.0.0.1", port);
    modbus_set_response_timeout(client, 5, 0);
    if (modbus_connect(client) != 0) {
        modbus_free(client);
        return nullptr;
    }
    return client;
}

void BM_ModbusThroughFieldbusLoop(benchmark::State& state)
{
    TempDataRoot root;
    netHostNameSet("fieldbus-bench");
    EthernetIP fieldbus(std::make_unique<MovingSensor>());
    SleepingTimerQueue timerQueue;
    fieldbusListenOn(INADDR_LOOPBACK, FieldbusPorts{0, 0, 0, 0});
    std::atomic<bool> ready{false};
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
    struct Body {
        std::atomic<bool>* ready;
        std::atomic<bool>* stop;
        std::atomic<bool>* done;
    } body{&ready, &stop, &done};
    const int task = taskSpawn("EthernetIP", 51, 0, 30000, [](intptr_t argument, intptr_t) -> int {
        Body* b = reinterpret_cast<Body*>(argument);
        fieldbusInit();
        *b->ready = true;
        while (!*b->stop) {
            PollingLoop();
        }
        *b->done = true;
        return 0;
    }, reinterpret_cast<intptr_t>(&body), 0);
    for (int i = 0; i < 20000 && !ready; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    modbus_t* client = ready ? connectClient(fieldbusBoundPort(MbtcpSockets[0].socket)) : nullptr;
    if (client == nullptr) {
        state.SkipWithError("the fieldbus did not start");
    } else {
        measureReads(state, client);
        modbus_close(client);
        modbus_free(client);
    }
    stop = true;
    for (int i = 0; i < 20000 && !done; ++i) {
        if (modbus_t* wake = connectClient(fieldbusBoundPort(MbtcpSockets[0].socket))) {
            modbus_close(wake);
            modbus_free(wake);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!done) {
        taskDelete(task);
    }
    for (std::span<FieldbusSocket> table : {std::span<FieldbusSocket>(EipSockets), std::span<FieldbusSocket>(MbtcpSockets)}) {
        for (FieldbusSocket& entry : table) {
            if (entry.socket >= 0) {
                close(entry.socket);
            }
        }
        freeAllSockets(table);
    }
}
BENCHMARK(BM_ModbusThroughFieldbusLoop)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace lmsx::bench
