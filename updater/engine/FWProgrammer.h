#pragma once
// The updater's operation engine: the link to one sensor (shell session and
// FTP connection), the product catalogue, the file lists of the running
// operation, option flags and the last error code. Every operation runs on
// the interface thread and talks to its page only through the virtual
// callbacks below.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/CSockClient.h"
#include "engine/EngineWaits.h"
#include "engine/FileEntry.h"
#include "engine/FtpConnection.h"
#include "engine/PlatformProduct.h"
#include "engine/ProductCatalogue.h"

namespace flashlane {

class CTextFile;

enum class Phase : int { Start = 1, Progress = 2, Done = 3, Failure = 4 };

namespace EngineError {
constexpr int32_t kNone = 0;
constexpr int32_t kInternetSession = 200;
constexpr int32_t kFtpConnection = 201;
constexpr int32_t kFtpLoginRefused = 202;
constexpr int32_t kSensorListing = 203;
constexpr int32_t kSensorDelete = 204;
constexpr int32_t kDownload = 205;
constexpr int32_t kUpload = 206;
constexpr int32_t kSocketLibrary = 300;
constexpr int32_t kShellClient = 301;
constexpr int32_t kShellSocket = 302;
constexpr int32_t kShellConnect = 303;
constexpr int32_t kShellLogin = 304;
constexpr int32_t kFreeSpaceLabel = 305;
constexpr int32_t kShellReply = 306;
constexpr int32_t kLocalListing = 400;
constexpr int32_t kLocalDelete = 401;
constexpr int32_t kLocalWrite = 402;
}  // namespace EngineError

// Set by the sensor queries and the verification of installed files.
namespace EngineError {
constexpr int32_t kUnidentified = 101;
constexpr int32_t kProductUnknown = 102;
constexpr int32_t kMacAddressReply = 307;
constexpr int32_t kSerialControlExit = 351;
constexpr int32_t kSerialControlPrompt = 352;
constexpr int32_t kLocalKeyOpen = 430;
constexpr int32_t kSensorKeyMissing = 431;
constexpr int32_t kKeyMismatch = 432;
constexpr int32_t kVerifyListsDiffer = 500;
constexpr int32_t kVerifySizesDiffer = 501;
constexpr int32_t kVerifyMissingOnSensor = 503;
constexpr int32_t kVerifyNotInSource = 504;
constexpr int32_t kRestartNoTaskList = 550;
constexpr int32_t kRestartTasksMissing = 552;
constexpr int32_t kIdentityIncomplete = 600;
constexpr int32_t kIdentityUnknownProduct = 601;
constexpr int32_t kIdentityProductDiffers = 602;
constexpr int32_t kIdentityMacDiffers = 603;
constexpr int32_t kNoUsableMedia = 802;
}  // namespace EngineError

// Set by the firmware update itself.
namespace EngineError {
constexpr int32_t kNoMediaForSensor = 100;
constexpr int32_t kTooLittleSpace = 103;
constexpr int32_t kRebootFailed = 104;
constexpr int32_t kUnknownInspectionFormat = 110;
constexpr int32_t kOtherSensor = 502;
constexpr int32_t kConversionFailed = 1001;
// A failure after the firmware files began to change and before they were
// all in place and verified: the sensor's flash holds an incomplete
// firmware (the failing step's code is in the error detail). Also what a
// connect finds on a sensor whose flash lacks files of its firmware.
constexpr int32_t kFirmwareIncomplete = 105;
// A media file the update would install is damaged (named in the detail).
constexpr int32_t kDamagedMedia = 810;
// The media control file or the product module no longer agrees with the
// firmware the update was chosen for.
constexpr int32_t kMediaRecordsDisagree = 811;
// The update service module is not on this PC: beside the program nor in
// the media root (named in the detail); found before connecting.
constexpr int32_t kServiceModuleMissing = 812;
}  // namespace EngineError

// The shell's answer to a command that returned 0.
constexpr const char* kValueZero = "value = 0 = 0x0";

constexpr int kOperationConnect = 1;
constexpr int kOperationInstallMode = 3;
constexpr int kOperationFreeSpace = 4;
constexpr int kOperationSensorFiles = 5;
constexpr int kOperationMacAddress = 6;
constexpr int kOperationInspectionFiles = 7;
constexpr int kOperationSensorKeys = 8;
constexpr int kOperationMediaKeys = 9;
constexpr int kOperationService = 10;
constexpr int kOperationBootRom = 11;
constexpr int kOperationMediaVersions = 12;
constexpr int kOperationEraseLocal = 14;
constexpr int kOperationErase = 15;
constexpr int kOperationTemporary = 16;
constexpr int kOperationEraseInspections = 17;
constexpr int kOperationUpload = 18;
constexpr int kOperationDownload = 19;
constexpr int kOperationVerifyInstalled = 20;
constexpr int kOperationReboot = 21;
constexpr int kOperationRebooting = 22;
constexpr int kOperationRestartCheck = 23;
constexpr int kOperationOptimize = 24;
constexpr int kOperationFileKeys = 25;
constexpr int kOperationVersions = 26;
constexpr int kOperationBackupFirmware = 27;
constexpr int kOperationBackupInspection = 28;
constexpr int kOperationRestoreInspection = 30;
constexpr int kOperationTriggerTiming = 31;
constexpr int kOperationHeadCheck = 34;
constexpr int kOperationHeadFlash = 35;
// The name the page shows for an operation code; empty for a code without one.
std::string OperationName(int operation);

// The names-only file lists the engine knows; an operation sets their folder.
struct FixedFileLists {
    FileEntryList hardwareConfiguration, bootInformation, systemArchive, oldestPlatform, kernel, bootRom, kept,
        installation, excluded;
};

struct RovQuery;

class FWProgrammer {
public:
    static constexpr int kShellPort = 23;

