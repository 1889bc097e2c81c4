// The update media against the sensor: the check of the files an update
// will install, before anything on the sensor is erased or written, and the
// firmware files a sensor lacks.
#include <tuple>

#include "engine/FWProgrammer.h"
#include "engine/LocalPath.h"
#include "engine/MediaCheck.h"
#include "engine/MediaControlFile.h"
#include "engine/ProductCatalogue.h"
#include "engine/TextCase.h"
#include "engine/UpdatePlan.h"

namespace flashlane {

namespace {

bool IsSameRelease(const lmsx::LMSXVersionObject& a, const lmsx::LMSXVersionObject& b)
{
    return a.DoesNumericMatch(b) && a.DoesSuffixMatch(b);
}

std::tuple<int, int, int> Numbers(const lmsx::LMSXVersionObject& version)
{
    return {version.GetMajorVersion(), version.GetMinorVersion(), version.GetBuildNumber()};
}

}  // namespace

bool FWProgrammer::FailMediaCheck(int32_t error, const std::string& detail)
{
    m_errorCode = error;
    m_errorDetail = detail;
    ReportStatus(kOperationMediaKeys, Phase::Failure, detail, 0, 1);
    return false;
}

bool FWProgrammer::CheckMediaFiles(const std::string& mediaFolder, const FileEntryList& installed,
                                   const SensorIdentity& sensor, const SensorIdentity& target)
{
    FileEntryList checked = installed;
    FileEntryList folder;
    ListLocalFolder(mediaFolder, folder);
    if (const FileEntry* bootRom = folder.Find("BOOTROM.BIN")) {
        checked.push_back(*bootRom);
    }
    for (const FileEntry& file : checked.entries) {
        const std::string path = LocalPath(file.GetFullPath());
        const std::string fault = MediaFileFault(path, file.size);
        if (!fault.empty()) {
            return FailMediaCheck(EngineError::kDamagedMedia, "The update media file " + path + " " + fault + ".");
        }
    }

    // The media control file as it stands now must still give the product,
    // versions and hardware the update was chosen for.
    const std::string control = LocalPath(mediaFolder + "Version.txt");
    MediaEntry entry;
    entry.CopyFrom(target);
    ReadMediaControlFile(control, sensor, entry);
    const lmsx::LMSXVersionObject unset;
    if (entry.usable == 0 || entry.allowed == 0 || !EqualNoCase(entry.bootRomVersion, target.bootRomVersion) ||
        (Numbers(target.firmwareVersion) != Numbers(unset) &&
         Numbers(entry.firmwareVersion) != Numbers(target.firmwareVersion))) {
        return FailMediaCheck(EngineError::kMediaRecordsDisagree,
                              "The update media file " + control + " no longer describes the firmware " +
                                  target.productId + " " + target.firmwareVersion.GetVersionText() + " for " +
                                  sensor.hardwareId + ".");
    }
    // The product module that goes up must be the one of the product the
    // control file names, or the sensor would start as another product.
    for (const ProductModuleEntry& row : m_catalogue.Modules()) {
        if (EqualNoCase(row.product, target.productId) && !installed.Contains(row.moduleFile)) {
            return FailMediaCheck(EngineError::kMediaRecordsDisagree,
                                  "The update media folder " + LocalPath(mediaFolder) + " lacks " + row.moduleFile +
                                      ", the module of " + target.productId + " that its Version.txt names.");
        }
    }
    return true;
}

void FWProgrammer::FindMissingFirmwareFiles(const std::string& mediaRoot, const SensorIdentity& identity,
                                            const std::vector<MediaEntry>& media)
{
    m_missingFirmware.clear();
    for (const MediaEntry& entry : media) {
        // Only media of the sensor's own firmware say which files that
        // firmware needs: another release may bring files the sensor's
        // release never had.
        if (entry.usable == 0 || entry.allowed == 0 || !EqualNoCase(entry.productId, identity.productId) ||
            !IsSameRelease(entry.firmwareVersion, identity.firmwareVersion)) {
            continue;
        }
        const std::string folder = UpdateMediaFolder(mediaRoot, entry, PlatformFoldersEnabled());
        FileEntryList files;
        UpdatePlan plan;
        if (!ListLocalFolder(folder, files) ||
            plan.PlanMediaFiles(files, folder, identity.hardwareId, m_fixed, m_catalogue) != PlanError::kNone) {
            continue;
        }
        // The control file only records the last installation.
        plan.media.Remove("Version.txt");
        for (const FileEntryList* installs : {&plan.core, &plan.media}) {
            for (const FileEntry& file : installs->entries) {
                if (!m_sensorFiles.Contains(file.name)) {
                    m_missingFirmware.AddIfMissing(file.name);
                }
            }
        }
        break;
    }
    if (!m_missingFirmware.empty()) {
        std::string names;
        for (const FileEntry& file : m_missingFirmware.entries) {
            names += (names.empty() ? "" : ", ") + file.name;
        }
        m_errorDetail = "Missing on the sensor's flash: " + names + ".";
    }
}

}  // namespace flashlane
