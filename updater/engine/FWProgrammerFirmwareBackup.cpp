// The backup's copy of the sensor's firmware: an inner archive that forms
// one update media folder (boot ROM, markers, the flash root's files and a
// media control file that describes this very sensor).
#include <cstdio>

#include "engine/FWProgrammer.h"
#include "engine/LocalPath.h"
#include "engine/MediaControlFile.h"
#include "engine/TextCase.h"
#include "engine/ZipArchive.h"

namespace flashlane {

namespace {

constexpr const char* kSkippedFiles[] = {"lmsx.cam", "HWCONFIG.KEY", "UPTIME.LOG", "SYSERR.LOG"};
constexpr const char* kMarkerFiles[] = {"InstallFlashFiles", "insprootcpy2cam"};
constexpr const char* kCopyFailed =
    "Error occur during Firmware Backup operation\nFirmware will not be included in the Backup";

bool Skipped(const std::string& name)
{
    for (const char* skipped : kSkippedFiles) {
        if (EqualNoCase(name, skipped)) {
            return true;
        }
    }
    return false;
}

// Adds the local file under the name and deletes it.
bool AddAndRemove(ZipWriter& archive, const std::string& local, const std::string& name)
{
    const bool added = archive.AddFile(local, name);
    std::remove(local.c_str());
    return added;
}

}  // namespace

int FWProgrammer::BuildFirmwareBackup(const std::string& folder, const SensorIdentity& identity, int32_t& failed)
{
    const auto status = [this](Phase phase, const std::string& text, int position, int total) {
        ReportStatus(kOperationBackupFirmware, phase, text, position, total);
    };
    failed = 0;
    const std::string innerPath = LocalPath(folder + "FirmwareBackup");
    status(Phase::Start, "Creating Firmware Data List", 0, 1);
    FileEntryList files;
    FileEntryList folders;
    // A flash that could not be listed is no empty one: a copy without its
    // files would pass for the sensor's firmware.
    if (!ListSensorFolder("/Tffs0/", files, folders)) {
        status(Phase::Failure, kCopyFailed, 1, 1);
        return -1;
    }
    status(Phase::Done, "Firmware Data List Created", 1, 1);
    const bool oldest = EqualNoCase(identity.platformPath, "R7Platform");
    const std::string package = oldest ? "tgtldzip" : "r8_tgtldzip";
    const bool alias = NeedsRunAlias(files, oldest);

    ZipWriter inner;
    const auto drop = [&](int result) {
        inner.Close();
        std::remove(innerPath.c_str());
        return result;
    };
    // The first failure is the one reported: later ones follow from it or
    // say less.
    int32_t firstError = EngineError::kNone;
    std::string firstDetail;
    const auto keepFirst = [&](int32_t error, const std::string& detail) {
        if (firstError == EngineError::kNone) {
            firstError = error;
            firstDetail = detail;
        }
    };
    const auto unwritten = [&]() {
        keepFirst(EngineError::kLocalWrite, LocalWriteFailureOf(innerPath, inner.Error()));
    };
    if (!inner.Create(innerPath)) {
        unwritten();
        m_errorCode = firstError;
        m_errorDetail = firstDetail;
        return drop(-1);
    }
    status(Phase::Start, "Backup Firmware Control Files", 0, 2);
    bool written = AddAndRemove(inner, LocalPath(folder + "BOOTROM.BIN"), "BOOTROM.BIN");
    status(Phase::Progress, "Backup BootRom Completed", 1, 2);
    for (const char* marker : kMarkerFiles) {
        const std::string local = LocalPath(folder + marker);
        FILE* empty = std::fopen(local.c_str(), "wb");
        written = empty != nullptr && std::fclose(empty) == 0 && written;
        written = AddAndRemove(inner, local, marker) && written;
    }
    status(Phase::Done, "Generate Firmware Control Files", 2, 2);
    if (!written) {
        unwritten();
    }

    const int total = 2 * static_cast<int>(files.size());
    const int pause = GetFirmwareDownloadPause(identity);
    const std::string fetchFolder = folder.substr(0, folder.size() - 1);
    bool versionSeen = false;
    // Copies one file into the inner archive: false when the copy cannot go
    // on. A file the sensor refuses is counted and the next one is tried; a
    // PC that cannot store one file stores no other, and a sensor that gave
    // no answer would make each further file wait out its time-outs: that
    // cause is the one reported.
    const auto copy = [&](const FileEntry& file) {
        const FtpOutcome fetched = FetchForBackup(file, fetchFolder);
        Pause(pause);
        if (fetched != FtpOutcome::Ok) {
            ++failed;
            if (fetched == FtpOutcome::Refused) {
                keepFirst(m_errorCode, m_errorDetail);
                return true;
            }
            firstError = m_errorCode;
            firstDetail = m_errorDetail;
            return false;
        }
        const std::string local = LocalPath(folder + file.name);
        if (EqualNoCase(file.name, "Version.txt")) {
            if (!DescribesSensor(local, identity)) {
                std::remove(local.c_str());
                return true;
            }
            versionSeen = true;
        }
        if (alias && EqualNoCase(file.name, package)) {
            written = inner.AddFile(local, "RUNLMSX.VXW") && written;
        }
        written = AddAndRemove(inner, local, file.name) && written;
        if (!written) {
            unwritten();
        }
        return written;
    };
    status(Phase::Start, "Downloading Firmware Data", 0, total);
    for (const FileEntry& file : files.entries) {
        if (Skipped(file.name)) {
            continue;
        }
        status(Phase::Progress, "Downloading Firmware Data", 1, total);
        const int next = AfterBackupFile(copy(file));
        if (next == 0) {
            return drop(0);
        }
        if (next < 0) {
            break;
        }
    }
    if (!versionSeen) {
        status(Phase::Start, "Creating Version.txt file", 0, 1);
        const std::string local = LocalPath(folder + "Version.txt");
        written = WriteMediaControlFile(local, identity) && written;
        status(Phase::Progress, "Version.txt Created", 1, 1);
        written = AddAndRemove(inner, local, "Version.txt") && written;
        status(Phase::Done, "Version.txt Inserted", 1, 1);
    }
    written = inner.Close() && written;
    if (!written) {
        unwritten();
    }
    if (failed > 0 || !written) {
        m_errorCode = firstError;
        m_errorDetail = firstDetail;
        status(Phase::Failure, kCopyFailed, total, total);
        return drop(-1);
    }
    status(Phase::Done, "Firmware Backup Created", total, total);
    return 1;
}

}  // namespace flashlane