    FWProgrammer();
    virtual ~FWProgrammer();
    FWProgrammer(const FWProgrammer&) = delete;
    FWProgrammer& operator=(const FWProgrammer&) = delete;

    // The callbacks, implemented by the page's engine.
    virtual bool ConfirmInspectionLoss(int lastLocation, FileEntryList files) = 0;
    // operation code, phase, text (empty in phases 1 and 3), position, total.
    virtual void ReportStatus(int operation, Phase phase, const std::string& text, int position, int total) = 0;
    virtual void ReportOperation(int index, int count, const std::string& title) = 0;
    virtual void PumpMessages() = 0;
    virtual void RegisterTemporaryFile(const std::string& name, const std::string& folder) = 0;
    virtual bool IsAbortRequested() = 0;
    virtual bool VerifyBackupFiles(FileEntryList manifest, FileEntryList unpacked) = 0;

    // Empties catalogue and lists, clears the flags, byte counts and error code.
    void Reset();
    // Fills the catalogue and the fixed file lists.
    void BuildCatalogue();
    void SetMediaRoot(const std::string& root) { m_mediaRoot = root; }
    void EnablePlatformFolders() { m_platformFolders = 1; }
    void DisablePlatformFolders() { m_platformFolders = 0; }
    void SetForceBootromInstall() { m_forceBootRom = 1; }
    void ClearForceBootromInstall() { m_forceBootRom = 0; }
    int32_t GetErrorCode() const { return m_errorCode; }
    // What the last error or finding names beyond its code (a file, the
    // failing step's code); empty when there is nothing to add.
    const std::string& ErrorDetail() const { return m_errorDetail; }
    // The flash files of the sensor's firmware that the last QuerySensor
    // with media found missing on the sensor (the media of its product and
    // its own release install them); empty for a whole firmware, or without
    // media of the sensor's release.
    const FileEntryList& MissingFirmwareFiles() const { return m_missingFirmware; }
    // The folder the update service module is taken from when the media
    // root holds none: the program's own folder unless set.
    void SetServiceFolder(const std::string& folder) { m_serviceFolder = folder; }
    // The PC path of the update service module an operation loads (R7's or
    // the others'): the media root's when it holds one, else the service
    // folder's; empty when neither holds it.
    std::string UpdateServicePath(bool r7) const;
    // Fails with 812 (the missing file in the detail) unless an update
    // service module is on the PC; operations that load it call this before
    // they connect, when the sensor's platform is not known yet.
    bool CheckUpdateServicePresent();

    // Settings: the login of shell and FTP (factory defaults), the FTP
    // connector, and the shell port (tests use their own).
    void SetLogin(const LoginTexts& login) { m_login = login; }
    void SetFtpConnector(FtpConnector connector) { m_ftpConnector = std::move(connector); }
    void SetShellPort(int port) { m_shellPort = port; }
    // How long the engine waits on the sensor and between steps: the
    // product's waits unless set (tests shorten them).
    void SetWaits(const EngineWaits& waits) { m_waits = waits; }
    const EngineWaits& Waits() const { return m_waits; }

    // Opens the FTP connection (when asked) and the shell session and logs
    // in; true when the shell prompt was seen. A failure leaves the engine
    // disconnected with the error code set and one failure report made.
    bool Connect(const std::string& address, bool withFtp);
    // Logs out (unless the login is incomplete: 2 s wait) and closes all.
    void Disconnect();

    // File transfers and listings. Sensor folders are absolute and end in
    // "/"; PC folders and paths are in Windows form (the path layer maps
    // them). Each returns true on success; a failure sets the error code
    // and, where the operation reports, makes one phase-4 report.

    // Lists a sensor folder into files and folders (names upper-cased, the
    // folder as directory). A folder the server says it cannot list (missing)
    // gives two empty lists and true; any other failure is error 203
    // without a report.
    bool ListSensorFolder(const std::string& folder, FileEntryList& files, FileEntryList& folders);
    // Lists a PC folder (ending in a separator): files and subfolders alike.
    bool ListLocalFolder(const std::string& folder, FileEntryList& files);
    // Deletes the listed PC files that exist (operation 14 on failure).
    bool DeleteLocalFiles(const FileEntryList& files);
    // Deletes the listed sensor files, reporting under the caller's operation;
    // stops at the first file that cannot be deleted (error 204).
    bool DeleteSensorFiles(int operation, const FileEntryList& files);
    // Copies each listed sensor file into the PC folder (operation 19).
    bool DownloadFiles(const FileEntryList& files, const std::string& localFolder);
    // Copies each listed PC file into the sensor folder (operation 18),
    // advancing the progress by bytes against the needed bytes; a failed put
    // is tried once more after 3 s.
    bool UploadFiles(const FileEntryList& files, const std::string& sensorFolder);
    // The free bytes of a sensor volume from the shell's dosFsConfigShow
    // (operation 4); the older platform's label when olderLabel is true.
    bool QueryFreeSpace(const std::string& volume, bool olderLabel, int32_t& freeBytes);

    // Sensor queries over the shell and FTP of the connected engine. Each
    // returns true on success and otherwise sets the error code; the
    // operation codes and reports are those of the page's progress display.

