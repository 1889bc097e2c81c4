// Whole firmware updates of a booted simulated sensor, as the update page
// runs them, with update media made from this build by
// scripts/make-update-media. Started by update-firmware-end-to-end.sh, which
// boots the sensor, names it and the media in the environment and picks the
// group of tests that fits the sensor it booted:
//   UpdateWhole      the update that replaces every file and reboots into
//                    the next release, one with nothing to do, and media
//                    that are refused;
//   UpdateBootRom    an update that only brings a new boot ROM;
//   UpdateSensorLost a sensor that does not come back from the reboot (the
//                    script ends it once it reboots);
//   UpdateFlashFull  a sensor whose small flash is filled before the update.
// The tests of a group run in their order, on the one sensor.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "RecordingEngine.h"
#include "engine/CurlFtpConnection.h"
#include "engine/LocalPath.h"
#include "engine/TextCase.h"
#include "sensor/BootedSensor.h"

namespace flashlane {
namespace {

using Clock = std::chrono::steady_clock;

using flashlane_test::FileBytes;
using flashlane_test::FromEnvironment;

double Seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// The engine of a page, paced by the sensor, each report stamped with the
// time it came, so that the update's parts can be timed.
class TimedEngine : public flashlane_test::SensorPacedEngine {
public:
    void ReportStatus(int operation, Phase phase, const std::string& text, int position, int total) override
    {
        SensorPacedEngine::ReportStatus(operation, phase, text, position, total);
        times.push_back(Clock::now());
        pausesBefore.push_back(pauses.size());
    }
    // From the start report of the operation with the largest total to the
    // operation's next report of the phase.
    Clock::duration LargestSpan(int operation, Phase end) const
    {
        size_t start = reports.size();
        for (size_t i = 0; i < reports.size(); ++i) {
            if (reports[i].operation == operation && reports[i].phase == Phase::Start &&
                (start == reports.size() || reports[i].total > reports[start].total)) {
                start = i;
            }
        }
        for (size_t i = start + 1; i < reports.size(); ++i) {
            if (reports[i].operation == operation && reports[i].phase == end) {
                return times[i] - times[start];
            }
        }
        return Clock::duration::zero();
    }
    // The milliseconds the engine paused between the operation's last
    // reports of two phases: its own clock, which a busy machine does not
    // stretch (0 when either report is missing).
    int64_t PausedBetween(int operation, Phase from, Phase to) const
    {
        size_t first = 0;
        size_t last = 0;
        for (size_t i = 0; i < reports.size(); ++i) {
            if (reports[i].operation == operation && reports[i].phase == from) {
                first = pausesBefore[i];
            } else if (reports[i].operation == operation && reports[i].phase == to) {
                last = pausesBefore[i];
            }
        }
        return first < last ? std::accumulate(pauses.begin() + static_cast<std::ptrdiff_t>(first),
                                               pauses.begin() + static_cast<std::ptrdiff_t>(last), int64_t{0})
                            : 0;
    }
    // When the operation last reported the phase (the start of the clock
    // when it never did).
    Clock::time_point LastTime(int operation, Phase phase) const
    {
        Clock::time_point last{};
        for (size_t i = 0; i < reports.size(); ++i) {
            if (reports[i].operation == operation && reports[i].phase == phase) {
                last = times[i];
            }
        }
        return last;
    }
    // The time up to each report counted to the report's operation: where
    // an operation's time went, "name s" each, longest first.
    std::string TimeByOperation() const
    {
        std::map<int, Clock::duration> spent;
        for (size_t i = 1; i < reports.size(); ++i) {
            spent[reports[i].operation] += times[i] - times[i - 1];
        }
        std::vector<std::pair<Clock::duration, int>> order;
        for (const auto& [operation, duration] : spent) {
            order.emplace_back(duration, operation);
        }
        std::sort(order.rbegin(), order.rend());
        std::string text;
        for (const auto& [duration, operation] : order) {
            char part[96];
            std::snprintf(part, sizeof part, "%s%s %.2f s", text.empty() ? "" : ", ", OperationName(operation).c_str(),
                          std::chrono::duration<double>(duration).count());
            text += part;
        }
        return text;
    }
    // The failure reports, "operation: text" each, for a test's message.
    std::string Failures() const
    {
        std::string failures;
        for (const flashlane_test::StatusReport& report : reports) {
            if (report.phase == Phase::Failure) {
                failures += " [" + std::to_string(report.operation) + ": " + report.text + "]";
            }
        }
        return std::to_string(GetErrorCode()) + failures;
    }
    bool Reported(int operation) const
    {
        for (const flashlane_test::StatusReport& report : reports) {
            if (report.operation == operation) {
                return true;
            }
        }
        return false;
    }
    using FWProgrammer::ShellExchange;

