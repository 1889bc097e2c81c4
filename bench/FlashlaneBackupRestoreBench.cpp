// A backup's archive of a sensor with 100 inspections, and the restore's
// unpacking and digest check of it, beside zip and unzip of the same files.
// The sensor's files come from memory; the shell steps are not timed. Both
// sides deflate at level 6 (zip's default and the archive's), run whole
// inside the timed loop, in real time (zip and unzip work in a child
// process, which CPU time misses), and report the median of their
// repetitions. Before timing, each side's output is checked against the
// sensor's files.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <random>
#include <string>

#include "BenchRunLength.h"
#include "ContentFtpConnection.h"
#include "engine/FWProgrammer.h"
#include "engine/LocalPath.h"
#include "engine/ZipArchive.h"

namespace {

namespace fs = std::filesystem;

constexpr int kInspections = 100;
// One hundred of these come to 4,915,200 bytes, so the inspections make up nearly the whole load;
// the other two files add 4,160 bytes.
constexpr size_t kInspectionBytes = 48 * 1024;
// The registrations at the end of the file read this during static initialisation, so it has to
// stay defined above them.
const int kRepetitions = lmsx::bench::repetitions(5);

// Runs the engine without an operator: questions are answered yes, aborts are never requested, and
// reports and pauses return at once, so none of them adds waiting to a timed run. The digest
// comparison is the one callback that does work.
class QuietEngine : public flashlane::FWProgrammer {
public:
    bool ConfirmInspectionLoss(int, flashlane::FileEntryList) override { return true; }
    void ReportStatus(int, flashlane::Phase, const std::string&, int, int) override {}
    void ReportOperation(int, int, const std::string&) override {}
    void PumpMessages() override {}
    void RegisterTemporaryFile(const std::string&, const std::string&) override {}
    bool IsAbortRequested() override { return false; }
    // AllKeysMatch puts its failure detail in `failed`, which is dropped here; the engine gets
    // just the verdict.
    bool VerifyBackupFiles(flashlane::FileEntryList manifest, flashlane::FileEntryList unpacked) override
    {
        std::string failed;
        return unpacked.AllKeysMatch(manifest, failed);
    }
    void Pause(int) override {}
    // The engine takes ownership of the connection, so every engine that backs up needs one of its
    // own. The restore engines are never given one.
    void UseFtp(std::unique_ptr<flashlane::FtpConnection> ftp) { m_ftp = std::move(ftp); }
};

// A file that cannot be opened reads as an empty string, so a missing member differs from any
// sensor file, none of which is empty.
std::string FileBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// True when every file of the folder "plain" is in the other folder with the
// same bytes, the one named `except` left out.
bool HoldsThePlainFiles(const fs::path& plain, const fs::path& other, const std::string& except = "")
{
    // The comparison goes one way and one level deep: files found only in `other` are not noticed.
    for (const auto& file : fs::directory_iterator(plain)) {
        if (file.path().filename() != except && FileBytes(file.path()) != FileBytes(other / file.path().filename())) {
            return false;
        }
    }
    return true;
}

// The sensor's files, in memory and as a plain folder for zip. After the
// first backup the folder also holds its manifest, so that zip packs exactly
// the archive's members.
struct BackedUpSensor {
    // The order matters: the files and the identity come first, then a first backup, then its
    // SensorInfo is copied into the plain folder, and zip runs last so that it packs that too.
    BackedUpSensor()
    {
        root = fs::temp_directory_path() / ("flashlane-bench-" + std::to_string(::getpid()));
        fs::create_directories(plain());
        fs::create_directories(root / "backups");
        // The fixed seed gives the same bytes in every run, so archive sizes and times can be
        // compared between runs.
        std::mt19937 draw(7);
        // Stores one file twice, in memory under its full sensor path and on disk under its bare
        // name, and returns its directory listing line. The plain folder is flat, so names must
        // differ across the sensor's folders.
        const auto add = [&](const std::string& folder, const std::string& name, size_t bytes) {
            std::string content(bytes, '\0');
            for (char& c : content) {
                // Sixteen equally likely values carry 4 bits in each 8-bit byte, so deflate can
                // bring 48 KiB down to roughly 24 KiB.
                c = static_cast<char>(draw() % 16);  // compressible, as scripts and images are
            }
            files.contents[folder + name] = content;
            // The temporary stream closes at the end of this statement, so the bytes are on disk
            // before zip reads them.
            std::ofstream(plain() / name, std::ios::binary) << content;
            return "  " + std::to_string(bytes) + "    JAN-01-2000  12:00:00  " + name;
        };
        files.listings["/Tffs0/"] = {add("/Tffs0/", "LMSX.CAM", 4096)};
        files.listings["/Tffs0/Config/"] = {add("/Tffs0/Config/", "CONFIG.INI", 64)};
        for (int i = 1; i <= kInspections; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "INSP%04d.INS", i);
            // The listing line is dropped here, because the inspections reach the engine as the
            // entries collected on the next line.
            add("/Tffs0/InspRoot/", name, kInspectionBytes);
            inspections.push_back(flashlane::FileEntry("/Tffs0/InspRoot/", name, kInspectionBytes, ""));
        }
        // The same identity is written into the backup and later describes the sensor being
        // restored.
        identity.platformPath = std::string("R8Platform");
        identity.productId = std::string("R8 TARN");
        identity.maxInspectionStore = 12;
        identity.firmwareVersion.SetVersion("2.4.7");
        flashlane::ZipReader backup;
        // Each step needs the one before it, and the chain stops at the first failure, leaving
        // `valid` false.
        valid = Backup(Archive()) == 1 && backup.Open(Archive()) &&
                backup.Extract("SensorInfo", (plain() / "SensorInfo").string());
        valid = valid && std::system(ZipCommand().c_str()) == 0;
    }
    ~BackedUpSensor() { fs::remove_all(root); }

