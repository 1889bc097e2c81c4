// Small files uploaded in a row to the sensor's FTP server over loopback,
// as an updater or a script puts them: PASV, STOR, the data, its close,
// then the wait for 226. Each upload's end includes the server's look at
// the control connection for a client that stopped (its bound in
// ftpServer.cpp); a client that sends its next command at once ends the
// look, and a download of the same size has none, the floor of a transfer.
// No other program does this job: compare lists the medians (median_us,
// p99_us per transfer).
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "BenchPercentiles.h"
#include "BenchRunLength.h"
#include "BenchSockets.h"
#include "vxworks/ftpServer.h"
#include "vxworks/ioLib.h"
#include "vxworks/tests/FtpTestClient.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::bench {
namespace {

constexpr int kTransfers = 100;  // a run's transfers in a row

// The server on a free loopback port over a fresh data root, for the whole program.
class RunningFtp {
public:
    RunningFtp()
    {
        std::filesystem::create_directories(*volumeResolve("/RamDisk0/"));
        port = server.start(INADDR_LOOPBACK, 0, FtpSettings{});
    }

    TempDataRoot root;
    FtpServer server;
    int port = -1;
};

RunningFtp& ftp()
{
    static RunningFtp running;
    return running;
}

enum class Transfer { upload, uploadThenCommand, download };

// One transfer of bytes; false when it failed.
bool transferOnce(FtpTestClient& client, Transfer kind, const std::string& bytes)
{
    const int data = client.passive();
    if (data < 0) {
        return false;
    }
    const bool upload = kind != Transfer::download;
    bool ok = client.command(upload ? "STOR /RamDisk0/small.bin" : "RETR /RamDisk0/small.bin").starts_with("150 ");
    if (ok && upload) {
        ok = ::send(data, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    } else if (ok) {
        std::string got(bytes.size(), '\0');
        ok = readExactly(data, &got[0], got.size());
    }
    close(data);
    if (kind == Transfer::uploadThenCommand) {
        client.send("NOOP");
    }
    ok = client.reply().starts_with("226 ") && ok;
    return kind != Transfer::uploadThenCommand ? ok : client.reply().starts_with("200 ") && ok;
}

void timeTransfers(benchmark::State& state, Transfer kind)
{
    const std::string bytes(static_cast<size_t>(state.range(0)), 'b');
    std::ofstream(*volumeResolve("/RamDisk0/small.bin"), std::ios::binary) << bytes;
    FtpTestClient client(ftp().port);
    if (!client.login()) {
        state.SkipWithError("no FTP session");
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        times.clear();
        for (int64_t i = 0; i < samples(kTransfers); ++i) {
            const auto before = std::chrono::steady_clock::now();
            if (!transferOnce(client, kind, bytes)) {
                state.SkipWithError("a transfer failed");
                return;
            }
            times.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - before).count());
        }
    }
    reportPercentiles(state, times);
}

void BM_FtpUploadsInARow(benchmark::State& state) { timeTransfers(state, Transfer::upload); }
BENCHMARK(BM_FtpUploadsInARow)->Arg(1024)->Arg(64 * 1024)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FtpUploadsInARowNextCommandAtOnce(benchmark::State& state)
{
    timeTransfers(state, Transfer::uploadThenCommand);
}
BENCHMARK(BM_FtpUploadsInARowNextCommandAtOnce)->Arg(1024)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_FtpDownloadsInARow(benchmark::State& state) { timeTransfers(state, Transfer::download); }
BENCHMARK(BM_FtpDownloadsInARow)->Arg(1024)->Arg(64 * 1024)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace lmsx::bench