    // Identifies the sensor at the address and selects its update media:
    // connects (shell and FTP), brings the serial console to idle, lists
    // "/Tffs0/", identifies the sensor from its product module, boot
    // information, system archive or oldest-platform files, checks its MAC
    // address, appends the one fitting media entry and, with readMedia,
    // reads the media control files under the media root. Every failure
    // after the connection disconnects; the engine stays connected on
    // success unless disconnectWhenDone. A console that a version query
    // left running fails the query (351): later commands would reach it.
    // Virtual so that operation tests can give the identity directly.
    virtual bool QuerySensor(const std::string& localFolder, const std::string& mediaRoot,
                             const std::string& address, SensorIdentity& identity, std::vector<MediaEntry>& media,
                             bool disconnectWhenDone, bool readMedia);
    // Reads the downloaded system archive "LMSX_SYS" in the local folder as
    // the hardware configuration record: firmware version, product and
    // platform; values are taken also when the record does not load whole.
    void ReadSystemArchive(const std::string& folder, SensorIdentity& identity);
    // Reads the media control file of every entry (operation 12) by the
    // media reading rules; the number of allowed entries. Never sets the
    // error code.
    int ReadMediaVersions(const std::string& mediaRoot, const SensorIdentity& identity,
                          std::vector<MediaEntry>& media);
    // Reads "/RamDisk0/Bootup.txt" through the local work folder into the
    // identity (product, firmware version, MAC address); true without
    // reading when the sensor wrote none. A valid identity must name the
    // same product (602); an unknown product is 601, a missing value 600.
    bool ReadBootupInfo(const std::string& folder, SensorIdentity& identity);
    // The MAC address from ifShow, upper case "XX:XX:XX:XX:XX:XX" (the
    // all-zero address becomes 00:FF:FF:FF:FF:FF); 306 or 307 on failure.
    bool QueryMacAddress(std::string& mac);
    // Puts the sensor's serial-control console through idle, tm and msnap
    // and leaves it; true at once for a sensor without the console.
    bool RunSerialControl();
    // Reboots through the update service, the console's rbc or reboot, then
    // waits 5 s; the shell is left unusable and no logout will be sent.
    bool RebootSensor();
    // True when the task list of a restarted sensor holds its known tasks.
    // The list is asked for again (at most 20 times, spread evenly) until it
    // does or the task list's reply bound has passed: 550 when no list came
    // within it, 552 when a known task was still missing.
    bool CheckKnownTasks();
    // The files of the 16 inspection locations and of the inspection root;
    // false only when the user aborts.
    bool ListInspectionFiles(FileEntryList& list);
    // The keyed digest of each listed PC file, upper case, into its key.
    bool ComputeLocalFileKeys(int operation, FileEntryList& list);
    // The sensor's keyed digest of each listed sensor file (three tries
    // each), upper case, into its key.
    bool QuerySensorFileKeys(int operation, FileEntryList& list);
    // Checks, before the sensor changes, every media file the update will
    // install (the listed files and the folder's boot ROM image): each is
    // whole (see MediaFileFault), the folder's Version.txt still gives the
    // target's product, versions and the sensor's hardware id, and the
    // target product's module is among the files. False with 810 or 811,
    // the file named in the detail and a phase-4 report.
    bool CheckMediaFiles(const std::string& mediaFolder, const FileEntryList& installed,
                         const SensorIdentity& sensor, const SensorIdentity& target);
    // The installed files are on the sensor with the sizes (and, with keys,
    // the digests) of the installation source. An empty list passes.
    bool VerifyInstalledFiles(const std::string& sourceFolder, const SensorIdentity& identity,
                              const FileEntryList& installed, bool withKeys);

    bool IsConnected() const { return m_shell != nullptr; }
    const ProductCatalogue& Catalogue() const { return m_catalogue; }
    const FixedFileLists& FixedLists() const { return m_fixed; }
    const std::string& MediaRoot() const { return m_mediaRoot; }
    const std::string& LocalWorkFolder() const { return m_localWorkFolder; }
    bool PlatformFoldersEnabled() const { return m_platformFolders != 0; }
    bool ForceBootromInstall() const { return m_forceBootRom != 0; }
    bool LoginIncomplete() const { return m_loginIncomplete != 0; }

    // Backup archives (.bk). Paths in Windows form; folders end with a separator.
    // The manifest up to "[FilePath]" into an open text file; nothing for null.
    static void WriteSensorInfo(CTextFile* file, const SensorIdentity& identity);
    // Extracts the members SensorInfo and BackupNote into the folder and
    // registers them as temporary files; sets hasNote, and hasFirmware for a
    // FirmwareBackup member, to 1 (never to 0). True when SensorInfo was extracted.
    bool ExtractBackupHeader(const std::string& archivePath, const std::string& folder, int& hasFirmware, int& hasNote);
    // Reads an extracted manifest (see ReadManifest); always true.
    static bool ReadBackupInfo(const std::string& path, SensorIdentity& identity, std::string& version,
                               FileEntryList& files);
    // How an unpack ended: kCorrupt with the refused members named, kNoRoom
    // with error 402 and nothing extracted.
    enum class UnpackResult { kUnpacked, kCorrupt, kNoRoom };
    // Extracts the members the manifest names (names compared ignoring case)
    // into the folder, reporting progress; other members stay packed. Before
    // anything is extracted the members' declared sizes are held to the
    // bounds of UnpackBounds.h: too large is corrupt (the archive refused
    // as a whole), too little room on the PC's disk is kNoRoom. Otherwise it
    // stops at the first member it refuses: any member whose name is not
    // plain (it would leave the folder), or a named one whose data does not
    // extract whole (CRC included, or more bytes than declared). An archive
    // that cannot be opened refuses itself (one entry, its path).
    UnpackResult UnpackBackup(const std::string& archivePath, const std::string& folder, const FileEntryList& manifest,
                              FileEntryList& refused);
    // The media control file at the path exists and describes the sensor.
    static bool IsMediaControlFileOf(const std::string& path, const SensorIdentity& identity);

