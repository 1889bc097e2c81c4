// Round trip of a remote command on the channel's TCP port over loopback:
// the terminal's line cut from the stream by the port's reading task,
// posted to the remote-command task, parsed, executed and answered
// (GET FRAMETAG: an acknowledgement and a response, "0\r\n0\r\n"). Beside
// it a plain socket peer that reads the same line and writes the same
// answer, the floor of any server. 10,000 commands per run; reports the
// median and the 99th percentile in microseconds.
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "BenchPercentiles.h"
#include "BenchSensor.h"
#include "BenchSockets.h"
#include "fieldbus/rcmd/RemoteCmdTask.h"
#include "inspection/InspMgrTask.h"
#include "runtime/portstead/CommPortHandler.h"
#include "runtime/portstead/tests/FreeTcpPort.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/semLib.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::bench {
namespace {

constexpr int kCommands = 10000;
constexpr char kCommand[] = "GET FRAMETAG\r\n";
constexpr char kAnswer[] = "0\r\n0\r\n";

// One command and its whole answer; false when the exchange broke off or
// the answer differs.
bool exchange(int fd)
{
    char answer[sizeof kAnswer - 1];
    return send(fd, kCommand, sizeof kCommand - 1, MSG_NOSIGNAL) == static_cast<ssize_t>(sizeof kCommand - 1) &&
           readExactly(fd, answer, sizeof answer) && std::memcmp(answer, kAnswer, sizeof answer) == 0;
}

void timeExchanges(benchmark::State& state, int fd)
{
    std::vector<double> samples;
    samples.reserve(kCommands);
    for (auto _ : state) {
        samples.clear();
        for (int i = 0; i < kCommands; ++i) {
            const auto before = std::chrono::steady_clock::now();
            if (!exchange(fd)) {
                state.SkipWithError("the exchange broke off");
                return;
            }
            samples.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count());
        }
    }
    reportPercentiles(state, samples);
}

// The remote-command task over the simulated R8 sensor with its channel on
// comm port ip3; once per process: the tasks live until it ends.
int channelPort()
{
    static TempDataRoot root;
    static int port = 0;
    if (port != 0) {
        return port;
    }
    bringUpR8Hal();
    InspMgrTask::Instance();
    port = test::freeTcpPort();
    LMSXFileIO* file = LMSXFileIO::Instance();
    TY_FILEIO_IP_PORT_CONFIG ip{};
    file->get_ip_comm_port_config(static_cast<TY_FILEIO_IP_PORT_ID>(IP3 - IP1), ip);
    ip.port = static_cast<uint32_t>(port);
    file->set_ip_comm_port_config(static_cast<TY_FILEIO_IP_PORT_ID>(IP3 - IP1), &ip);
    TY_FILEIO_RCC_CONFIG channel{};
    file->get_rcc_config(FILEIO_RCC0, channel);
    channel.enabled = 1;
    channel.port = IP3;
    file->set_rcc_config(FILEIO_RCC0, &channel);
    CommPortHandler::Instance()->initialize_port(IP3);
    RemoteCmdTask* task = RemoteCmdTask::Instance();
    SEM_ID startup = semBCreate(SEM_Q_PRIORITY, SEM_EMPTY);
    task->Initialize(startup);
    semTake(startup, WAIT_FOREVER);
    semDelete(startup);
    return port;
}

void BM_RemoteCommandRoundTrip_Ours(benchmark::State& state)
{
    const int fd = connectTo(channelPort());
    if (fd < 0) {
        state.SkipWithError("no connection");
        return;
    }
    // The port takes the client in its own time; the first exchange waits for it.
    if (!exchange(fd)) {
        state.SkipWithError("the channel does not answer");
        close(fd);
        return;
    }
    timeExchanges(state, fd);
    close(fd);
}
BENCHMARK(BM_RemoteCommandRoundTrip_Ours)->Iterations(1)->Unit(benchmark::kMillisecond);

// A plain server thread: reads the line and writes the answer.
void BM_RemoteCommandRoundTrip_PlainSocket(benchmark::State& state)
{
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
    listen(listener, 1);
    socklen_t length = sizeof address;
    getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
    std::thread server([listener] {
        const int peer = accept(listener, nullptr, nullptr);
        const int one = 1;
        setsockopt(peer, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        char line[sizeof kCommand - 1];
        while (readExactly(peer, line, sizeof line)) {
            if (send(peer, kAnswer, sizeof kAnswer - 1, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof kAnswer - 1)) {
                break;
            }
        }
        close(peer);
    });
    const int fd = connectTo(ntohs(address.sin_port));
    if (fd >= 0) {
        timeExchanges(state, fd);
        close(fd);
    } else {
        state.SkipWithError("no connection");
    }
    close(listener);
    server.join();
}
BENCHMARK(BM_RemoteCommandRoundTrip_PlainSocket)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lmsx::bench
