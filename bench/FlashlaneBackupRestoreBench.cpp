// A backup's archive of a sensor with 100 inspections, and the restore's
// unpacking and digest check of it, beside zip and unzip of the same files.
// The sensor's files come from memory; the shell steps are not timed.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "ContentFtpConnection.h"
#include "engine/FWProgrammer.h"

namespace {

constexpr int kInspections = 100;
constexpr size_t kInspectionBytes = 48 * 1024;

class QuietEngine : public flashlane::FWProgrammer {
public:
    bool ConfirmInspectionLoss(int, flashlane::FileEntryList) override { return true; }
    void ReportStatus(int, flashlane::Phase, const std::string&, int, int) override {}
    void ReportOperation(int, int, const std::string&) override {}
    void PumpMessages() override {}
    void RegisterTemporaryFile(const std::string&, const std::string&) override {}
    bool IsAbortRequested() override { return false; }
    bool VerifyBackupFiles(flashlane::FileEntryList manifest, flashlane::FileEntryList unpacked) override
    {
        std::string failed;
        return unpacked.AllKeysMatch(manifest, failed);
    }
    void Pause(int) override {}
    void UseFtp(std::unique_ptr<flashlane::FtpConnection> ftp) { m_ftp = std::move(ftp); }
};

// The sensor's files, in memory and as a plain folder for zip.
struct BackedUpSensor {
    BackedUpSensor()
    {
        root = std::filesystem::temp_directory_path() / ("flashlane-bench-" + std::to_string(::getpid()));
        std::filesystem::create_directories(root / "plain");
        std::filesystem::create_directories(root / "backups");
        std::mt19937 draw(7);
        const auto add = [&](const std::string& folder, const std::string& name, size_t bytes) {
            std::string content(bytes, '\0');
            for (char& c : content) {
                c = static_cast<char>(draw() % 16);  // compressible, as scripts and images are
            }
            files.contents[folder + name] = content;
            std::ofstream(root / "plain" / name, std::ios::binary) << content;
            return "  " + std::to_string(bytes) + "    JAN-01-2000  12:00:00  " + name;
        };
        files.listings["/Tffs0/"] = {add("/Tffs0/", "LMSX.CAM", 4096)};
        files.listings["/Tffs0/Config/"] = {add("/Tffs0/Config/", "CONFIG.INI", 64)};
        for (int i = 1; i <= kInspections; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "INSP%04d.INS", i);
            add("/Tffs0/InspRoot/", name, kInspectionBytes);
            inspections.push_back(flashlane::FileEntry("/Tffs0/InspRoot/", name, kInspectionBytes, ""));
        }
        identity.platformPath = std::string("R8Platform");
        identity.productId = std::string("R8 TARN");
        identity.maxInspectionStore = 12;
        identity.firmwareVersion.SetVersion("2.4.7");
    }
    ~BackedUpSensor() { std::filesystem::remove_all(root); }

    int Backup(const std::string& archive) const
    {
        QuietEngine engine;
        auto served = std::make_unique<flashlane_test::ContentFtpConnection>();
        served->listings = files.listings;
        served->contents = files.contents;
        engine.UseFtp(std::move(served));
        flashlane::FWProgrammer::BackupFailures failures;
        return engine.WriteBackupArchive("127.0.0.1", archive, identity, "", u"", inspections, 3, 10, failures);
    }

    std::filesystem::path root;
    flashlane_test::ContentFtpConnection files;
    flashlane::FileEntryList inspections;
    flashlane::SensorIdentity identity;
};

const BackedUpSensor& Sensor()
{
    static const BackedUpSensor sensor;
    return sensor;
}

void BackupArchiveOf100Inspections(benchmark::State& state)
{
    const std::string archive = (Sensor().root / "backups" / "sensor.bk").string();
    for (auto _ : state) {
        std::filesystem::remove(archive);
        if (Sensor().Backup(archive) != 1) {
            state.SkipWithError("backup failed");
        }
    }
}
BENCHMARK(BackupArchiveOf100Inspections)->Unit(benchmark::kMillisecond);

void ZipOfTheSameFiles(benchmark::State& state)
{
    const std::string command =
        "cd " + (Sensor().root / "plain").string() + " && rm -f ../same.zip && zip -q ../same.zip *";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("zip failed");
        }
    }
}
BENCHMARK(ZipOfTheSameFiles)->Unit(benchmark::kMillisecond);

void RestoreUnpackAndCheckOf100Inspections(benchmark::State& state)
{
    const std::string archive = (Sensor().root / "backups" / "sensor.bk").string();
    std::filesystem::remove(archive);
    Sensor().Backup(archive);
    QuietEngine reader;
    int hasFirmware = 0;
    int hasNote = 0;
    const std::string header = (Sensor().root / "header").string() + "/";
    reader.ExtractBackupHeader(archive, header, hasFirmware, hasNote);
    flashlane::SensorIdentity backup;
    std::string version;
    flashlane::FileEntryList manifest;
    flashlane::FWProgrammer::ReadBackupInfo(header + "SensorInfo", backup, version, manifest);
    for (auto _ : state) {
        QuietEngine engine;
        std::string temporary;
        if (!engine.PrepareRestore(archive, manifest, Sensor().identity, backup, false, 6, temporary)) {
            state.SkipWithError("restore refused");
        }
        engine.DeleteTemporaryFiles(temporary);
    }
}
BENCHMARK(RestoreUnpackAndCheckOf100Inspections)->Unit(benchmark::kMillisecond);

void UnzipOfTheSameFiles(benchmark::State& state)
{
    const std::string folder = Sensor().root.string();
    std::system(("cd " + folder + "/plain && rm -f ../same.zip && zip -q ../same.zip *").c_str());
    const std::string command = "rm -rf " + folder + "/unzipped && unzip -q " + folder + "/same.zip -d " + folder +
                                "/unzipped";
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("unzip failed");
        }
    }
}
BENCHMARK(UnzipOfTheSameFiles)->Unit(benchmark::kMillisecond);

}  // namespace