    // The sensor's stored-inspection layout: location folders
    // "/Tffs0/InspRoot/InspLoc.001/" to ".012/" (older) or "Insp0..."
    // containers in "/Tffs0/InspRoot/" with "/Tffs0/Config/Config.ini"
    // (newer). "/Tffs0/InspRoot/" and "/Tffs0/Config/" are each listed at
    // most once between resets; a failed listing is tried again next time.
    // "Config" is among the folders of "/Tffs0/" as the sensor query listed it.
    bool HasConfigFolder() const;
    bool HasConfigIni();
    // All twelve location folders exist (create: make "/Tffs0/InspRoot" first).
    bool HasInspectionLocations(bool create);
    // "/Tffs0/InspRoot" holds a file whose name starts with "Insp0" (any case).
    bool HasStoredInspections(bool create);
    // The folder exists or was made through the shell (15 s for the reply).
    bool EnsureInspRootFolder();
    bool EnsureConfigFolder();
    // Writes Config.ini (format 1 "INP", 2 "INS", else "UNKNOWN"; status 3)
    // to "/Tffs0/Config/" through the local work folder (error 402 when it
    // cannot be written there); no local file is left.
    bool WriteConfigIni(int32_t formatCode);
    // The store class the sensor's Config.ini records (operation 19): false
    // only for a type other than "INP" and "INS".
    bool ReadInspectionFormat(PlatformProduct& record);
    // Sets the record's inspection store class from the sensor's layout.
    void DetermineInspectionStore(PlatformProduct& record);
    // True when the sensor has, or was given, a Config.ini for the newer layout.
    bool PrepareNewLayout(PlatformProduct& record);
    // 0 when both stores are of one class (small: at most 12), 1 when only
    // a is small, -1 when only b is.
    static int CompareStorageClass(int32_t a, int32_t b);

    // Backup helpers. The list holds the platform's loader package
    // ("tgtldzip" oldest, "r8_tgtldzip" otherwise) and no "RUNLMSX.VXW".
    static bool NeedsRunAlias(const FileEntryList& files, bool oldestPlatform);
    // Milliseconds to wait after each firmware download: the slow pause
    // (1500) for "R7Platform" or "Vorn QUIX" (exact), else the pause (200).
    int GetFirmwareDownloadPause(const SensorIdentity& identity) const;
    // Holds (or with hold false releases) a connection to the sensor's
    // one-client command port, so that no other PC program takes the
    // sensor during an operation. Does not block; errors are ignored and
    // the result is always false.
    bool HoldCommandPort(const std::string& address, bool hold);
    void SetCommandPort(int port) { m_commandPort = port; }

    // What a backup could not take: the camera file or a configuration file,
    // the number of inspection files, the firmware.
    struct BackupFailures {
        bool configuration = false;
        int32_t inspections = 0;
        bool firmware = false;
        // The local path an incomplete archive was kept at beside the file
        // that stood at the archive path (which stays as it was); empty when
        // it took the archive path or was not kept.
        std::string keptBeside;
    };
    // What becomes of an archive that lacks part of the sensor (a file not
    // fetched, or a copy the sensor did not vouch for).
    enum class IncompleteBackup {
        // Kept for what it holds, but never over a file: at the archive path
        // when nothing stands there, otherwise beside it (BackupArchive's
        // "<name>.incomplete.bk").
        kKeptBeside,
        // Not kept: the archive path stays as it was.
        kDiscarded,
    };
    // The backup's archive on a connected engine whose sensor query gave the
    // identity and whose inspection listing gave the files (operation 28,
    // steps from the given one on): manifest, note, camera file,
    // configuration files and inspections; then disconnects. 1 complete but
    // for the failures counted, 0 aborted, -1 failed: no archive is left
    // after 0 or -1, also when any write to it failed. A complete archive
    // replaces the file at the archive path; an incomplete one goes where
    // incomplete says. The sensor's files are fetched into a work folder of
    // the archive's own (WorkFolder), never into the archive's folder. A
    // file the sensor refuses is counted and the next one fetched; a download
    // without answer ends the archive at once (-1, error 205, the file and the
    // cause in the detail). An abort is honoured after every file.
    // The command port is held from the archive's creation to the end. A
    // firmware copy (none when empty) runs at its own step once the port is
    // held: it may complete the identity the manifest's head is written from,
    // and gives 1 with the PC path of a finished inner archive, which becomes
    // the member "FirmwareBackup" and is deleted, 0 aborted or -1 failed
    // (firmware failed; the backup ends).
    using FirmwareCopy = std::function<int(SensorIdentity& identity, std::string& innerArchive)>;
    int WriteBackupArchive(const std::string& address, const std::string& archivePath, SensorIdentity identity,
                           const FirmwareCopy& firmware, const std::u16string& note,
                           const FileEntryList& inspections, int firstStep, int steps, BackupFailures& failures,
                           IncompleteBackup incomplete = IncompleteBackup::kKeptBeside);
    // The inner firmware archive "<folder>FirmwareBackup" from the boot-ROM
    // image "<folder>BOOTROM.BIN" (consumed) and the files of "/Tffs0/"
    // (operation 27): 1 complete, 0 aborted, -1 when the flash could not be
    // listed, a file could not be fetched (counted in failed) or the archive
    // not written; only a complete archive is left. Files the sensor refuses
    // are all tried; a download without answer ends the copy at once. An
    // abort is honoured after every file.
    int BuildFirmwareBackup(const std::string& folder, const SensorIdentity& identity, int32_t& failed);
    // The backup operation: queries the sensor (identity refilled), stops its
    // inspection and writes the archive, with the firmware copy when asked
    // and the note when not empty. 1 when the archive was written (complete
    // only when failures holds none; an incomplete one placed as incomplete
    // says), 0 aborted, -1 failed; no archive and no work file is left after
    // 0 or -1. First removes what a killed operation of ours left, by the
    // record of what we made (RemoveStaleTemporaries).
    int CreateBackup(const std::string& address, const std::string& archivePath, SensorIdentity identity,
                     bool includeFirmware, const std::u16string& note, BackupFailures& failures,
                     IncompleteBackup incomplete = IncompleteBackup::kKeptBeside);

