#pragma once
// The program's start-up: decides between updater mode (update, backup and
// restore pages) and manager mode (backup and restore only), finds the
// update-media root, builds and links the pages and shows the sheet.
#include <memory>
#include <optional>
#include <string>

#include "boot/product/LMSXVersionObject.h"
#include "engine/PrivateWorkDrive.h"

namespace flashlane {

class CBackupPg;
class CFlashdeskPropertySheet;
class CRestorePg;
class CUpdatePg;
class DiscoverClientThreaded;
class FlashlaneSettings;
class UiServices;

class CFlashlaneApp {
public:
    // The program's dialog colours: black with a warm yellow text. Disabled
    // controls turn grey; check boxes keep the style's own box, which the
    // black background would otherwise swallow.
    static constexpr const char* kProgramColours =
        "QDialog, QWidget { background: black; color: rgb(237, 208, 107); }"
        "QLineEdit, QTreeView, QProgressBar { background: white; color: black; }"
        "QCheckBox { background: none; }"
        "QWidget:disabled { color: rgb(128, 128, 128); }";
    static constexpr const char* kRootSwitch = "/ROOT=";
    static constexpr const char* kFlashRunSwitch = "/FLASHRUN";
    static constexpr const char* kFolderUnreadable =
        "The firmware update directory structure could not be accessed.\nContact a Mervane Customer Support "
        "Representative if the problem can not be resolved.";

    // The program's version, 2.7.1.
    static lmsx::LMSXVersionObject ProgramVersion();

    CFlashlaneApp(UiServices& services, DiscoverClientThreaded& discovery, const FlashlaneSettings& settings);
    ~CFlashlaneApp();
    CFlashlaneApp(const CFlashlaneApp&) = delete;
    CFlashlaneApp& operator=(const CFlashlaneApp&) = delete;

    // Builds the pages and the sheet for the command line (the arguments
    // after the program's name, joined by blanks) started in workingFolder
    // (none when it cannot be read). Removes what killed operations of ours
    // left (engine/TemporaryRecord.h) and points the work drive "C:" at a
    // private folder of this run, which goes with the application object.
    void Build(const std::string& commandLine, const std::optional<std::string>& workingFolder);
    // Shows the sheet modally; when it closes, stops the discovery thread.
    void Run();

    bool IsUpdaterMode() const { return m_mode != 0; }
    const std::string& MediaRoot() const { return m_root; }
    CFlashdeskPropertySheet* Sheet() const { return m_sheet.get(); }
    CUpdatePg* UpdatePage() const { return m_update.get(); }
    CBackupPg* BackupPage() const { return m_backup.get(); }
    CRestorePg* RestorePage() const { return m_restore.get(); }

    // True when folder holds an entry named R7Platform or R8Platform.
    static bool HasPlatformFolders(const std::string& folder);
    // Either switch in the command line, in any letter case.
    static bool RequestsUpdaterMode(const std::string& commandLine);
    // The text after the first "/ROOT=", cleaned by ParseRootSwitchValue; empty without one.
    static std::string RootFromCommandLine(const std::string& commandLine);
    // Cleans the text after "/ROOT=": a quoted value is what the quotes hold;
    // otherwise the value ends before a blank followed by "/" (the next
    // switch). Trailing blanks go. Letter case is kept: Linux paths need it.
    static std::string ParseRootSwitchValue(const std::string& value);
    static std::string Title(bool updaterMode);

private:
    // First: the drive stays until the pages that use it are gone.
    PrivateWorkDrive m_workDrive;
    UiServices& m_services;
    DiscoverClientThreaded& m_discovery;
    const FlashlaneSettings& m_settings;
    uint8_t m_mode = 0;
    std::string m_root;
    std::unique_ptr<CUpdatePg> m_update;
    std::unique_ptr<CBackupPg> m_backup;
    std::unique_ptr<CRestorePg> m_restore;
    std::unique_ptr<CFlashdeskPropertySheet> m_sheet;
};

}  // namespace flashlane