    std::vector<Clock::time_point> times;
    std::vector<size_t> pausesBefore;  // of each report: the pauses made before it
};

// Size and change time of a file, to tell a file written again from one kept.
struct FileState {
    std::uintmax_t size;
    std::filesystem::file_time_type changed;
    bool operator==(const FileState& other) const { return size == other.size && changed == other.changed; }
};

// The update page's steps around the engine, against the sensor the script
// booted; the PC's drive "C:" is the machine's root.
class SensorUpdate : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sensor_.Named()) << "started without a sensor";
        work_ = FromEnvironment("LMSX_WORK_FOLDER");
        SetLocalDriveRoot("/");
        engine_.SetShellPort(std::atoi(FromEnvironment("LMSX_SENSOR_SHELL_PORT").c_str()));
        engine_.SetFtpConnector(CurlFtpConnector(std::atoi(FromEnvironment("LMSX_SENSOR_FTP_PORT").c_str())));
        engine_.EnablePlatformFolders();
    }
    void TearDown() override { engine_.Disconnect(); }

    static std::string Media(const char* variable) { return "C:" + FromEnvironment(variable); }

    // The sensor as the page sees it once connected, and the media entry it
    // would update it with (false when the media hold none for it).
    bool Query(const std::string& mediaRoot, SensorIdentity& sensor, MediaEntry& entry)
    {
        engine_.SetMediaRoot(mediaRoot);
        std::vector<MediaEntry> media;
        if (!engine_.QuerySensor("C:" + work_, mediaRoot, address_, sensor, media, true, true)) {
            ADD_FAILURE() << "the sensor query failed with " << engine_.Failures();
            return false;
        }
        for (const MediaEntry& found : media) {
            if (found.productId == sensor.productId) {
                entry = found;
                return true;
            }
        }
        return false;
    }
    // The update the page starts: the target is the sensor with the media
    // entry's platform, product, store, boot ROM and version.
    int Update(const char* mediaVariable, bool forceFullUpdate)
    {
        const std::string mediaRoot = Media(mediaVariable);
        SensorIdentity sensor;
        MediaEntry entry;
        if (!Query(mediaRoot, sensor, entry)) {
            ADD_FAILURE() << "no media entry for the sensor in " << mediaRoot;
            return 0;
        }
        SensorIdentity target = sensor;
        target.platformPath = entry.platformPath;
        target.productId = entry.productId;
        target.maxInspectionStore = entry.maxInspectionStore;
        target.bootRomVersion = entry.bootRomVersion;
        target.firmwareVersion = entry.firmwareVersion;
        engine_.reports.clear();
        engine_.times.clear();
        engine_.pausesBefore.clear();
        const Clock::time_point start = Clock::now();
        const int result =
            engine_.UpdateFirmware("C:" + work_, mediaRoot, address_, false, forceFullUpdate, true, target, {}, "");
        ended_ = Clock::now();
        spent_ = ended_ - start;
        return result;
    }
    // The module files of media (every ".gz" of its product folder).
    static std::vector<std::filesystem::path> ModuleFiles(const char* mediaVariable)
    {
        std::vector<std::filesystem::path> files;
        const std::filesystem::path folder = std::filesystem::path(FromEnvironment(mediaVariable)) / "R8Platform/R8QUAY";
        for (const auto& file : std::filesystem::directory_iterator(folder)) {
            if (file.path().extension() == ".gz") {
                files.push_back(file.path());
            }
        }
        return files;
    }
    // The state of the sensor's flash files of those names.
    std::map<std::string, FileState> FlashState(const std::vector<std::filesystem::path>& files) const
    {
        std::map<std::string, FileState> state;
        for (const std::filesystem::path& file : files) {
            const std::filesystem::path onFlash = root_ / "Tffs0" / file.filename();
            std::error_code error;
            state[file.filename().string()] = {std::filesystem::file_size(onFlash, error),
                                                std::filesystem::last_write_time(onFlash, error)};
        }
        return state;
    }
    int Boots() const { return flashlane_test::SensorPacedEngine::Boots(); }
    // The sensor's listing of a folder: each file's size by its name.
    std::map<std::string, std::string> Listing(const std::string& folder)
    {
        std::map<std::string, std::string> listing;
        FileEntryList files, folders;
        if (!engine_.Connect(address_, true) || !engine_.ListSensorFolder(folder, files, folders)) {
            ADD_FAILURE() << "no listing of " << folder << ": " << engine_.Failures();
        }
        for (const FileEntry& file : files.entries) {
            listing[file.name] = std::to_string(file.size);
        }
        engine_.Disconnect();
        return listing;
    }

    const flashlane_test::BootedSensor sensor_{};
    const std::string& address_ = sensor_.address;
    const std::filesystem::path& root_ = sensor_.root;
    std::string work_;
    TimedEngine engine_;
    Clock::duration spent_{};
    Clock::time_point ended_{};
};