    fs::path plain() const { return root / "plain"; }
    std::string Archive() const { return (root / "backups" / "sensor.bk").string(); }
    std::string ZipArchive() const { return (root / "same.zip").string(); }
    // zip packs the plain folder into ZipArchive() afresh, at the archive's level.
    std::string ZipCommand() const
    {
        // Without the rm, zip would update the existing archive instead of building a new one. The
        // cd keeps folder names out of the members, so they match the plain folder's names.
        return "cd " + plain().string() + " && rm -f " + ZipArchive() + " && zip -q -6 -X " + ZipArchive() + " *";
    }

    // Callers take 1 as success. The in-memory files are copied into a new connection on each
    // call, and that copy falls inside the timed loop.
    int Backup(const std::string& archive) const
    {
        QuietEngine engine;
        auto served = std::make_unique<flashlane_test::ContentFtpConnection>();
        served->listings = files.listings;
        served->contents = files.contents;
        engine.UseFtp(std::move(served));
        flashlane::FWProgrammer::BackupFailures failures;
        return engine.WriteBackupArchive("127.0.0.1", archive, identity, {}, u"", inspections, 3, 10, failures);
    }

    // Every member of the archive unpacked into the folder.
    static bool Unpack(const std::string& archive, const fs::path& folder)
    {
        flashlane::ZipReader reader;
        bool ok = reader.Open(archive);
        for (bool more = ok && reader.First(); more; more = reader.Next()) {
            // The extraction stands before `&& ok`, so later members are still unpacked after one
            // fails, while the result stays false.
            ok = reader.ExtractCurrent((folder / reader.Name()).string()) && ok;
        }
        return ok;
    }

    fs::path root;
    flashlane_test::ContentFtpConnection files;
    flashlane::FileEntryList inspections;
    flashlane::SensorIdentity identity;
    // Each benchmark tests this first and skips with an error when the set-up did not finish.
    bool valid = false;
};

const BackedUpSensor& Sensor()
{
    // Built on the first call and shared by all four benchmarks; its destructor deletes the whole
    // folder when the process exits normally.
    static const BackedUpSensor sensor;
    return sensor;
}

void BM_BackupArchive_Ours(benchmark::State& state)
{
    const BackedUpSensor& sensor = Sensor();
    const std::string archive = sensor.Archive();
    const fs::path check = sensor.root / "check-ours";
    fs::remove(archive);
    if (!sensor.valid || sensor.Backup(archive) != 1 || !BackedUpSensor::Unpack(archive, check) ||
        !HoldsThePlainFiles(sensor.plain(), check)) {
        state.SkipWithError("the backup archive does not hold the sensor's files");
        return;
    }
    fs::remove_all(check);
    for (auto _ : state) {
        // Timed on purpose, as the rm in zip's command is timed too.
        fs::remove(archive);
        if (sensor.Backup(archive) != 1) {
            state.SkipWithError("backup failed");
            return;
        }
    }
    state.counters["archive_bytes"] = static_cast<double>(fs::file_size(archive));
    state.SetLabel("ours also fetches each file to disk and records its digest");
}

