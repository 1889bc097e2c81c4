// The web server's latency for one GET of a table page (connect, request,
// whole answer) while 0, 50 or 500 other clients hold idle connections open.
// The server runs its loop as the web task does. No other program does this
// job, so the case has no reference: compare lists it with its medians.
#include <sys/resource.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchPercentiles.h"
#include "BenchSockets.h"
#include "webserver/webs.h"

namespace {

const unsigned char kIndexBytes[] = "<html><body>Lumisight Vision Sensor</body></html>";

}  // namespace

websRomPageIndexType websRomPageIndex[] = {
    {"/index.html", kIndexBytes, sizeof kIndexBytes - 1},
    {nullptr, nullptr, 0},
};

// The pages here take no uploads.
char* extractUploadedFileContent(webs_t, int32_t* length)
{
    *length = 0;
    return nullptr;
}

char* websGetCgiCommName() { return nullptr; }

namespace {

// The server on a free loopback port with its loop running, for the whole
// program.
class RunningServer {
public:
    RunningServer()
    {
        // 500 idle clients take 1000 descriptors of this one process.
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < 4096) {
            files.rlim_cur = std::min<rlim_t>(files.rlim_max, 4096);
            setrlimit(RLIMIT_NOFILE, &files);
        }
        websUrlHandlerDefine("", nullptr, 0, websSecurityHandler, WEBS_HANDLER_FIRST);
        websUrlHandlerDefine("", nullptr, 0, websDefaultHandler, WEBS_HANDLER_LAST);
        websSetIpaddr("127.0.0.1");
        port = websOpenServer(0, 0);
        loop = std::thread([this] {
            while (!stop) {
                if (socketSelect(-1, 100)) {
                    socketProcess(-1);
                }
            }
        });
    }
    ~RunningServer()
    {
        stop = true;
        loop.join();
        websCloseServer();
    }

    int port = -1;

private:
    std::atomic<bool> stop{false};
    std::thread loop;
};

RunningServer& runningServer()
{
    static RunningServer server;
    return server;
}

// The idle clients' loopback addresses (host order), each holding fewer
// connections than one address may.
constexpr uint32_t kIdleAddresses = 0x7f000110;
constexpr int64_t kIdlePerAddress = 25;

// One GET on a new connection, read until the server closes; false when
// the answer is not the page.
bool getPage(int port)
{
    static const std::string request = "GET /index.html HTTP/1.0\r\n\r\n";
    const int fd = lmsx::bench::connectTo(port);
    if (fd < 0) {
        return false;
    }
    std::string answer;
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size())) {
        char chunk[4096];
        ssize_t count;
        while ((count = recv(fd, chunk, sizeof chunk, 0)) > 0) {
            answer.append(chunk, static_cast<size_t>(count));
        }
    }
    close(fd);
    return answer.rfind("HTTP/1.0 200 OK\r\n", 0) == 0;
}

void BM_WebGetWithIdleConnections(benchmark::State& state)
{
    const int port = runningServer().port;
    if (port <= 0) {
        state.SkipWithError("the server did not open");
        return;
    }
    std::vector<int> idle;
    for (int64_t i = 0; i < state.range(0); ++i) {
        // Spread over addresses: one address alone may hold only its share.
        const int fd = lmsx::bench::connectTo(port, kIdleAddresses + static_cast<uint32_t>(i / kIdlePerAddress));
        if (fd < 0) {
            state.SkipWithError("an idle connection was not accepted");
            break;
        }
        idle.push_back(fd);
    }
    std::vector<double> samples;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        if (!getPage(port)) {
            state.SkipWithError("the GET was not answered with the page");
            break;
        }
        samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
    }
    for (int fd : idle) {
        close(fd);
    }
    // Lets the server see them go before the next case opens its own.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    lmsx::bench::reportPercentiles(state, samples);
}
// The idle connections stay well inside the server's 10 s idle time-out:
// each case runs about a second.
BENCHMARK(BM_WebGetWithIdleConnections)->Arg(0)->Arg(50)->Arg(500)->MinTime(0.5)->UseRealTime()->Unit(benchmark::kMicrosecond);

}  // namespace