using UpdateWhole = SensorUpdate;
using UpdateBootRom = SensorUpdate;
using UpdateSensorLost = SensorUpdate;
using UpdateFlashFull = SensorUpdate;

// Another sensor answering at the address of the page's sensor is refused
// before anything reaches it that changes it: its serial console is not
// entered (whose idle would stop its inspection and write its camera file),
// its camera file stays as it was and it keeps running its tasks.
TEST_F(UpdateWhole, AnotherSensorAtTheAddressIsLeftAsItWas)
{
    const flashlane_test::BootedSensor::CameraFile camera = sensor_.CameraFileState();
    SensorIdentity target;
    target.platformPath = "R8Platform";
    target.productId = "R8 QUAY";
    target.macAddress = sensor_.OtherSensorsMac();
    engine_.SetMediaRoot(Media("LMSX_MEDIA_NEXT"));
    EXPECT_EQ(engine_.UpdateFirmware("C:" + work_, Media("LMSX_MEDIA_NEXT"), address_, false, true, true, target, {},
                                     ""),
              3);
    EXPECT_EQ(engine_.GetErrorCode(), EngineError::kOtherSensor) << engine_.Failures();
    EXPECT_FALSE(engine_.Reported(kOperationInstallMode)) << "the serial console was entered";
    EXPECT_TRUE(sensor_.CameraFileState() == camera) << "the camera file was written";
    ASSERT_TRUE(engine_.Connect(address_, false)) << engine_.Failures();
    EXPECT_TRUE(engine_.CheckKnownTasks()) << engine_.Failures();
    engine_.Disconnect();
}

// Media that allow other hardware only are refused before anything is
// written; media of a release older than the first that supports the
// product are refused by the compatibility test the page makes before a
// downgrade.
TEST_F(UpdateWhole, MediaThatDoNotFitAreRefused)
{
    const auto modules = ModuleFiles("LMSX_MEDIA_SAME");
    const auto before = FlashState(modules);
    SensorIdentity sensor;
    MediaEntry entry;
    ASSERT_TRUE(Query(Media("LMSX_MEDIA_SAME"), sensor, entry));
    SensorIdentity target = sensor;
    target.bootRomVersion = entry.bootRomVersion;
    EXPECT_EQ(engine_.UpdateFirmware("C:" + work_, Media("LMSX_MEDIA_OTHER_HARDWARE"), address_, false, true, true,
                                     target, {}, ""),
              3);
    EXPECT_EQ(engine_.GetErrorCode(), EngineError::kNoUsableMedia);
    EXPECT_FALSE(engine_.IsConnected());
    EXPECT_FALSE(engine_.Reported(kOperationService)) << "the update service went up";

    ASSERT_TRUE(Query(Media("LMSX_MEDIA_OLD"), sensor, entry));
    EXPECT_STREQ(entry.firmwareVersion.GetVersionText(), FromEnvironment("LMSX_OLD_VERSION").c_str());
    EXPECT_FALSE(FWProgrammer::IsFirmwareCompatible(sensor.productId, sensor.firmwareVersion, entry.firmwareVersion));
    EXPECT_TRUE(FlashState(modules) == before) << "a flash file was written";
}

// Media with one byte flipped in the middle of a module (gzip -t fails on
// it) are refused before the sensor changes, with the module named: its
// copy on the sensor would pass the check after the upload and stop the
// next boot.
TEST_F(UpdateWhole, DamagedMediaAreRefusedWithTheSensorUntouched)
{
    const auto modules = ModuleFiles("LMSX_MEDIA_NEXT");
    const auto before = FlashState(modules);
    EXPECT_EQ(Update("LMSX_MEDIA_DAMAGED", true), 3);
    EXPECT_EQ(engine_.GetErrorCode(), EngineError::kDamagedMedia);
    EXPECT_NE(engine_.ErrorDetail().find("Ironlayer.gz does not decompress whole"), std::string::npos)
        << engine_.ErrorDetail();
    EXPECT_FALSE(engine_.IsConnected());
    EXPECT_FALSE(engine_.Reported(kOperationService)) << "the update service went up";
    EXPECT_TRUE(FlashState(modules) == before) << "a flash file was written";
}

