#pragma once
// The firmware update page. Its own controls come with the engine's operation;
// this class gives the sheet its tab and template, the common controls and
// the links to the other pages.
#include "ui/CBasePg.h"

namespace flashlane {

class CBackupPg;
class CRestorePg;

class CUpdatePg : public CBasePg {
    Q_OBJECT
public:
    static constexpr int kTemplate = 152;
    static constexpr const char* kTitle = "Flashlane ";

    explicit CUpdatePg(const PageContext& context, QWidget* parent = nullptr) : CBasePg(kTemplate, context, parent) {}

    void ResetPage(bool rescan) override;

    void SetBackupPage(CBackupPg* page) { m_backupPage = page; }
    CBackupPg* BackupPage() const { return m_backupPage; }
    void SetRestorePage(CRestorePg* page) { m_restorePage = page; }
    CRestorePg* RestorePage() const { return m_restorePage; }

private:
    CBackupPg* m_backupPage = nullptr;
    CRestorePg* m_restorePage = nullptr;
};

}  // namespace flashlane
