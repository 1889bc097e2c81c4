#pragma once
// What the engine's programs against a booted simulated sensor share: the
// sensor their script booted, named in the environment, and an engine
// connected to its shell and FTP server.
#include <cstdlib>
#include <filesystem>
#include <string>

#include "../FlashlaneTestSupport.h"
#include "engine/CurlFtpConnection.h"
#include "engine/FWProgrammer.h"

namespace flashlane_test {

// The variable's value; empty when it is not set.
inline std::string FromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// The sensor the script booted: its address, its data root (the folders of
// its volumes) and the ports of its shell and FTP server.
struct BootedSensor {
    std::string address = FromEnvironment("LMSX_SENSOR_ADDRESS");
    std::filesystem::path root = FromEnvironment("LMSX_SENSOR_ROOT");

    // False when the program was started without a sensor.
    bool Named() const { return !address.empty() && !root.empty(); }

    // Points the engine at the sensor's ports, gives it the waits for a
    // booted sensor and connects it with FTP.
    bool Connect(flashlane::FWProgrammer& engine) const
    {
        engine.SetWaits(SensorWaits());
        engine.SetShellPort(std::atoi(FromEnvironment("LMSX_SENSOR_SHELL_PORT").c_str()));
        const int ftpPort = std::atoi(FromEnvironment("LMSX_SENSOR_FTP_PORT").c_str());
        engine.SetFtpConnector(flashlane::CurlFtpConnector(ftpPort));
        engine.BuildCatalogue();
        return engine.Connect(address, true);
    }
};

}  // namespace flashlane_test