// A sensor that an interrupted update left without some of its firmware
// files still runs; connecting to it with media says which files it lacks.
TEST_F(UpdateWhole, SensorLackingFirmwareFilesIsReportedIncomplete)
{
    SensorIdentity sensor;
    MediaEntry entry;
    ASSERT_TRUE(Query(Media("LMSX_MEDIA_SAME"), sensor, entry));
    EXPECT_TRUE(engine_.MissingFirmwareFiles().empty()) << engine_.ErrorDetail();

    const std::filesystem::path module = root_ / "Tffs0" / "Ironlayer.gz";
    const std::filesystem::path aside = root_ / "Ironlayer.gz.aside";
    std::filesystem::rename(module, aside);
    const bool queried = Query(Media("LMSX_MEDIA_SAME"), sensor, entry);
    std::filesystem::rename(aside, module);
    ASSERT_TRUE(queried);
    ASSERT_EQ(engine_.MissingFirmwareFiles().size(), 1u) << engine_.ErrorDetail();
    EXPECT_EQ(ToUpper(engine_.MissingFirmwareFiles().entries[0].name), "IRONLAYER.GZ");
    EXPECT_NE(engine_.ErrorDetail().find("Ironlayer.gz"), std::string::npos) << engine_.ErrorDetail();
}

// A full update to the next release: every module file is written again,
// the sensor reboots through its loader and runs the new version. The time
// of the update and of its transfers is printed for the script to set
// beside curl's.
TEST_F(UpdateWhole, NextReleaseReplacesEveryFile)
{
    const auto modules = ModuleFiles("LMSX_MEDIA_NEXT");
    const int boots = Boots();
    const auto started = std::filesystem::file_time_type::clock::now();
    ASSERT_EQ(Update("LMSX_MEDIA_NEXT", true), 1) << engine_.Failures();
    int32_t uploaded = 0;
    for (const flashlane_test::StatusReport& report : engine_.reports) {
        if (report.operation == kOperationUpload && report.phase == Phase::Start) {
            uploaded = std::max(uploaded, report.total);
        }
    }
    std::printf("full update: %.2f s in all, %.2f s counting down the reboot, %.2f s for the restart check\n",
                Seconds(spent_), Seconds(engine_.LargestSpan(kOperationRebooting, Phase::Done)),
                Seconds(ended_ - engine_.LastTime(kOperationRebooting, Phase::Done)));
    std::printf("full update by step: %s\n", engine_.TimeByOperation().c_str());
    std::printf("engine transfer: %d bytes in %.2f s\n", uploaded,
                Seconds(engine_.LargestSpan(kOperationUpload, Phase::Done)));
    for (const std::filesystem::path& file : modules) {
        const std::filesystem::path onFlash = root_ / "Tffs0" / file.filename();
        EXPECT_EQ(FileBytes(onFlash), FileBytes(file)) << file.filename();
        EXPECT_GE(std::filesystem::last_write_time(onFlash), started) << file.filename() << " was not written";
    }
    EXPECT_EQ(Boots(), boots + 1) << "no boot after the update";
    SensorIdentity sensor;
    MediaEntry entry;
    ASSERT_TRUE(Query(Media("LMSX_MEDIA_NEXT"), sensor, entry));
    EXPECT_STREQ(sensor.firmwareVersion.GetVersionText(), FromEnvironment("LMSX_NEXT_VERSION").c_str());
}

// The same media again: the sensor holds every file already, so nothing is
// erased or written, the update service leaves again, and the sensor keeps
// running.
TEST_F(UpdateWhole, NothingToDoKeepsTheSensorRunning)
{
    const auto modules = ModuleFiles("LMSX_MEDIA_NEXT");
    const auto before = FlashState(modules);
    const int boots = Boots();
    ASSERT_EQ(Update("LMSX_MEDIA_NEXT", false), 1) << engine_.Failures();
    EXPECT_EQ(engine_.GetErrorCode(), 0);
    EXPECT_FALSE(engine_.Reported(kOperationErase));
    EXPECT_FALSE(engine_.Reported(kOperationRebooting));
    EXPECT_TRUE(FlashState(modules) == before) << "a flash file was written";
    EXPECT_FALSE(std::filesystem::exists(root_ / "RamDisk0/Flashserve.out")) << "the service module stays";
    ASSERT_TRUE(engine_.Connect(address_, false)) << engine_.Failures();
    std::string reply;
    engine_.ShellExchange("lkup \"UIGetInterfaceVersion\"\n", "value = ", 5000, reply);
    EXPECT_EQ(reply.find("UIGetInterfaceVersion "), std::string::npos) << "the service stays loaded: " << reply;
    engine_.Disconnect();
    EXPECT_EQ(Boots(), boots) << "the sensor was rebooted";
}

