// FWProgrammer: the sensor query that starts every operation (who the sensor
// is, which update media fit it) and the reading of an older sensor's
// system archive.
#include <algorithm>
#include <array>
#include <cstdio>
#include <string_view>
#include <utility>

#include "boot/modloader/INIFile.h"
#include "engine/FWProgrammer.h"
#include "engine/HardwareConfigArchive.h"
#include "engine/LocalPath.h"
#include "engine/TextCase.h"

namespace flashlane {

namespace {

// Takes a sensor from connection to identity and, if asked, to the update media that fit it.
// QuerySensor tries its sources in order, each only while the identity is still invalid: the
// installed product module with the boot information, the system archive, then files of the oldest
// platform. Hardware id, MAC address, product and version follow over the same session. The file
// listing in m_sensorFiles is read once after connecting, and the later steps look into it, so it
// must come before them.
constexpr int kOperationSystemArchive = kOperationDownload;
constexpr const char* kSystemArchiveName = "LMSX_SYS";
// The folder of the system archive goes to its reader as 8-bit text of this length at most.
constexpr size_t kMaxArchiveFolder = 260;

// Hardware descriptor platform types; 1000 also names the oldest platform.
constexpr int32_t kPlatformUnset = 0;
constexpr int32_t kPlatformR7 = 1;
constexpr int32_t kPlatformR8 = 2;
// ReadSystemArchive treats this value exactly as kPlatformR7.
constexpr int32_t kPlatformR7Alias = 1000;
// Consulted only for an R8 archive without a product name.
constexpr int32_t kImagerWideCcd = 2;

// Extended-inspection products update from the media of their plain product.
constexpr std::array<std::pair<std::string_view, std::string_view>, 4> kPlainProducts{{
    {"R8 TARN QUIX", "R8 TARN"},
    {"R8 FENN QUIX", "R8 FENN"},
    {"R8 TARN 1.3 QUIX", "R8 TARN 1.3"},
    {"R8 FENN 1.3 QUIX", "R8 FENN 1.3"},
}};

// The names must match exactly, case included; other products stay as they are. R8 FENN QUIX
// becomes R8 FENN, and mappedProduct records that the name was changed.
void MapToPlainProduct(SensorIdentity& identity)
{
    for (const auto& [extended, plain] : kPlainProducts) {
        if (identity.productId == extended) {
            identity.productId = plain;
            identity.mappedProduct = 1;
            return;
        }
    }
}

// 0.0.0 stands for no version found yet and makes QuerySensor ask the shell for one.
bool IsZeroVersion(const lmsx::LMSXVersionObject& version)
{
    return version.GetMajorVersion() == 0 && version.GetMinorVersion() == 0 && version.GetBuildNumber() == 0;
}

}  // namespace

// Starts from a fresh state: identity and media are cleared, so a failure may leave them partly
// filled. On success the connection stays open unless disconnectWhenDone is set, so that an
// operation can continue on it.
bool FWProgrammer::QuerySensor(const std::string& localFolder, const std::string& mediaRoot,
                               const std::string& address, SensorIdentity& identity, std::vector<MediaEntry>& media,
                               bool disconnectWhenDone, bool readMedia)
{
    // The error is set after disconnecting, so nothing Disconnect does to m_errorCode can replace
    // it. kNone keeps the code that the failed step left.
    const auto fail = [this](int32_t error) {
        Disconnect();
        if (error != EngineError::kNone) {
            m_errorCode = error;
        }
        return false;
    };
    // Kept across the reset: it is the caller's, for this query.
    const std::string expectedMac = m_expectedMac;
    Disconnect();
    Reset();
    identity.Clear();
    media.clear();
    m_localWorkFolder = localFolder;
    // Must follow Reset and precede the product lookups below.
    BuildCatalogue();

    ReportStatus(kOperationEraseLocal, Phase::Start, "", 0, 0);
    // The archive list changes sides: the local folder here, /Tffs0/ for the download, local again
    // for the deletion. Deleting first keeps a copy from an earlier run from being read as this
    // sensor's.
    m_fixed.systemArchive.SetDirectory(localFolder + "\\");
    if (!DeleteLocalFiles(m_fixed.systemArchive)) {
        return fail(EngineError::kNone);
    }
    ReportStatus(kOperationEraseLocal, Phase::Done, "", 0, 0);
    if (!Connect(address, true)) {
        return false;
    }
    // The serial control's idle stops the inspection and is written into the
    // camera file: another sensor at the address must be refused before it.
    std::string answeringMac;
    // Without an expected address the query is skipped. With one, an unanswered query refuses the
    // sensor just as a wrong address does.
    if (!expectedMac.empty() && (!QueryMacAddress(answeringMac) || !IsExpectedSensor(answeringMac, expectedMac))) {
        return fail(EngineError::kNone);
    }
    if (!RunSerialControl()) {
        return fail(EngineError::kNone);
    }

    ReportStatus(kOperationSensorFiles, Phase::Start, "", 0, 0);
    if (!ListSensorFolder("/Tffs0/", m_sensorFiles, m_sensorFolders)) {
        ReportStatus(kOperationSensorFiles, Phase::Failure, "(/Tffs0/ Query File List Failed)", 0, 0);
        return fail(EngineError::kNone);
    }
    ReportStatus(kOperationSensorFiles, Phase::Done, "", 0, 0);

    std::string product, moduleFile;
    if (!identity.IsValid() && m_catalogue.FindInstalledProductModule(m_sensorFiles, product, moduleFile)) {
        // The lookup comes before the boot information, so that ReadBootupInfo finds a valid
        // identity and checks the product instead of choosing it.
        if (!m_catalogue.LookupProduct(identity, product)) {
            return fail(EngineError::kIdentityUnknownProduct);
        }
        if (!ReadBootupInfo(localFolder, identity)) {
            return fail(EngineError::kNone);
        }
    }
    if (!identity.IsValid() && m_sensorFiles.ContainsAll(m_fixed.systemArchive)) {
        constexpr int total = 3;
        ReportStatus(kOperationSystemArchive, Phase::Start, "", 0, total);
        m_fixed.systemArchive.SetDirectory("/Tffs0/");
        if (!DownloadFiles(m_fixed.systemArchive, localFolder)) {
            return fail(EngineError::kNone);
        }
        ReportStatus(kOperationSystemArchive, Phase::Done, "", total, total);
        // Returns nothing; whether it succeeded shows in identity.IsValid() below.
        ReadSystemArchive(localFolder, identity);
        m_fixed.systemArchive.SetDirectory(localFolder + "\\");
        if (!DeleteLocalFiles(m_fixed.systemArchive)) {
            return fail(EngineError::kNone);
        }
    }
    // The last resort: one such file is enough, and no version or MAC address comes with it.
    if (!identity.IsValid() && m_sensorFiles.ContainsAny(m_fixed.oldestPlatform)) {
        identity.platformPath = "R7Platform";
        identity.productId = "Vorn";
    }
    if (!identity.IsValid()) {
        return fail(EngineError::kUnidentified);
    }
    if (!ReadHardwareId(localFolder, identity)) {
        return fail(EngineError::kNone);
    }

    DetermineInspectionStore(identity);
    std::string mac;
    if (!QueryMacAddress(mac)) {
        return fail(EngineError::kNone);
    }
    // Boot information may have supplied an address, which must agree with the live answer. The
    // other sources supply none, so the comparison is skipped for them.
    if (!identity.macAddress.empty() && !EqualNoCase(identity.macAddress, mac)) {
        return fail(EngineError::kIdentityMacDiffers);
    }
    identity.macAddress = mac;

    // Must run before the catalogue check and the media target, which both work with the plain
    // name.
    MapToPlainProduct(identity);
    const bool known = std::any_of(m_catalogue.Products().begin(), m_catalogue.Products().end(),
                                   [&identity](const ProductModuleEntry& row) {
                                       return EqualNoCase(row.product, identity.productId);
                                   });
    if (!known) {
        return fail(EngineError::kProductUnknown);
    }
    MediaEntry target;
    target.platformPath = identity.platformPath;
    target.productId = identity.productId;
    media.push_back(target);

    // Neither version query stops the identification; their error codes do not outlive it.
    const int32_t errorBefore = m_errorCode;
    QueryProtocolAndReleaseLabel(identity);
    // A version from the boot information or the archive is kept; an empty answer from the shell
    // changes nothing.
    if (IsZeroVersion(identity.firmwareVersion)) {
        std::string version;
        if (QueryFirmwareVersion(version) && !version.empty()) {
            identity.firmwareVersion.SetVersion(version.c_str());
        }
    }
    m_errorCode = errorBefore;
    // RunSerialControl sets this flag and clears it after a clean exit. While it is set the sensor
    // is refused, although it has been identified.
    if (m_serialConsoleOpen != 0) {
        ReportStatus(kOperationInstallMode, Phase::Failure, "(Serial Console Left Running)", 0, 0);
        return fail(EngineError::kSerialControlExit);
    }

    // A count below 1 means no usable media and fails the query.
    if (readMedia && ReadMediaVersions(mediaRoot, identity, media) < 1) {
        return fail(EngineError::kNoUsableMedia);
    }
    if (readMedia) {
        FindMissingFirmwareFiles(mediaRoot, identity, media);
    }
    if (disconnectWhenDone) {
        Disconnect();
    }
    return true;
}

// Downloads the hardware configuration, reads the id and deletes the local copy, so it needs the
// open connection and the listing in m_sensorFiles. A file without the entry gives an empty id and
// still succeeds; a failed download or deletion does not.
bool FWProgrammer::ReadHardwareId(const std::string& folder, SensorIdentity& identity)
{
    // A copy, so that the directory changes stay out of m_fixed.
    FileEntryList file = m_fixed.hardwareConfiguration;
    if (!m_sensorFiles.ContainsAll(file) || file.empty()) {
        return true;  // the media check then allows nothing
    }
    file.SetDirectory("/Tffs0/");
    if (!DownloadFiles(file, folder)) {
        return false;
    }
    lmsx::INIFile ini;
    if (ini.LoadFile(std::fopen(LocalPath(folder + "\\" + file.entries[0].name).c_str(), "rb"))) {
        const lmsx::INIEntry* id = ini.GetEntry("SensorDescription", "Resource.HardwareID");
        identity.hardwareId = id != nullptr ? id->GetValue() : "";
    }
    file.SetDirectory(folder + "\\");
    return DeleteLocalFiles(file);
}

// Fills version, product and platform from the downloaded archive. It reports no failure: values
// it cannot settle stay empty, and the caller tests the identity.
void FWProgrammer::ReadSystemArchive(const std::string& folder, SensorIdentity& identity)
{
    HardwareConfigArchive record(LocalPath(folder.substr(0, kMaxArchiveFolder)), kSystemArchiveName);
    record.Load(false);  // a partial load still leaves what it could read
    identity.firmwareVersion.SetVersion(static_cast<int32_t>(record.MajorVersion()),
                                        static_cast<int32_t>(record.MinorVersion()),
                                        static_cast<int32_t>(record.BuildNumber()), "", 0);
    identity.productId = record.ProductID().Text();
    const int32_t platform = record.PlatformType().Value();
    if (platform == kPlatformR7 || platform == kPlatformR7Alias) {
        identity.platformPath = "R7Platform";
    } else if (platform == kPlatformR8) {
        identity.platformPath = "R8Platform";
    } else {
        // An unknown or unset platform leaves no path, though an unset one may still get a product
        // below.
        identity.platformPath.clear();
    }
    // A product named by the archive wins. Without one, platform 0, 1 or 1000 looks up Vorn, and
    // platform 2 looks up R8 TARN if the imager type is 2; other combinations leave the product
    // empty.
    if (identity.productId.empty()) {
        if (platform == kPlatformUnset || platform == kPlatformR7 || platform == kPlatformR7Alias) {
            m_catalogue.LookupProduct(identity, "Vorn");
        } else if (platform == kPlatformR8 && record.ImagerType().Value() == kImagerWideCcd) {
            m_catalogue.LookupProduct(identity, "R8 TARN");
        }
    }
    // Comes last, after the needed values have been taken from the record.
    record.Release(false);
}

}  // namespace flashlane
