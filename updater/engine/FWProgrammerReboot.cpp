// Rebooting the sensor at the end of an update and waiting until it runs again.
#include <chrono>
#include <cstdio>
#include <string>

#include "engine/FWProgrammer.h"

namespace flashlane {

int FWProgrammer::RebootWaitSeconds(const std::string& platformPath)
{
    return platformPath == "R8Platform" ? 30 : 60;
}

bool FWProgrammer::RebootAndWait(const std::string& address, SensorIdentity identity)
{
    if (!RebootSensor()) {
        Disconnect();
        return false;
    }
    Disconnect();
    const int wait = RebootWaitSeconds(identity.platformPath);
    ReportStatus(kOperationRebooting, Phase::Start, "", 0, wait);
    for (int remaining = wait; remaining >= 1; --remaining) {
        Pause(m_waits.secondMs);
        char text[40];
        std::snprintf(text, sizeof text, "Time Remaining: %02i:%02i", remaining / 60, remaining % 60);
        ReportStatus(kOperationRebooting, Phase::Progress, text, 1, wait);
    }
    ReportStatus(kOperationRebooting, Phase::Done, "", wait, wait);
    return ConfirmRestart(address, wait);
}

bool FWProgrammer::ConfirmRestart(const std::string& address, int attempts)
{
    // A sensor may start slower than the countdown: it gets as long again to
    // offer its login, a probe a second. A probe's own wait for the prompt
    // is part of its second, so that the bound holds in time too. The last
    // attempt logs in whatever the probe saw, so that a failure is the
    // connect's own.
    for (int attempt = 1; attempt < attempts; ++attempt) {
        const auto probed = std::chrono::steady_clock::now();
        if (OffersLogin(address)) {
            break;
        }
        const auto spent =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - probed).count();
        if (spent < m_waits.secondMs) {
            Pause(m_waits.secondMs - static_cast<int>(spent));
        }
    }
    if (!Connect(address, false)) {
        return false;
    }
    const bool running = CheckKnownTasks();
    Disconnect();
    return running;
}

bool FWProgrammer::OffersLogin(const std::string& address) const
{
    CSockClient probe(m_waits);
    return probe.Create() && probe.Connect(address, m_shellPort) &&
           probe.WaitForText("VxWorks login: ", m_waits.secondMs);
}

}  // namespace flashlane