// Media of the sensor's own firmware with a newer boot ROM: the boot ROM is
// installed, no module file is written (the kernel image, which names the
// boot ROM, and the media control file go up), and the sensor reboots.
TEST_F(UpdateBootRom, NewBootRomAlone)
{
    const auto modules = ModuleFiles("LMSX_MEDIA_BOOT_ROM");
    const auto before = FlashState(modules);
    const int boots = Boots();
    ASSERT_EQ(Update("LMSX_MEDIA_BOOT_ROM", false), 1) << engine_.Failures();
    EXPECT_TRUE(FlashState(modules) == before) << "a flash file was written";
    EXPECT_EQ(FileBytes(root_ / "nvram/bootrom.version"), FromEnvironment("LMSX_BOOT_ROM_VERSION"));
    EXPECT_EQ(Boots(), boots + 1);
}

// The script ends the sensor once the update reboots it: the update fails
// with the reboot's code, and only once the countdown has passed whole. The
// countdown is counted in the engine's own seconds (its pauses), which a busy
// machine does not stretch; how long the restart check then probes is the
// engine's own bound (its tests check it), which a wall clock here would
// only measure together with the machine's load.
TEST_F(UpdateSensorLost, RebootFailureAfterTheCountdown)
{
    EXPECT_EQ(Update("LMSX_MEDIA_BOOT_ROM", false), 3);
    EXPECT_EQ(engine_.GetErrorCode(), EngineError::kRebootFailed);
    EXPECT_FALSE(engine_.IsConnected());
    const int countdown = FWProgrammer::RebootWaitSeconds("R8Platform");
    EXPECT_EQ(engine_.PausedBetween(kOperationRebooting, Phase::Start, Phase::Done),
              countdown * int64_t{engine_.Waits().secondMs});
    const double rebooting = Seconds(ended_ - engine_.LastTime(kOperationReboot, Phase::Start));
    std::printf("sensor lost: the update failed after %.2f s, %.2f s of them from the reboot on\n",
                Seconds(spent_), rebooting);
}

// A flash filled up to a few kilobytes by an error log that updates keep
// refuses the update before anything is written or the update service goes
// up; once the log is gone, the same update runs.
TEST_F(UpdateFlashFull, TooLittleSpaceRefused)
{
    ASSERT_TRUE(engine_.Connect(address_, true)) << engine_.Failures();
    int32_t freeBytes = 0;
    ASSERT_TRUE(engine_.QueryFreeSpace("/Tffs0/", false, freeBytes)) << engine_.Failures();
    const int32_t logBytes = freeBytes - 12 * 1024;
    ASSERT_GT(logBytes, 0);
    const std::string log = work_ + "/SYSERR.LOG";
    std::ofstream(log, std::ios::binary).close();
    std::filesystem::resize_file(log, logBytes);
    FileEntryList fill = OneFile("C:" + work_ + "/", "SYSERR.LOG", logBytes);
    ASSERT_TRUE(engine_.UploadFiles(fill, "/Tffs0/")) << engine_.Failures();
    engine_.Disconnect();
    std::filesystem::remove(log);

    const auto flash = Listing("/Tffs0/");
    EXPECT_EQ(Update("LMSX_MEDIA_NEXT", true), 3);
    EXPECT_EQ(engine_.GetErrorCode(), EngineError::kTooLittleSpace);
    EXPECT_FALSE(engine_.Reported(kOperationService)) << "the update service went up";
    EXPECT_EQ(Listing("/Tffs0/"), flash);
    EXPECT_EQ(Listing("/RamDisk0/").count("FLASHSERVE.OUT"), 0u);

    ASSERT_TRUE(engine_.Connect(address_, true)) << engine_.Failures();
    ASSERT_TRUE(engine_.DeleteSensorFiles(kOperationErase, OneFile("/Tffs0/", "SYSERR.LOG")));
    engine_.Disconnect();
    EXPECT_EQ(Update("LMSX_MEDIA_NEXT", true), 1) << engine_.Failures();
}

}  // namespace
}  // namespace flashlane
