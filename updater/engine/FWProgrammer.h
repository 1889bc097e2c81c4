#pragma once
// The updater's operation engine: the link to one sensor (shell session and
// FTP connection), the product catalogue, the file lists of the running
// operation, option flags and the last error code. Every operation runs on
// the interface thread and talks to its page only through the virtual
// callbacks below.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "engine/CSockClient.h"
#include "engine/FileEntry.h"
#include "engine/ProductCatalogue.h"

namespace flashlane {

class CTextFile;

// The platform's FTP connection; the file operations are added by the
// transfer code. Close never fails.
class FtpConnection {
public:
    virtual ~FtpConnection() = default;
    virtual void Close() = 0;
};

// Opens an FTP connection (active mode) to the address with the login; null
// with the server's or the transport's message on failure.
using FtpConnector =
    std::function<std::unique_ptr<FtpConnection>(const std::string& address, const LoginTexts& login, std::string& message)>;

enum class Phase : int { Start = 1, Progress = 2, Done = 3, Failure = 4 };

namespace EngineError {
constexpr int32_t kNone = 0;
constexpr int32_t kInternetSession = 200;
constexpr int32_t kFtpConnection = 201;
constexpr int32_t kFtpLoginRefused = 202;
constexpr int32_t kSocketLibrary = 300;
constexpr int32_t kShellClient = 301;
constexpr int32_t kShellSocket = 302;
constexpr int32_t kShellConnect = 303;
constexpr int32_t kShellLogin = 304;
}  // namespace EngineError

constexpr int kOperationConnect = 1;
constexpr int kOperationRestoreInspection = 30;
// The name the page shows for an operation code; empty for a code without one.
std::string OperationName(int operation);

// The names-only file lists the engine knows; an operation sets their folder.
struct FixedFileLists {
    FileEntryList hardwareConfiguration, bootInformation, systemArchive, oldestPlatform, kernel, bootRom, kept,
        installation, excluded;
};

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

    // Settings: the login of shell and FTP (factory defaults), the FTP
    // connector, and the shell port (tests use their own).
    void SetLogin(const LoginTexts& login) { m_login = login; }
    void SetFtpConnector(FtpConnector connector) { m_ftpConnector = std::move(connector); }
    void SetShellPort(int port) { m_shellPort = port; }

    // Opens the FTP connection (when asked) and the shell session and logs
    // in; true when the shell prompt was seen. A failure leaves the engine
    // disconnected with the error code set and one failure report made.
    bool Connect(const std::string& address, bool withFtp);
    // Logs out (unless the login is incomplete: 2 s wait) and closes all.
    void Disconnect();

    bool IsConnected() const { return m_shell != nullptr; }
    const ProductCatalogue& Catalogue() const { return m_catalogue; }
    const FixedFileLists& FixedLists() const { return m_fixed; }
    const std::string& MediaRoot() const { return m_mediaRoot; }
    const std::string& LocalWorkFolder() const { return m_localWorkFolder; }
    bool PlatformFoldersEnabled() const { return m_platformFolders != 0; }
    bool ForceBootromInstall() const { return m_forceBootRom != 0; }
    bool LoginIncomplete() const { return m_loginIncomplete != 0; }

    // Backup archives (.bk). Folders end with a path separator.
    // The manifest up to "[FilePath]" into an open text file; nothing for null.
    static void WriteSensorInfo(CTextFile* file, const SensorIdentity& identity);
    // Extracts the members SensorInfo and BackupNote into the folder and
    // registers them as temporary files; sets hasNote, and hasFirmware for a
    // FirmwareBackup member, to 1 (never to 0). True when SensorInfo was extracted.
    bool ExtractBackupHeader(const std::string& archivePath, const std::string& folder, int& hasFirmware, int& hasNote);
    // Reads an extracted manifest (see ReadManifest); always true.
    static bool ReadBackupInfo(const std::string& path, SensorIdentity& identity, std::string& version,
                               FileEntryList& files);
    // Extracts every member with a plain name into the folder, reporting
    // progress; members that fail are left for the digest check of the restore.
    void UnpackBackup(const std::string& archivePath, const std::string& folder);
    // The media control file at the path exists and describes the sensor.
    static bool IsMediaControlFileOf(const std::string& path, const SensorIdentity& identity);

protected:
    // Set by operations that end the session themselves (reboot): no logout.
    void MarkLoginIncomplete() { m_loginIncomplete = 1; }
    bool Fail(int32_t error, const std::string& text);
    void CloseFtp();

    std::unique_ptr<FtpConnection> m_ftp;
    bool m_internetSession = false;
    std::unique_ptr<CSockClient> m_shell;
    ProductCatalogue m_catalogue;
    FixedFileLists m_fixed;
    FileEntryList m_sensorFiles;  // "/Tffs0/" as last listed
    uint8_t m_loginIncomplete = 0;
    uint8_t m_forceBootRom = 0;
    uint8_t m_platformFolders = 1;
    int32_t m_freedBytes = 0;
    int32_t m_neededBytes = 0;
    int32_t m_errorCode = 0;
    std::string m_mediaRoot;
    std::string m_localWorkFolder;
    std::string m_restoreTemporaryFolder;

private:
    bool ConnectFtp(const std::string& address);
    bool ConnectShell(const std::string& address, int total);
    void Progress(const std::string& text, int position, int total);

    LoginTexts m_login;
    FtpConnector m_ftpConnector;
    int m_shellPort = kShellPort;
};

}  // namespace flashlane
