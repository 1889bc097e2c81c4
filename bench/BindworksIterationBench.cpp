// The script bindings' inspection cycle over the simulated R8 sensor with
// the 640x480 CCD, brought up as start-up brings it up (timer queue, fast
// task, interrupts, camera task, the inspection manager with its capture,
// log and Tcl tasks; the Tcl task loads the bindings' package):
//   - BM_InspMgrEndOfIteration: an inspection whose loop is only the
//     inspection manager command: the command's own cost per iteration
//     (verdict, counts, LEDs and outputs, overlay, inspection time), beside
//     bench_runkeeper_iteration's stand-in command that only counts;
//   - BM_FreeRunIteration: the sample inspection acquiring without pause at
//     time scale 0 (captures take no simulated time): inspections per second;
//   - BM_TriggerToOutputs: the sample inspection on trigger edges, from the
//     edge to the verdict's output on the device, pass and fail in turn;
//   - BM_FreeRunFiveTools: free run at time scale 0 of an inspection with
//     five typical tools on a 640x480 scene the imager delivers (a locate
//     that the others follow, average grey, blob, edge, and a measure
//     between the located edge and the first blob; a test tool's verdict
//     shows that they found what they should): inspections per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "BenchCommands.h"
#include "SampleLayout.h"
#include "acquisition/CamTask.h"
#include "acquisition/FastTask.h"
#include "acquisition/GlobISR.h"
#include "acquisition/Stq.h"
#include "bindings/ToolPackage.h"
#include "boot/startline/CameraImageSource.h"
#include "boot/startline/StartupObjects.h"
#include "hal/CamHal.h"
#include "hal/PPC405GPIO_R8.h"
#include "inspection/InspMgrTask.h"
#include "messaging/CMF_Command_VAR.h"
#include "sensorhw/ImagerHead.h"
#include "sensorhw/SensorDevice.h"
#include "storage/InspContainer.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::bench {
namespace {

constexpr int kPassPin = 1;

void store(uint32_t number, const std::string& script)
{
    ioMkdir("/Tffs0/InspRoot");
    char name[64];
    std::snprintf(name, sizeof name, "/Tffs0/InspRoot/Insp0%03u.ins", number);
    InspectionContainer container(name, InspectionContainer::Replace);
    container.WriteDataBlock("Inspect.tcl", script.data(), static_cast<int32_t>(script.size()), false);
    container.closeContainer();
}

std::string sampleScript()
{
    std::ifstream file(std::string(LMSX_SOURCE_DIR) + "/sample/SampleScript.tcl");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

sensorhw::SensorDevice& device() { return sensorhw::SensorDevice::instance(); }

constexpr int32_t kSceneWidth = 640;
constexpr int32_t kSceneHeight = 480;

// A dark scene: a bright bar whose left side the locate finds, a grey
// square, two bright discs and a bright block across the edge tool's line.
std::shared_ptr<const sensorhw::ImagerFrame> fiveToolScene()
{
    auto frame = std::make_shared<sensorhw::ImagerFrame>();
    frame->width = kSceneWidth;
    frame->height = kSceneHeight;
    frame->pixels.assign(static_cast<size_t>(kSceneWidth) * kSceneHeight, 40);
    auto rect = [&](int left, int top, int right, int bottom, uint8_t level) {
        for (int y = top; y <= bottom; ++y)
            for (int x = left; x <= right; ++x)
                frame->pixels[static_cast<size_t>(y) * kSceneWidth + x] = level;
    };
    auto disc = [&](int cx, int cy, int radius) {
        for (int y = cy - radius; y <= cy + radius; ++y)
            for (int x = cx - radius; x <= cx + radius; ++x)
                if ((x - cx) * (x - cx) + (y - cy) * (y - cy) <= radius * radius)
                    frame->pixels[static_cast<size_t>(y) * kSceneWidth + x] = 220;
    };
    rect(80, 0, 119, 479, 220);
    rect(20, 20, 59, 59, 200);
    disc(300, 240, 30);
    disc(500, 240, 20);
    rect(350, 380, 449, 420, 220);
    return frame;
}

constexpr const char* kFiveTools =
    "camera cam\n"
    "locate finder {param_start_point {20 240} param_end_point {200 240} param_roi_width 5 "
    "param_detection_value 120 param_edge_type dark_to_bright_edge param_reference_point {80 240}}\n"
    "avggray gray {param_region {rectangle 20 20 59 59 0 0 0} param_rotation_type relative "
    "param_rotation_tool finder}\n"
    "blob spots {param_region {rectangle 200 100 639 379 0 0 0} param_blob_type bright_blobs "
    "param_threshold 128 param_rotation_type relative param_rotation_tool finder}\n"
    "edge rim {param_start_point {150 400} param_end_point {600 400} param_roi_width 5 "
    "param_rotation_type relative param_rotation_tool finder}\n"
    "measure span {param_input1 finder param_input2 spots}\n"
    "test verdict {param_input1 finder param_input2 spots param_condition2 {result_num_blobs {1 2 2 0 0}} "
    "param_input3 rim param_input4 span param_condition4 {result_distance {1 210 230 0 0}} "
    "param_contribute true}\n"
    "inspmgr theinspmgr {}\n"
    "while {[cam]} {\n"
    "    finder\n"
    "    gray\n"
    "    spots\n"
    "    rim\n"
    "    span\n"
    "    verdict\n"
    "    if {![theinspmgr]} {\n"
    "        break\n"
    "    }\n"
    "}\n";

struct Sensor {
    InspMgrTask* manager = nullptr;
    CamTask* camera = nullptr;
};

// Once per process: the tasks live until it ends.
Sensor& bringUp()
{
    static TempDataRoot root;
    static Sensor sensor;
    if (sensor.manager != nullptr) {
        return sensor;
    }
    // A use of the bindings' module, so that it is loaded: loading it
    // registers the package the Tcl task loads.
    benchmark::DoNotOptimize(shimTable());
    device().reset();
    device().setTimeScale(0);
    sensorhw::ImagerHead::instance().setHead(SONY_CCD_640_480_IMAGER);
    std::ofstream(volumeResolve(PPC405GPIO_R8::kFpgaImage).value(), std::ios::binary) << "fpga image";
    // The scene the sample inspection is made for: without it its tools find
    // nothing, it never passes, and trigger to outputs would wait for ever
    // for the pass output. The camera takes the images from here.
    sample::writeSampleImages(root.path());
    CamHal::m_PreInitImagerType = SONY_CCD_640_480_IMAGER;
    {
        ConsoleCapture quiet;
        CamHal::mInstance_ = new CamHal();
    }
    for (int pin = 0; pin < 6; ++pin) {
        IO_CONFIG_STRUCT config{pin, IO_PNP, pin == 1 ? IO_PASS : pin == 2 ? IO_FAIL : IO_INPUT};
        CamHal::mInstance_->configure_io_line(config);
    }
    GlobISR::Instance()->connectInts();
    SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    Stq::mInstance_ = new Stq();
    static FastTask fast;
    fast.Initialize(startup);
    semTake(startup, WAIT_FOREVER);
    Stq::mInstance_->Initialize(startup);
    semTake(startup, WAIT_FOREVER);
    sensor.camera = CamTask::Instance();
    sensor.camera->Initialize(startup);
    semTake(startup, WAIT_FOREVER);
    sensor.camera->putQueue(valueCommand(1007, VT_UI4, 0));
    sensor.camera->putQueue(valueCommand(81, VT_UI4, sensorhw::ImagerHead::kReferenceExposureUs));
    sensor.camera->putQueue(valueCommand(77, VT_UI2, SNAP_ON_REQUEST));
    store(1, sampleScript());
    store(2, "inspmgr theinspmgr {}\nwhile {[theinspmgr]} {}\n");
    store(3, kFiveTools);
    // The tools' images are the camera task's frames, as start-up registers
    // them over the objects it made.
    startline::camhal_ptr = CamHal::mInstance_;
    startline::cam_task_ptr = sensor.camera;
    static startline::CameraImageSource images;
    ActiveImageSource::setCurrent(&images);
    sensor.manager = InspMgrTask::Instance();
    sensor.manager->set_software_override_state(true);
    sensor.manager->Initialize(startup);
    semTake(startup, WAIT_FOREVER);
    semDelete(startup);
    return sensor;
}

bool executing(InspMgrTask* manager)
{
    bool running = false;
    manager->is_inspection_executing(running);
    return running;
}

void waitIdle(InspMgrTask* manager)
{
    while (executing(manager)) {
        std::this_thread::yield();
    }
}

int32_t iterationsDone(InspMgrTask* manager)
{
    int32_t count = 0;
    manager->get_iteration_count(count);
    return count;
}

// Runs `iterations` iterations of stored inspection n in free run; false
// when they have not ended within a minute.
bool runInspection(Sensor& sensor, uint32_t n, int32_t iterations)
{
    sensor.camera->putQueue(valueCommand(76, VT_UI2, TRIGGER_IMMEDIATE));
    sensor.manager->set_software_override_inspection_number(n);
    sensor.manager->set_max_iterations(iterations);
    sensor.manager->reset_iteration_count();
    sensor.manager->putQueue(valueCommand(1126, VT_UI2, INSPECT_MODE_INSPECT));
    // The count, not only the running state: a short run on a shared core
    // can start and end between two looks at the state, and a wait for it
    // to start would then wait for ever. The count takes the manager's
    // locks, so it is read only while the script does not run.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (executing(sensor.manager) || iterationsDone(sensor.manager) < iterations) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::yield();
    }
    return true;
}

// Times runs of `iterations` iterations of stored inspection n in free run.
void timeFreeRuns(benchmark::State& state, Sensor& sensor, uint32_t n)
{
    for (auto _ : state) {
        if (!runInspection(sensor, n, static_cast<int32_t>(state.range(0)))) {
            state.SkipWithError("the inspection did not end its iterations");
            break;
        }
    }
}

void perIteration(benchmark::State& state, int64_t iterations)
{
    state.SetItemsProcessed(state.iterations() * iterations);
    state.counters["per_iteration"] =
        benchmark::Counter(static_cast<double>(state.iterations() * iterations),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_InspMgrEndOfIteration(benchmark::State& state)
{
    Sensor& sensor = bringUp();
    timeFreeRuns(state, sensor, 2);
    perIteration(state, state.range(0));
}

void BM_FreeRunIteration(benchmark::State& state)
{
    Sensor& sensor = bringUp();
    device().setPinInput(0, true);
    timeFreeRuns(state, sensor, 1);
    perIteration(state, state.range(0));
}

void BM_FreeRunFiveTools(benchmark::State& state)
{
    Sensor& sensor = bringUp();
    std::shared_ptr<const sensorhw::ImagerFrame> scene = fiveToolScene();
    sensorhw::ImagerHead::instance().setSharedFrameSource([scene] { return scene; });
    timeFreeRuns(state, sensor, 3);
    // Timed runs whose tools found nothing would measure the wrong work.
    if (*sensor.manager->m_current_fail != 0 || *sensor.manager->m_current_pass == 0) {
        state.SkipWithError("the five tools' inspection failed");
    }
    sensorhw::ImagerHead::instance().setSharedFrameSource(nullptr);
    perIteration(state, state.range(0));
    state.counters["inspections_per_s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}

void BM_TriggerToOutputs(benchmark::State& state)
{
    Sensor& sensor = bringUp();
    sensor.camera->putQueue(valueCommand(76, VT_UI2, TRIGGER_TRIGGERED));
    sensor.manager->set_software_override_inspection_number(1);
    sensor.manager->set_max_iterations(0);
    sensor.manager->putQueue(valueCommand(1126, VT_UI2, INSPECT_MODE_INSPECT));
    while (!executing(sensor.manager) || !sensor.camera->get_waiting_for_trigger()) {
        std::this_thread::yield();
    }
    // Each edge asks for the verdict the pass output does not show yet: an
    // earlier run may have left it on, and an edge asking for what it already
    // shows would be timed as done at once, its inspection still to come.
    bool pass = ((device().outputs().value >> kPassPin) & 1) != 0;
    for (auto _ : state) {
        pass = !pass;
        device().setPinInput(0, pass);
        device().triggerEdge(10);
        // A verdict that never comes (a scene its tools cannot find) fails
        // the benchmark instead of holding it for ever.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (((device().outputs().value >> kPassPin) & 1) != (pass ? 1u : 0u)) {
            if (std::chrono::steady_clock::now() > giveUp) {
                state.SkipWithError(pass ? "the inspection never passed" : "the inspection never failed");
                break;
            }
            std::this_thread::yield();
        }
        if (state.error_occurred()) {
            break;
        }
        state.PauseTiming();
        // The script is back at its snap before the next edge.
        while (!sensor.camera->get_waiting_for_trigger()) {
            std::this_thread::yield();
        }
        state.ResumeTiming();
    }
    sensor.manager->putQueue(valueCommand(1126, VT_UI2, INSPECT_MODE_IDLE));
    waitIdle(sensor.manager);
}

}  // namespace

BENCHMARK(BM_InspMgrEndOfIteration)->Arg(1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FreeRunIteration)->Arg(200)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TriggerToOutputs)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_FreeRunFiveTools)->Arg(500)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace lmsx::bench