    // Restore helpers. Folders are in Windows form and end in a separator.
    // Makes "<folder>temp_deleteMe<n>" (n below 100000, 13 tries); on
    // success the folder becomes that path with a trailing "\".
    bool CreateTemporaryFolder(std::string& folder);
    // Deletes the files directly in the folder, then the folder when it is
    // empty (subfolders are not entered); errors are ignored.
    void DeleteTemporaryFiles(const std::string& folder);
    // Unpacks the backup's FirmwareBackup member into the media tree
    // "<temporary>Firmware\<platform>\<product folder>\": kFirmwareCopyReady
    // when its Version.txt describes the backed-up sensor. Otherwise the tree
    // is removed and the copy is kFirmwareCopyNotOfBackup (error 1005),
    // kFirmwareCopyCorrupt (its members break the bounds of UnpackBounds.h,
    // or one is refused as UnpackBackup refuses: nothing of it is written
    // then, nor shown yet) or kFirmwareCopyNoRoom (error 402).
    static constexpr int kFirmwareCopyReady = 1;
    static constexpr int kFirmwareCopyCorrupt = 2;
    static constexpr int kFirmwareCopyNotOfBackup = 3;
    static constexpr int kFirmwareCopyNoRoom = 4;
    int UnpackFirmwareBackup(const std::string& archivePath, const std::string& temporaryFolder,
                             const SensorIdentity& backup);
    void RemoveFirmwareFolders(const std::string& temporaryFolder, const SensorIdentity& backup);
    // LimitTriggerTiming for each listed PC file (operation 31); false at the
    // first that fails.
    bool ConvertTriggerTiming(const FileEntryList& files);
    // The restore's checks before it touches the sensor (steps 1 to 3 of the
    // given total): unpacks the backup into a new temporary folder on the
    // work drive "C:" (set in temporaryFolder), refuses a manifest record for
    // a sensor folder its kind does not allow, has the page verify every
    // file against its digest, adapts inspections of the oldest product for a
    // Kestrel sensor and, when asked, unpacks the firmware media tree. False
    // with nothing left behind when the backup is refused.
    bool PrepareRestore(const std::string& archivePath, const FileEntryList& manifest, const SensorIdentity& sensor,
                        const SensorIdentity& backup, bool restoreFirmware, int steps, std::string& temporaryFolder);
    // A restore the PC's disk has no room to unpack: no error code, the
    // restore's own message as the error detail.
    void RefuseNoRoom();
    // The restore operation: after the checks of PrepareRestore, replaces the
    // sensor's inspections by the backup's, uploads them with the
    // configuration and reboots the sensor; with restoreFirmware the firmware
    // update over the backup's firmware copy does all of it. True only when
    // every file of the backup went up. Without the firmware, a backup of the
    // other store class is refused before the sensor is touched; a sensor
    // whose Ethernet address is not sensor's is never touched.
    bool RestoreBackup(const std::string& address, const FileEntryList& manifest, const std::string& archivePath,
                       const SensorIdentity& sensor, const SensorIdentity& backup, int optimized,
                       bool restoreFirmware);

    // Version queries over the shell (operation 26); they need the FTP
    // connection. The firmware version is the value line of ROV, else of the
    // serial console's "version"; a sensor with neither leaves it unchanged.
    bool QueryFirmwareVersion(std::string& version);
    // Enters the serial console, asks its version and leaves it again; the
    // console is left also when the version could not be read.
    bool QuerySerialControlVersion(std::string& version);
    // Protocol (decimal text) and release label; both "Unknown" until read.
    bool QueryProtocolAndReleaseLabel(SensorIdentity& identity);
    // The first firmware release that supports the product (exact text);
    // false, version untouched, for a product without one.
    static bool GetMinimumFirmwareVersion(const std::string& product, lmsx::LMSXVersionObject& version);
    // False exactly when the target is older than the product's first
    // supporting release; the current version is not looked at.
    static bool IsFirmwareCompatible(std::string product, lmsx::LMSXVersionObject current,
                                     lmsx::LMSXVersionObject target);

    // Converts the stored inspections to the target's format class through
    // the update service and polls until the conversion ends (operation 24):
    // true when none was needed or it finished completely. Starting one sets
    // the reboot-needed flag. Blocks up to 3000 polls.
    bool ConvertInspections(const SensorIdentity& sensor, const SensorIdentity& target);
    // Starts the sensor's up or down conversion; false after 120 unanswered 1 s waits.
    bool RunUpConversion();
    bool RunDownConversion(const PlatformProduct& record);
    // Sends the status request; true when the whole line went out.
    bool QueryConversionStatus();
    // The status code of the reply "{status-done-total}", or -1 without a
    // usable reply; reports the progress and keeps the two counts.
    int32_t ReadConversionStatus(int32_t& lastConverted, int32_t& stalledPolls);
    bool RebootNeeded() const { return m_rebootNeeded != 0; }

