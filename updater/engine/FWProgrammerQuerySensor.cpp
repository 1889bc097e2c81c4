// The sensor query, reduced to a fresh connection: the identity stays as the
// caller gave it and no media are read. The full query replaces this file.
#include "engine/FWProgrammer.h"

namespace flashlane {

bool FWProgrammer::QuerySensor(const std::string&, const std::string&, const std::string& address, SensorIdentity&,
                               std::vector<MediaEntry>& media, bool disconnectWhenDone, bool)
{
    Disconnect();
    Reset();
    BuildCatalogue();
    media.clear();
    const bool connected = Connect(address, true);
    if (connected && disconnectWhenDone) {
        Disconnect();
    }
    return connected;
}

}  // namespace flashlane
