// The cumulative uptime on flash ("uptime.log"), read back at every start.
// The input is the log; the hour the sensor adds to what it read must read
// back as that count plus one.
#include "FuzzHarness.h"
#include "runtime/portstead/SystemUptime.h"
#include "vxworks/console.h"

using namespace lmsx;

namespace {

uint32_t hoursRead()
{
    SystemUptime uptime;
    uint32_t hours = 0;
    uptime.get_cumulative_uptime(hours);
    return hours;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    ConsoleCapture quiet;
    fuzz::dataRoot();
    storagetest::writeHostFile(storagetest::hostPath(SystemUptime::kUptimeFile), fuzz::bytesOf(data, size));
    SystemUptime uptime;
    uint32_t hours = 0;
    uptime.get_cumulative_uptime(hours);
    uptime.set_cumulative_uptime();
    fuzz::check(hoursRead() == hours + 1, "the hour added reads back");
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    ConsoleCapture quiet;
    fuzz::dataRoot();
    ioRemove(SystemUptime::kUptimeFile);
    SystemUptime uptime;
    uptime.set_cumulative_uptime();
    seeds.add("first-hour.log", storagetest::readHostFile(storagetest::hostPath(SystemUptime::kUptimeFile)));
    for (int i = 0; i < 11; ++i) {
        uptime.set_cumulative_uptime();
    }
    seeds.add("twelve-hours.log", storagetest::readHostFile(storagetest::hostPath(SystemUptime::kUptimeFile)));
}