void BM_BackupArchive_Zip(benchmark::State& state)
{
    const BackedUpSensor& sensor = Sensor();
    const std::string archive = sensor.ZipArchive();
    const fs::path check = sensor.root / "check-zip";
    // Checks the archive that the constructor made with the same command the loop repeats.
    if (!sensor.valid || !BackedUpSensor::Unpack(archive, check) || !HoldsThePlainFiles(sensor.plain(), check)) {
        state.SkipWithError("zip's archive does not hold the sensor's files");
        return;
    }
    fs::remove_all(check);
    const std::string command = sensor.ZipCommand();
    for (auto _ : state) {
        // Each pass also pays for starting a shell and the zip process.
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("zip failed");
            return;
        }
    }
    state.counters["archive_bytes"] = static_cast<double>(fs::file_size(archive));
}

void BM_RestoreUnpack_Ours(benchmark::State& state)
{
    const BackedUpSensor& sensor = Sensor();
    const std::string archive = sensor.Archive();
    fs::remove(archive);
    QuietEngine reader;
    int hasFirmware = 0;
    int hasNote = 0;
    // The closing slash is needed because "SensorInfo" is appended directly to this string below.
    const std::string header = (sensor.root / "header").string() + "/";
    flashlane::SensorIdentity backup;
    std::string version;
    flashlane::FileEntryList manifest;
    if (!sensor.valid || sensor.Backup(archive) != 1 ||
        !reader.ExtractBackupHeader(archive, header, hasFirmware, hasNote)) {
        state.SkipWithError("no backup to restore");
        return;
    }
    flashlane::FWProgrammer::ReadBackupInfo(header + "SensorInfo", backup, version, manifest);
    // With `check` true the unpacked files are also compared with the plain ones; the loop passes
    // false to keep that reading out of the time.
    const auto restore = [&](bool check) {
        QuietEngine engine;
        std::string temporary;
        if (!engine.PrepareRestore(archive, manifest, sensor.identity, backup, false, 6, temporary)) {
            return false;
        }
        // The header was read before; the restore unpacks only the members its manifest names.
        const bool same = !check || HoldsThePlainFiles(sensor.plain(), flashlane::LocalPath(temporary), "SensorInfo");
        // Must follow the comparison, which reads this folder. It is timed, like the rm -rf in
        // unzip's command.
        engine.DeleteTemporaryFiles(temporary);
        return same;
    };
    if (!restore(true)) {
        state.SkipWithError("the restore does not unpack the sensor's files");
        return;
    }
    for (auto _ : state) {
        if (!restore(false)) {
            state.SkipWithError("restore refused");
            return;
        }
    }
    state.SetLabel("ours also checks every file against its recorded digest; unzip also unpacks the header");
}

void BM_RestoreUnpack_Unzip(benchmark::State& state)
{
    const BackedUpSensor& sensor = Sensor();
    const std::string folder = (sensor.root / "unzipped").string();
    // Removing the folder first keeps unzip from stopping to ask about overwriting files left by
    // the previous pass.
    const std::string command = "rm -rf " + folder + " && unzip -q " + sensor.ZipArchive() + " -d " + folder;
    if (!sensor.valid || std::system(command.c_str()) != 0 || !HoldsThePlainFiles(sensor.plain(), folder)) {
        state.SkipWithError("unzip does not unpack the sensor's files");
        return;
    }
    for (auto _ : state) {
        if (std::system(command.c_str()) != 0) {
            state.SkipWithError("unzip failed");
            return;
        }
    }
}

#define LMSX_ARCHIVE_BENCH(name) \
    BENCHMARK(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(kRepetitions)->ReportAggregatesOnly(true)
// The benchmarks do not depend on each other's output, so a filter can run any one alone: the
// shared sensor or the benchmark itself makes the archive it needs.
LMSX_ARCHIVE_BENCH(BM_BackupArchive_Ours);
LMSX_ARCHIVE_BENCH(BM_BackupArchive_Zip);
LMSX_ARCHIVE_BENCH(BM_RestoreUnpack_Ours);
LMSX_ARCHIVE_BENCH(BM_RestoreUnpack_Unzip);

}  // namespace
