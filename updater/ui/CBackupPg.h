#pragma once
// The backup page. Its own controls come with the engine's operation;
// this class gives the sheet its tab and template, the common controls and
// the links to the other pages.
#include <string>

#include "ui/CBasePg.h"

namespace flashlane {

class CUpdatePg;
class CRestorePg;

class CBackupPg : public CBasePg {
    Q_OBJECT
public:
    static constexpr int kTemplate = 153;
    static constexpr const char* kTitle = " Sensor Backup ";

    explicit CBackupPg(const PageContext& context, QWidget* parent = nullptr) : CBasePg(kTemplate, context, parent) {}

    void ResetPage(bool rescan) override;

    void SetUpdatePage(CUpdatePg* page) { m_updatePage = page; }
    CUpdatePg* UpdatePage() const { return m_updatePage; }
    void SetRestorePage(CRestorePg* page) { m_restorePage = page; }
    CRestorePg* RestorePage() const { return m_restorePage; }
    // The backup file proposed after the update page connected (may be empty).
    void SetProposedFile(const std::string& path) { m_BackupFile = path; }
    const std::string& ProposedFile() const { return m_BackupFile; }

private:
    std::string m_BackupFile;
    CUpdatePg* m_updatePage = nullptr;
    CRestorePg* m_restorePage = nullptr;
};

}  // namespace flashlane
