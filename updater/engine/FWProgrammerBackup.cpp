// The backup's helpers: the loader-package rule of the firmware copy, the
// pause between firmware downloads and the hold of the command port.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "engine/FWProgrammer.h"
#include "engine/TextCase.h"

namespace flashlane {

bool FWProgrammer::NeedsRunAlias(const FileEntryList& files, bool oldestPlatform)
{
    return files.Contains(oldestPlatform ? "tgtldzip" : "r8_tgtldzip") && !files.Contains("RUNLMSX.VXW");
}

int FWProgrammer::GetFirmwareDownloadPause(const SensorIdentity& identity) const
{
    const bool slow = identity.platformPath == "R7Platform" || identity.productId == "Vorn QUIX";
    return slow ? m_waits.slowDownloadPauseMs : m_waits.downloadPauseMs;
}

bool FWProgrammer::HoldCommandPort(const std::string& address, bool hold)
{
    if (m_commandPortSocket >= 0) {
        close(m_commandPortSocket);
        m_commandPortSocket = -1;
    }
    if (!hold) {
        return false;
    }
    sockaddr_in sensor{};
    sensor.sin_family = AF_INET;
    sensor.sin_port = htons(static_cast<uint16_t>(m_commandPort));
    if (inet_pton(AF_INET, address.c_str(), &sensor.sin_addr) != 1) {
        return false;
    }
    m_commandPortSocket = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_commandPortSocket >= 0) {
        // Completes in the background; nothing is ever read or written.
        connect(m_commandPortSocket, reinterpret_cast<const sockaddr*>(&sensor), sizeof sensor);
    }
    return false;
}

}  // namespace flashlane
