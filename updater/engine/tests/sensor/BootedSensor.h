#pragma once
// What the engine's programs against a booted simulated sensor share: the
// sensor their script booted, named in the environment, and an engine
// connected to its shell and FTP server.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "../FlashlaneTestSupport.h"
#include "engine/CurlFtpConnection.h"
#include "engine/FWProgrammer.h"
#include "engine/TextCase.h"

namespace flashlane_test {

// The variable's value; empty when it is not set.
inline std::string FromEnvironment(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// Whether the attempt succeeds, tried again a second after each failure for
// as long as only a fault would take: a sensor that has just booted or
// rebooted starts its inspection, and on a loaded machine may not offer its
// login within the engine's own wait.
template <class Attempt>
bool RetriedWhileStarting(Attempt attempt)
{
    constexpr std::chrono::seconds kPatience{120};
    const auto giveUp = std::chrono::steady_clock::now() + kPatience;
    while (!attempt()) {
        if (std::chrono::steady_clock::now() > giveUp) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::seconds(1));
    }
    return true;
}

// The sensor the script booted: its address, its data root (the folders of
// its volumes) and the ports of its shell and FTP server.
struct BootedSensor {
    std::string address = FromEnvironment("LMSX_SENSOR_ADDRESS");
    std::filesystem::path root = FromEnvironment("LMSX_SENSOR_ROOT");

    // False when the program was started without a sensor.
    bool Named() const { return !address.empty() && !root.empty(); }

    // Points the engine at the sensor's ports, gives it the waits for a
    // booted sensor and connects it with FTP, tried again while the sensor
    // may still be starting.
    bool Connect(flashlane::FWProgrammer& engine) const
    {
        engine.SetWaits(SensorWaits());
        engine.SetShellPort(std::atoi(FromEnvironment("LMSX_SENSOR_SHELL_PORT").c_str()));
        const int ftpPort = std::atoi(FromEnvironment("LMSX_SENSOR_FTP_PORT").c_str());
        engine.SetFtpConnector(flashlane::CurlFtpConnector(ftpPort));
        bool again = false;
        return RetriedWhileStarting([&] {
            if (again) {
                engine.Reset();  // the failed try's error
            }
            again = true;
            engine.BuildCatalogue();
            return engine.Connect(address, true);
        });
    }

    // An Ethernet address that is not this sensor's: the page's sensor when
    // this one answers at its address.
    std::string OtherSensorsMac() const
    {
        std::string mac = FileBytes((root / "nvram" / "enetaddr").string()).substr(0, 17);
        mac.back() = mac.back() == '0' ? '1' : '0';
        return mac;
    }

    // The camera file's bytes and write time: a sensor left alone keeps both.
    struct CameraFile {
        std::string bytes;
        std::filesystem::file_time_type written;
        bool operator==(const CameraFile& other) const
        {
            return bytes == other.bytes && written == other.written;
        }
    };
    CameraFile CameraFileState() const
    {
        for (const auto& item : std::filesystem::directory_iterator(root / "Tffs0")) {
            if (flashlane::EqualNoCase(item.path().filename().string(), "lmsx.cam")) {
                return {FileBytes(item.path().string()), std::filesystem::last_write_time(item.path())};
            }
        }
        return {};
    }
};

}  // namespace flashlane_test