    // Brings the sensor at the address to the firmware of the media under
    // the media root: queries it, checks it is the target's sensor and that
    // the media fits, plans, checks the flash space, loads the update
    // service, updates boot ROM and camera head, erases, converts, uploads
    // and verifies, installs the backup files of a restore (backup folder),
    // then unloads the service or reboots and waits. 1 done, 3 failed (the
    // error code tells why); a restore (standalone false) fails also when a
    // backup file did not go up.
    int UpdateFirmware(const std::string& workFolder, const std::string& mediaRoot, const std::string& address,
                       bool resetFactoryDefaults, bool forceFullUpdate, bool standaloneUpdate,
                       SensorIdentity& target, FileEntryList backupFiles, std::string backupFolder);

    // Uploads the update service module from the media root to the RAM disk
    // and loads it (operation 10); version is the service's interface version.
    bool LoadUpdateService(bool r7, int32_t& version);
    // Unloads the update service module and removes it from the RAM disk.
    void UnloadUpdateService(bool r7);
    // Brings the boot ROM to the target version text with the media folder's
    // BOOTROM.BIN (operation 11): installed when the versions differ, the
    // contents differ or installing is forced.
    bool ProcessBootRom(const std::string& mediaFolder, const std::string& target, bool& installed);
    // Reprograms a Kestrel sensor's camera head when its hardware version is
    // not the target's (operations 34 and 35); other products need nothing.
    bool UpdateCameraHead(const std::string& mediaFolder, const SensorIdentity& sensor,
                          const SensorIdentity& target, bool& updated);

    // Reboots the sensor, counts its restart time down (operation 22: 30 s
    // for "R8Platform", 60 s for any other platform path), logs in again
    // and checks its known tasks. A sensor slower than the countdown gets as
    // long again, a second at a time, to offer its login. Always leaves the
    // engine disconnected.
    bool RebootAndWait(const std::string& address, SensorIdentity identity);
    static int RebootWaitSeconds(const std::string& platformPath);

    // Stops the sensor's running inspection (operation 3); true when the
    // sensor confirmed the stop within 60 s.
    bool StopInspection();
    // Uploads each file of the install list from the local folder into its
    // entry's sensor folder (operation 30), on past a failed one. configOk
    // tells whether "lmsx.cam" went up, failed counts the other files that
    // did not. False when the connection is gone or an upload failed.
    bool UploadInstallFiles(FileEntryList list, std::string folder, bool& configOk, int32_t& failed);
    // Brings the sensor's folders to the other inspection store class
    // (operation 30): with grow the twelve location folders go, without it
    // they are made; the configuration folder follows the backup. A folder
    // already as wanted needs no command.
    bool ConvertDirectoryStructure(bool grow, bool backupHasConfig);

    // Install planning of a restore (operation 30). The backup files are an
    // install list (sensor folder and name of each, keyed digests); the
    // sensor's inspection files are as ListInspectionFiles gave them. The
    // sensor's configuration files ("lmsx.cam", "Config.ini",
    // "ToolsConfig.ini") are never erased.
    // Optimized: out gets the backup files the sensor does not hold with the
    // same digest; the sensor's files without such a twin in the backup are
    // erased. Without the sensor's digests (no update service) every backup
    // file goes and every inspection file is erased. With loadService the
    // update service is loaded first. False, nothing erased, when the
    // connection is gone or the flash would keep less than the reserve
    // (error 103); false too when the sensor stops answering amid the erase
    // (error 204).
    bool PrepareInspectionRestore(FileEntryList& out, const FileEntryList& backup, FileEntryList sensorFiles,
                                  SensorIdentity identity, bool loadService);
    // Full: out gets every backup file and the sensor's inspection files are
    // erased. On too little flash nothing is erased, error 103 is set and out
    // holds only the backup's configuration files, bound for the folders the
    // sensor keeps them in; still true. False only when the connection is
    // gone, or is lost amid the erase (error 204).
    bool PrepareFullInspectionRestore(FileEntryList& out, const FileEntryList& backup, FileEntryList sensorFiles,
                                      SensorIdentity identity);
    // Turns the older-format inspections of the unpacked backup in the PC
    // folder (scripts INSPECT.nnn, images REFIMAGE.nnn) into containers named
    // from the backup's camera file (operation 24), saves the camera file
    // without its inspection names and installs both (operation 30). False
    // when the camera file is missing or cannot be written, and when not
    // every inspection could be converted and installed.
    bool ConvertBackupInspections(std::string folder);
    // Writes the container of inspection number beside the script (PC file of
    // the entry), holding the script, the reference image (an image entry
    // with an empty name: the marker that the image is kept elsewhere) and
    // the inspection name; then the entry describes the container
    // ("/Tffs0/InspRoot/", "Insp0nnn.ins"). An empty script gives no
    // container. deleteSources removes the sources once the container is
    // written. False when a source could not be read whole or the container
    // not written; the sources are then kept.
    bool BuildInspectionContainer(FileEntry& script, FileEntry image, const std::string& name, int32_t number,
                                  bool deleteSources);
    // Copies the sensor's boot ROM into the local folder as BOOTROM.BIN and
    // records its version in the identity (operation 11).
    bool ExtractBootRom(std::string folder, SensorIdentity& identity);
    // "/Tffs0/InspRoot/Insp0nnn.ins" for inspection n, "/RamDisk0/Inspect.tcl" for 0.
    static std::string ContainerPath(int32_t number);
    // A PC path up to and including its last "\" or "/" (empty without one):
    // the program's own dialogs give paths of this machine.
    static std::string FolderOf(const std::string& path);
    // A PC path from its last "\" on (the whole path without one).
    static std::string FileNameOf(const std::string& path);

protected:
    // The backup files of a restore, installed after its firmware (the
    // update service loaded): planned over the sensor's inspection files,
    // listed again when asked (optimized, or in full with fullPlan), or all of
    // them after a change of the storage layout; uploaded from the backup
    // folder. installed tells whether any file was sent. False when not every
    // file could be installed.
    bool InstallRestoreFiles(const FileEntryList& backupFiles, const std::string& backupFolder,
                             FileEntryList inspections, const SensorIdentity& sensor, bool fullPlan,
                             bool layoutConverted, bool listAgain, bool& installed);
    // Waits the milliseconds; the engine's own pauses all pass here.
    virtual void Pause(int milliseconds);
    // One probe of the restart check: whether the sensor offers its login
    // within a second; every probe passes here.
    virtual bool OffersLogin(const std::string& address) const;
    // The shell rhythm: empty the buffer, send the line, wait up to the time
    // for the text; the reply (at most 4999 bytes) is read out in any case.
    bool ShellExchange(const std::string& line, const std::string& awaited, int timeoutMs, std::string& reply);
    // The text between the reply's first line feed and the next carriage
    // return (the value a shell function printed); empty when there is none.
    static std::string ValueLine(const std::string& reply);
    // The text between the first opening character and the next closing one
    // (at most 4999 characters); empty when there is none.
    static std::string TextBetween(const std::string& reply, char opening, char closing);
    // The text's leading decimal integer, 0 without one, kept within 32 bits.
    static int32_t LeadingInteger(const std::string& text);
    // The three numbers of a conversion status reply "{status-done-total}"
    // (from its first "{"); false when the reply holds no such numbers.
    static bool ConversionCounts(const std::string& reply, int& status, int& done, int& total);
    // How far an ifShow reply holds a MAC address: the steps are checked
    // in this order, and mac is set (upper case) only for kMacValid.
    enum class MacReply { kLabelMissing, kTooShort, kFormatInvalid, kMacValid };
    static MacReply MacOfIfShow(const std::string& reply, std::string& mac);
    // The values of the boot information file that identify a sensor;
    // nothing for a value the file does not hold.
    struct BootupValues {
        std::optional<std::string> product;
        std::optional<std::string> firmware;
        std::optional<std::string> mac;
    };
    static BootupValues ReadBootupValues(FILE* stream);

