// Round trip of a small request on the command port over loopback: the PC's
// request framed and sent, received by the command port server, dispatched
// by the PC message dispatcher and answered (the zoom-capability query, a
// reply of three 16-bit values). 10,000 requests per run; reports the median
// and the 99th percentile in microseconds.
//
// The same for a one-shot tool run: an edge run along a line across a bright
// bar of a 640x480 grey image, on the engine, 1,000 requests per run; the
// reply carries the profiles and the edges found.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "BenchPercentiles.h"
#include "BenchCamera.h"
#include "BenchSockets.h"
#include "acquisition/CamTask.h"
#include "inspection/InspMgrTask.h"
#include "messaging/ByteOrder.h"
#include "pclink/CcpSvr.h"
#include "pclink/CommsMgr.h"
#include "tools/inspection/tests/GreyImageSource.h"
#include "vxworks/console.h"
#include "vxworks/semLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::bench {
namespace {

constexpr int kRequests = 10000;

bool start(BaseTask& task)
{
    SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    const bool started = task.Initialize(startup) && semTake(startup, 60 * 20) == OK;
    semDelete(startup);
    return started;
}

// Request frame and whole reply for each of `requests` exchanges on a new
// connection to the server; the reply's length comes from its header.
void timeExchanges(benchmark::State& state, int port, const std::vector<uint8_t>& request, int requests)
{
    const int fd = connectTo(port);
    if (fd < 0) {
        state.SkipWithError("no connection");
        return;
    }
    std::vector<uint8_t> reply(8);
    std::vector<double> samples;
    samples.reserve(static_cast<size_t>(requests));
    for (auto _ : state) {
        samples.clear();
        for (int i = 0; i < requests; ++i) {
            const auto before = std::chrono::steady_clock::now();
            if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size()) ||
                !readExactly(fd, reply.data(), 8)) {
                state.SkipWithError("the exchange broke off");
                break;
            }
            reply.resize(8 + loadBE32(reply.data() + 4));
            if (!readExactly(fd, reply.data() + 8, reply.size() - 8)) {
                state.SkipWithError("the exchange broke off");
                break;
            }
            samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count());
        }
    }
    // Header, then status 0 and the reply's variant.
    if (reply.size() < 12 || loadBE32(reply.data() + 8) != 0) {
        state.SkipWithError("the request was refused");
    }
    reportPercentiles(state, samples);
    close(fd);
}

// The command port server and the dispatcher brought up, then the exchanges.
void timeOnPcLink(benchmark::State& state, const std::vector<uint8_t>& request, int requests)
{
    // The tasks' console lines (the camera facade's start among them) would
    // mix with the benchmark's output.
    ConsoleCapture quiet;
    CcpSvr server;
    server.listenOn(INADDR_LOOPBACK, 0);
    CommsMgr comms;
    if (!start(server) || !start(comms)) {
        state.SkipWithError("the PC link did not start");
        return;
    }
    timeExchanges(state, server.listeningPort(), request, requests);
}

void BM_CommandPortRoundTrip(benchmark::State& state)
{
    TempDataRoot root;
    // Message 1222 with an empty variant: id, payload length 2, tag 0.
    const std::vector<uint8_t> request = {0, 0, 0x04, 0xC6, 0, 0, 0, 2, 0, 0};
    timeOnPcLink(state, request, kRequests);
}
BENCHMARK(BM_CommandPortRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_EdgeRunRoundTrip(benchmark::State& state)
{
    constexpr int32_t kWidth = 640;
    constexpr int32_t kHeight = 480;
    constexpr int kRuns = 1000;
    TempDataRoot root;
    CamHal* hal = bringUpEngineCamera();
    inspection_test_support::GreyImageSource images(kWidth, kHeight, 40);
    for (int y = 0; y < kHeight; ++y) {
        std::memset(images.gray.pixels + y * kWidth + 250, 200, 100);
    }
    ActiveImageSource::setCurrent(&images);
    if (hal == nullptr || hal->putImageDirectly(images.gray.pixels, kWidth, kHeight, false) != 0) {
        state.SkipWithError("the engine did not take the image");
        return;
    }
    // Runs need an idle manager and a camera that snaps on request.
    InspMgrTask::Instance();
    CamTask::Instance()->set_snap_mode(SNAP_ON_REQUEST);
    // Message 1130: start and end point, width 5, sample rate 1, detection
    // type 0 and value 20, no filter, any edge, minimum width 1.
    const uint16_t elements[] = {100, 240, 500, 240, 5, 1, 0, 20, 0, 0, 1};
    std::vector<uint8_t> request(8 + 2 + 4 + 2 * std::size(elements));
    storeBE32(request.data(), 1130);
    storeBE32(request.data() + 4, static_cast<uint32_t>(request.size() - 8));
    storeBE16(request.data() + 8, VT_ARRAY_UI2);
    storeBE32(request.data() + 10, static_cast<uint32_t>(std::size(elements)));
    for (size_t i = 0; i < std::size(elements); ++i) {
        storeBE16(request.data() + 14 + 2 * i, elements[i]);
    }
    timeOnPcLink(state, request, kRuns);
    ActiveImageSource::setCurrent(nullptr);
}
BENCHMARK(BM_EdgeRunRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lmsx::bench
