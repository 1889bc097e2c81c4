#pragma once
// The engine of the backup tests and the archive fuzz harnesses, whose page
// callbacks log what they are given as text lines, and the sensor they back up.
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/FWProgrammer.h"

namespace flashlane_test {

// Each callback appends one line: "status <op> <phase> <text> <pos>/<total>",
// "step <index>/<count> <title>", "temporary <folder><name>".
class CallbackLogEngine : public flashlane::FWProgrammer {
public:
    bool ConfirmInspectionLoss(int, flashlane::FileEntryList) override { return true; }
    void ReportStatus(int operation, flashlane::Phase phase, const std::string& text, int position, int total) override
    {
        log.push_back("status " + std::to_string(operation) + " " + std::to_string(static_cast<int>(phase)) + " " +
                      text + " " + std::to_string(position) + "/" + std::to_string(total));
    }
    void ReportOperation(int index, int count, const std::string& title) override
    {
        log.push_back("step " + std::to_string(index) + "/" + std::to_string(count) + " " + title);
        steps.push_back(index);
    }
    void PumpMessages() override { ++pumps; }
    void RegisterTemporaryFile(const std::string& name, const std::string& folder) override
    {
        log.push_back("temporary " + folder + name);
    }
    // Abort once this many pumps have passed (negative: never).
    bool IsAbortRequested() override { return abortAfterPumps >= 0 && pumps > abortAfterPumps; }
    // As the page verifies: every manifest record names an unpacked file
    // with its digest.
    bool VerifyBackupFiles(flashlane::FileEntryList manifest, flashlane::FileEntryList unpacked) override
    {
        verified.push_back(manifest);
        verified.push_back(unpacked);
        std::string failed;
        return unpacked.AllKeysMatch(manifest, failed);
    }

    // An FTP connection of the test's in place of a connected one; the
    // engine's pauses are not waited.
    void UseFtp(std::unique_ptr<flashlane::FtpConnection> ftp) { m_ftp = std::move(ftp); }
    void Pause(int) override {}

    std::vector<std::string> log;
    std::vector<int> steps;
    std::vector<flashlane::FileEntryList> verified;
    int pumps = 0;
    int abortAfterPumps = -1;
};

// The sensor the backup tests back up: an R8 TARN with a small store.
// (Texts assigned as strings: GCC 12 misreads assignments from literals here, -Wrestrict.)
inline flashlane::SensorIdentity BackedUpTarnSensor()
{
    flashlane::SensorIdentity identity;
    identity.platformPath = std::string("R8Platform");
    identity.hardwareId = std::string("R8Type4");
    identity.productId = std::string("R8 TARN");
    identity.originalProductId = std::string("R8 TARN");
    identity.macAddress = std::string("00:11:22:AA:BB:CC");
    identity.bootRomVersion = std::string("BOOTROM 4.1");
    identity.firmwareVersion.SetVersion("2.4.7");
    identity.hardwareVersion.SetVersion("1.0.3");
    identity.protocol = std::string("3");
    identity.releaseLabel = std::string("R2.4");
    identity.maxInspectionStore = 12;
    return identity;
}

}  // namespace flashlane_test