    // Set by operations that end the session themselves (reboot): no logout.
    void MarkLoginIncomplete() { m_loginIncomplete = 1; }
    bool Fail(int32_t error, const std::string& text);
    void CloseFtp();

    std::unique_ptr<FtpConnection> m_ftp;
    bool m_internetSession = false;
    std::unique_ptr<CSockClient> m_shell;
    ProductCatalogue m_catalogue;
    FixedFileLists m_fixed;
    FileEntryList m_sensorFiles;    // "/Tffs0/" as last listed
    FileEntryList m_sensorFolders;  // and its folders
    struct FolderListing {
        FileEntryList files, folders;
        bool listed = false;
    };
    FolderListing m_inspRootListing;  // "/Tffs0/InspRoot/"
    FolderListing m_configListing;    // "/Tffs0/Config/"
    int m_commandPortSocket = -1;
    int m_commandPort = 24000;
    uint8_t m_loginIncomplete = 0;
    uint8_t m_forceBootRom = 0;
    uint8_t m_platformFolders = 1;
    uint8_t m_rebootNeeded = 0;
    // The serial console was entered and not yet left: shell lines reach it.
    uint8_t m_serialConsoleOpen = 0;
    int32_t m_freedBytes = 0;
    int32_t m_neededBytes = 0;  // also the total an upload reports against
    int32_t m_errorCode = 0;
    std::string m_errorDetail;
    // The file a failed local write is reported under while an operation
    // writes the user's file through work files of its own, which are gone
    // by the time the user reads of it (a backup: the archive chosen);
    // empty: the work file itself.
    std::string m_localWriteShownAs;
    FileEntryList m_missingFirmware;
    std::string m_serviceFolder;
    std::string m_mediaRoot;
    std::string m_localWorkFolder;
    std::string m_restoreTemporaryFolder;
    // The sensor files whose delete the sensor refused in the running
    // restore's erase.
    FileEntryList m_restoreUnerased;
    // The sensor files the running restore's erase did not reach because the
    // sensor stopped answering: the one whose delete got no answer and those
    // after it. Not empty: the restore ends at once.
    FileEntryList m_restoreUnreached;

private:
    struct UpdateRun;
    // The sentence of a failed local write of the file at path (errno error),
    // under the name the user knows it by.
    std::string LocalWriteFailureOf(const std::string& path, int error) const;
    bool FailMediaCheck(int32_t error, const std::string& detail);
    // The service folder as set, else the program's own folder.
    std::string ServiceFolder() const;
    // Sets 812 with the detail naming the module and both folders; false.
    bool MissingUpdateService(bool r7);
    // The sensor's flash files that the media of its product and release
    // install and it lacks (Version.txt aside), into the missing list.
    void FindMissingFirmwareFiles(const std::string& mediaRoot, const SensorIdentity& identity,
                                  const std::vector<MediaEntry>& media);
    bool ConfirmRestart(const std::string& address, int attempts);
    // The hardware id from the sensor's "/Tffs0/HWCONFIG.KEY" (fetched
    // through the local folder): the media control files allow by it.
    bool ReadHardwareId(const std::string& folder, SensorIdentity& identity);
    bool UploadToRamDisk(const std::string& folder, const std::string& name);
    bool RemoveFromRamDisk(const std::string& name, const std::string& failure);
    bool LookupRov(int total);
    bool ReadRovValue(const RovQuery& query, int total, std::string& value);
    bool LeaveSerialControl(int total);
    bool StartConversion(const std::string& command);
    bool ConnectFtp(const std::string& address);
    bool ListOnce(const std::string& folder, FolderListing& listing);
    bool EnsureSensorFolder(const std::string& name);
    bool PutWithRetry(const std::string& localPath, const std::string& remotePath);
    // Deletes one sensor file of a list of count: reports under the operation,
    // and a failure sets error 204 and makes the phase-4 report. Failed
    // without a connection. A refused delete of a file its folder no longer
    // lists is a file erased.
    FtpOutcome DeleteSensorFile(int operation, const FileEntry& entry, int count);
    // Whether the sensor's listing of the file's folder lacks it; false when
    // the folder cannot be listed.
    bool GoneFromSensor(const FileEntry& entry);
    // Downloads one sensor file of a list of count into the PC folder
    // (operation 19), as DownloadFiles does each: Refused for a file the
    // server refused or whose name would leave the folder (error 205),
    // Failed without an answer or a connection (error 205, the cause in the
    // detail), LocalWriteFailed when the PC could not store it (error 402).
    FtpOutcome DownloadFile(const FileEntry& entry, const std::string& localFolder, int count);
    // One download of a backup. A sensor that gives no answer would make
    // every further download wait out its own time-outs: Failed says the
    // backup ends there, with a detail that names the file and the cause.
    // A refusal's detail names the file and the server's answer.
    FtpOutcome FetchForBackup(const FileEntry& file, const std::string& localFolder);
    // What follows a file of a backup, whether it came or not: 0 when the
    // user asked to cancel, -1 when the file ended the backup (goOn false),
    // 1 for the next file.
    int AfterBackupFile(bool goOn);
    // The erase of a restore (operation 17): every file is tried, and those
    // the sensor refuses to delete are kept for EndRestore. A delete without
    // answer ends it: false, error 204 with the cause in the detail, and the
    // files not erased kept for EndRestore.
    bool EraseForRestore(const FileEntryList& files);
    // The result of a restore whose steps gave restored: files its erases
    // left or may have left on the sensor make it a failure whose detail
    // names them (error 204 when nothing else failed). Forgets the files.
    bool EndRestore(bool restored);
    // Runs an FTP exchange, and once more after the upload's pause when it was
    // lost in transit (a refusal is the server's answer and is not repeated).
    FtpOutcome OnceMoreIfLost(const std::function<FtpOutcome()>& exchange);
    bool ConnectShell(const std::string& address, int total);

