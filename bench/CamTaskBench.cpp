// The camera task on the simulated device, from an image file: a software
// snap until the image is ready (the acquisition mutex given), less the
// simulated exposure and read-out time; and the frame period in free run
// (automatic snaps) at zero exposure, which the simulated imager's capture
// time mostly makes (the counters give that time and the rest). Each case
// runs in a child process of its own (this program run again), since the
// tasks it brings up live until their process ends; its samples become the
// iteration times.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BenchRunLength.h"
#include "BenchCommands.h"
#include "acquisition/CamTask.h"
#include "acquisition/FastTask.h"
#include "acquisition/GlobISR.h"
#include "acquisition/Stq.h"
#include "hal/CamHal.h"
#include "hal/PPC405GPIO_R8.h"
#include "sensorhw/ImagerHead.h"
#include "sensorhw/SensorDevice.h"
#include "vision/ImageProcessing/IO/BMPWriter.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::bench {
namespace {

constexpr int kSnaps = 200;
constexpr int kFreeRunFrames = 100;

// A grey BMP of pseudo-random pixels at a host path.
void writeBmp(const std::string& path, int32_t width, int32_t height)
{
    Image<unsigned char> image(width, height);
    uint32_t seed = 12345;
    for (int32_t i = 0; i < width * height; ++i) {
        seed = seed * 1664525u + 1013904223u;
        image.pixels[i] = static_cast<unsigned char>(seed >> 24);
    }
    writeImageToBMPFile(image, std::fopen(path.c_str(), "wb"));
}

using Clock = std::chrono::steady_clock;

// The acquisition tasks over the device with one imager head, as start-up
// brings them up, in free run with snaps on request and zero exposure.
CamTask* bringUp(const std::string& root, LMSX_IMAGER_TYPE type, int32_t width, int32_t height)
{
    sensorhw::SensorDevice::instance().reset();
    sensorhw::ImagerHead::instance().setHead(type);
    std::filesystem::create_directories(root + "/RamDisk0");
    std::filesystem::create_directories(root + "/images");
    writeBmp(root + "/images/frame.bmp", width, height);
    std::ofstream(volumeResolve(PPC405GPIO_R8::kFpgaImage).value(), std::ios::binary) << "fpga image";
    CamHal::m_PreInitImagerType = type;
    {
        ConsoleCapture quiet;
        CamHal::mInstance_ = new CamHal();
    }
    GlobISR::Instance()->connectInts();
    SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    Stq::mInstance_ = new Stq();
    auto* fast = new FastTask();
    fast->Initialize(startup);
    semTake(startup, WAIT_FOREVER);
    Stq::mInstance_->Initialize(startup);
    semTake(startup, WAIT_FOREVER);
    CamTask* cam = CamTask::Instance();
    cam->Initialize(startup);
    semTake(startup, WAIT_FOREVER);
    cam->putQueue(valueCommand(77, VT_UI2, SNAP_ON_REQUEST));
    cam->putQueue(valueCommand(76, VT_UI2, TRIGGER_IMMEDIATE));
    cam->putQueue(valueCommand(1007, VT_UI4, 0));
    cam->putQueue(valueCommand(81, VT_UI4, 0));
    cam->waitForImage();
    return cam;
}

// The simulated capture time of the current settings, microseconds.
double simulatedCaptureUs()
{
    Imager* imager = CamHal::mInstance_->getImager();
    sensorhw::ImagerView view;
    tagRECT fov;
    imager->getCurrentFov(fov);
    view.left = fov.left;
    view.top = fov.top;
    view.right = fov.right;
    view.bottom = fov.bottom;
    view.exposureUs = imager->getExposureTime();
    return sensorhw::ImagerHead::captureMicroseconds(view);
}

// Snap to image ready less the simulated capture time; with firmwareOnly
// also less the device's own work on the capture (reading the image file
// and rendering it), which runs before the capture time starts.
std::vector<double> snapToReady(LMSX_IMAGER_TYPE type, int32_t width, int32_t height, bool firmwareOnly)
{
    TempDataRoot root;
    CamTask* cam = bringUp(root.path(), type, width, height);
    std::atomic<double> renderUs{0};
    sensorhw::SensorDevice::instance().setCaptureHandler([&renderUs](const sensorhw::CaptureRequest& request) {
        const auto start = Clock::now();
        std::optional<uint32_t> duration = sensorhw::ImagerHead::instance().capture(request);
        renderUs = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        return duration;
    });
    CMF_Command_VAR snap(1003);
    cam->snapAndWait(&snap);
    const double simulated = simulatedCaptureUs();
    std::vector<double> samples;
    for (int i = 0; i < kSnaps; ++i) {
        const auto start = Clock::now();
        cam->snapAndWait(&snap);
        const double total = std::chrono::duration<double, std::micro>(Clock::now() - start).count();
        samples.push_back(total - simulated - (firmwareOnly ? renderUs.load() : 0.0));
    }
    return samples;
}

std::vector<double> freeRunFrames(LMSX_IMAGER_TYPE type, int32_t width, int32_t height)
{
    TempDataRoot root;
    CamTask* cam = bringUp(root.path(), type, width, height);
    cam->putQueue(valueCommand(77, VT_UI2, SNAP_AUTOMATIC));
    std::vector<double> samples;
    uint32_t frame = 0;
    cam->get_frame_number_no_sem(frame);
    // Past the first frame, so that every interval is a whole one.
    uint32_t seen = frame + 1;
    for (uint32_t now = frame; now < seen; cam->get_frame_number_no_sem(now)) {
    }
    auto last = Clock::now();
    while (samples.size() < kFreeRunFrames) {
        uint32_t now = 0;
        cam->get_frame_number_no_sem(now);
        if (now != seen) {
            const auto at = Clock::now();
            samples.push_back(std::chrono::duration<double, std::micro>(at - last).count() / (now - seen));
            last = at;
            seen = now;
        }
        std::this_thread::yield();
    }
    return samples;
}

// What a measuring process reports: the simulated capture time of its
// settings and its samples, microseconds.
struct Measured {
    double simulatedCaptureUs = 0;
    std::vector<double> samples;
};

// Runs this program again to measure one case (the tasks it brings up
// must start in a fresh process) and returns what it measured.
Measured inChild(const char* kind, int32_t width, int32_t height)
{
    char samplesPath[] = "/tmp/lmsx-camtask-bench-XXXXXX";
    const int fd = mkstemp(samplesPath);
    if (fd < 0) {
        return {};
    }
    close(fd);
    const std::string command = "/proc/" + std::to_string(getpid()) + "/exe --measure " + kind + " " +
                                std::to_string(width) + " " + std::to_string(height) + " " + samplesPath +
                                " > /dev/null 2>&1";
    Measured measured;
    if (std::system(command.c_str()) == 0) {
        std::ifstream in(samplesPath);
        in >> measured.simulatedCaptureUs;
        for (double value = 0; in >> value;) {
            measured.samples.push_back(value);
        }
    }
    std::remove(samplesPath);
    return measured;
}

LMSX_IMAGER_TYPE headFor(int64_t width)
{
    return width == 1280 ? FILLFACTORY_CMOS_1280_1024_IMAGER : SONY_CCD_640_480_IMAGER;
}

void runSamples(benchmark::State& state, const char* kind)
{
    const auto width = static_cast<int32_t>(state.range(0));
    const auto height = static_cast<int32_t>(state.range(1));
    Measured measured = inChild(kind, width, height);
    std::vector<double>& samples = measured.samples;
    if (samples.empty()) {
        state.SkipWithError("the measuring process failed");
        return;
    }
    size_t next = 0;
    for (auto _ : state) {
        state.SetIterationTime(std::max(samples[next % samples.size()], 0.0) / 1e6);
        ++next;
    }
    std::sort(samples.begin(), samples.end());
    const double median = samples[samples.size() / 2];
    state.counters["median_us"] = median;
    state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
    state.counters["per_second"] = median > 0 ? 1e6 / median : 0;
    state.counters["simulated_capture_us"] = measured.simulatedCaptureUs;
}

// Registers name at both imager sizes, timed by samples of the kind.
bool registerSampled(const char* name, const char* kind, int samples)
{
    benchmark::RegisterBenchmark(name, [kind](benchmark::State& state) { runSamples(state, kind); })
        ->Args({640, 480})
        ->Args({1280, 1024})
        ->Iterations(lmsx::bench::samples(samples))
        ->UseManualTime();
    return true;
}

// The free-run case times the period, not the firmware's work per frame: the
// simulated imager's capture time is in it (the counter simulated_capture_us).
const bool registered =
    registerSampled("BM_CamTaskSnapToReadyLessCapture_Ours", "snap", kSnaps) &&
    registerSampled("BM_CamTaskSnapToReadyFirmwareOnly_Ours", "firmware", kSnaps) &&
    registerSampled("BM_CamTaskFreeRunFramePeriodWithSimulatedCapture_Ours", "freerun", kFreeRunFrames);

}  // namespace
}  // namespace lmsx::bench

// The benchmarks, or with
// "--measure <snap|firmware|freerun> <width> <height> <file>" one case into
// the file: the simulated capture time of its settings, then its samples
// (microseconds, one a line).
int main(int argc, char** argv)
{
    using namespace lmsx::bench;
    if (argc == 6 && std::string(argv[1]) == "--measure") {
        const int32_t width = std::atoi(argv[3]);
        const int32_t height = std::atoi(argv[4]);
        const std::string kind = argv[2];
        const std::vector<double> samples = kind == "freerun"
                                                ? freeRunFrames(headFor(width), width, height)
                                                : snapToReady(headFor(width), width, height, kind == "firmware");
        std::ofstream out(argv[5]);
        out << simulatedCaptureUs() << '\n';
        for (double value : samples) {
            out << value << '\n';
        }
        out.close();
        // The tasks still run; end without tearing down what they use.
        std::_Exit(out ? 0 : 1);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
