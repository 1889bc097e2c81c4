// Round trip of a small request on the command port over loopback: the PC's
// request framed and sent, received by the command port server, dispatched
// by the PC message dispatcher and answered (the zoom-capability query, a
// reply of three 16-bit values). 10,000 requests per run; reports the median
// and the 99th percentile in microseconds.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "BenchPercentiles.h"
#include "BenchSockets.h"
#include "pclink/CcpSvr.h"
#include "pclink/CommsMgr.h"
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

void BM_CommandPortRoundTrip(benchmark::State& state)
{
    TempDataRoot root;
    CcpSvr server;
    server.listenOn(INADDR_LOOPBACK, 0);
    CommsMgr comms;
    if (!start(server) || !start(comms)) {
        state.SkipWithError("the PC link did not start");
        return;
    }
    const int fd = connectLoopback(server.listeningPort());
    if (fd < 0) {
        state.SkipWithError("no connection");
        return;
    }
    // Message 1222 with an empty variant: id, payload length 2, tag 0.
    const uint8_t request[] = {0, 0, 0x04, 0xC6, 0, 0, 0, 2, 0, 0};
    // Header, status, tag, count and three 16-bit values.
    uint8_t reply[8 + 4 + 2 + 4 + 6];
    std::vector<double> samples;
    samples.reserve(kRequests);
    for (auto _ : state) {
        samples.clear();
        for (int i = 0; i < kRequests; ++i) {
            const auto before = std::chrono::steady_clock::now();
            if (send(fd, request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request) ||
                !readExactly(fd, reply, sizeof reply)) {
                state.SkipWithError("the exchange broke off");
                break;
            }
            samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count());
        }
    }
    reportPercentiles(state, samples);
    close(fd);
}
BENCHMARK(BM_CommandPortRoundTrip)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lmsx::bench