    // The install planning of a restore, optimized or full: kLeftOut when the
    // flash holds only the configuration (error 103), kFailed when nothing
    // may be installed.
    enum class InstallPlan { kPlanned, kLeftOut, kFailed };
    InstallPlan PlanInspectionInstall(bool optimized, bool loadService, FileEntryList& out,
                                      const FileEntryList& backup, const FileEntryList& sensorFiles,
                                      const SensorIdentity& identity);
    // The restores of a connected sensor whose inspection was stopped: the
    // backup's inspections of the same store class, or of the older one
    // onto a sensor of the newer. Both end disconnected.
    bool RestoreInspections(const std::string& address, const FileEntryList& manifest,
                            const std::string& temporaryFolder, const SensorIdentity& sensor,
                            const SensorIdentity& backup, int optimized, int steps);
    bool RestoreOlderInspections(const std::string& address, const std::string& temporaryFolder,
                                 const SensorIdentity& sensor, const SensorIdentity& backup, int steps);
    // Has the page show the backup as damaged: each refused member joins the
    // manifest as a record that nothing unpacked matches.
    void ShowCorrupt(const FileEntryList& manifest, const FileEntryList& refused, const FileEntryList& unpacked);
    // Whether the sensor reached is the one fixed at Connect: its Ethernet
    // address is asked. Disconnects otherwise, with the other-sensor code
    // when it answered with another address.
    bool ReachedConnectedSensor(const SensorIdentity& sensor);
    // Whether the Ethernet address a sensor gave is the expected one;
    // otherwise the other-sensor code, with no detail.
    bool IsExpectedSensor(const std::string& mac, const std::string& expected);
    void Progress(const std::string& text, int position, int total);

    LoginTexts m_login;
    FtpConnector m_ftpConnector;
    int m_shellPort = kShellPort;
    EngineWaits m_waits;

    // The restore of a backup's firmware on the connected sensor: the
    // firmware update over the media tree unpacked in the temporary folder,
    // which installs the backup's files after the firmware. Disconnects;
    // true only when the update completed.
    bool RestoreWithFirmware(const std::string& address, const FileEntryList& manifest,
                             const std::string& temporaryFolder, const SensorIdentity& sensor, SensorIdentity backup,
                             int optimized);
    // During a backup with the firmware (the update service is loaded): false
    // when the sensor file is one of m_backupKeyChecks and the sensor's own
    // digest of it cannot be had or differs from that of the fetched copy
    // (copyKey, empty when the copy was not archived).
    bool FetchedCopyAgrees(const FileEntry& sensorFile, const std::string& copyKey);
    FileEntryList m_backupKeyChecks;
    // The Ethernet address the next QuerySensor requires of the sensor it
    // reaches, before it sends anything that changes the sensor (an update or
    // a backup knows the page's sensor); empty: any sensor.
    std::string m_expectedMac;
};

}  // namespace flashlane
