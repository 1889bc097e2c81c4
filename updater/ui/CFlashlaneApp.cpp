#include "ui/CFlashlaneApp.h"

#include <QApplication>

#include <filesystem>

#include "engine/DiscoverClientThreaded.h"
#include "engine/TemporaryRecord.h"
#include "engine/TextCase.h"
#include "ui/CBackupPg.h"
#include "ui/CFlashdeskPropertySheet.h"
#include "ui/CRestorePg.h"
#include "ui/CUpdatePg.h"
#include "ui/FlashlaneSettings.h"
#include "ui/UiServices.h"

namespace flashlane {

lmsx::LMSXVersionObject CFlashlaneApp::ProgramVersion()
{
    return lmsx::LMSXVersionObject(2, 7, 1, "", 0);
}

CFlashlaneApp::CFlashlaneApp(UiServices& services, DiscoverClientThreaded& discovery,
                             const FlashlaneSettings& settings)
    : m_services(services), m_discovery(discovery), m_settings(settings)
{
}

CFlashlaneApp::~CFlashlaneApp()
{
    // The sheet shows the pages but never owns them. Taking a page out of a
    // visible sheet shows the next one, whose first showing starts discovery.
    for (QWidget* page : {static_cast<QWidget*>(m_update.get()), static_cast<QWidget*>(m_backup.get()),
                          static_cast<QWidget*>(m_restore.get())}) {
        if (page != nullptr) {
            page->setParent(nullptr);
        }
    }
    m_sheet.reset();
    // No discovery result may reach a page that is gone.
    m_discovery.Unload();
}

bool CFlashlaneApp::HasPlatformFolders(const std::string& folder)
{
    std::error_code ec;
    return std::filesystem::exists(folder + "/R7Platform", ec) || std::filesystem::exists(folder + "/R8Platform", ec);
}

bool CFlashlaneApp::RequestsUpdaterMode(const std::string& commandLine)
{
    const std::string upper = ToUpper(commandLine);
    return upper.find(kFlashRunSwitch) != std::string::npos || upper.find(kRootSwitch) != std::string::npos;
}

std::string CFlashlaneApp::RootFromCommandLine(const std::string& commandLine)
{
    const size_t at = ToUpper(commandLine).find(kRootSwitch);
    if (at == std::string::npos) {
        return "";
    }
    return ParseRootSwitchValue(commandLine.substr(at + std::char_traits<char>::length(kRootSwitch)));
}

std::string CFlashlaneApp::ParseRootSwitchValue(const std::string& value)
{
    std::string copy = value;
    const size_t firstQuote = copy.find('"');
    if (firstQuote != std::string::npos && copy.find_first_not_of(' ') == firstQuote) {
        copy = copy.substr(firstQuote + 1);
        copy = copy.substr(0, copy.find('"'));
    } else {
        copy = copy.substr(0, copy.find(" /"));
    }
    const size_t last = copy.find_last_not_of(' ');
    return last == std::string::npos ? "" : copy.substr(0, last + 1);
}

std::string CFlashlaneApp::Title(bool updaterMode)
{
    // Appended in steps: GCC 12 warns falsely of the chained operator+ at -O2.
    std::string title = updaterMode ? "Lumisight Flashlane" : "Lumisight Flashward";
    title += " (v";
    title += ProgramVersion().GetVersionText();
    title += ")";
    return title;
}

void CFlashlaneApp::Build(const std::string& commandLine, const std::optional<std::string>& workingFolder)
{
    // Windows sockets, the administrator test and the button control's
    // registration have no counterpart here.
    qApp->setStyleSheet(kProgramColours);
    const PageContext context{m_services, m_discovery, m_settings};
    m_update = std::make_unique<CUpdatePg>(context);
    m_backup = std::make_unique<CBackupPg>(context);
    m_restore = std::make_unique<CRestorePg>(context);

    m_mode = workingFolder && HasPlatformFolders(*workingFolder) ? 1 : 0;
    if (RequestsUpdaterMode(commandLine)) {
        m_mode = 1;
    }
    m_sheet = std::make_unique<CFlashdeskPropertySheet>(QString::fromStdString(Title(IsUpdaterMode())));
    if (IsUpdaterMode()) {
        m_sheet->AddPage(m_update.get(), CUpdatePg::kTitle);
        m_update->SetBackupPage(m_backup.get());
        m_update->SetRestorePage(m_restore.get());
        m_backup->SetUpdatePage(m_update.get());
        m_restore->SetUpdatePage(m_update.get());
    }
    m_sheet->AddPage(m_backup.get(), CBackupPg::kTitle);
    m_sheet->AddPage(m_restore.get(), CRestorePg::kTitle);
    m_backup->SetRestorePage(m_restore.get());
    m_restore->SetBackupPage(m_backup.get());
    m_sheet->SetTabTips(IsUpdaterMode());

    if (!workingFolder) {
        m_services.ShowWarning(nullptr, "Flashlane", kFolderUnreadable);
    }
    m_root = RootFromCommandLine(commandLine);
    if (m_root.empty() && workingFolder) {
        m_root = *workingFolder;
    }
    for (CBasePg* page : {static_cast<CBasePg*>(m_backup.get()), static_cast<CBasePg*>(m_restore.get())}) {
        page->SetMediaRoot(m_root);
    }
    if (IsUpdaterMode()) {
        m_update->SetMediaRoot(m_root);
    }
    // What a killed operation left (a backup's temporary archive and work
    // folder, a killed Flashlane's work folder with a restore's files) goes
    // now, known by the record of what we made; then this run's own folder
    // takes the operations' work files.
    RemoveStaleTemporaries();
    m_workDrive.Create();
}

void CFlashlaneApp::Run()
{
    m_sheet->exec();
    m_discovery.Unload();
}

}  // namespace flashlane
