#pragma once
// The restore page. Its own controls come with the engine's operation;
// this class gives the sheet its tab and template, the common controls and
// the links to the other pages.
#include "ui/CBasePg.h"

namespace flashlane {

class CUpdatePg;
class CBackupPg;

class CRestorePg : public CBasePg {
    Q_OBJECT
public:
    static constexpr int kTemplate = 154;
    static constexpr const char* kTitle = " Sensor Restore ";

    explicit CRestorePg(const PageContext& context, QWidget* parent = nullptr) : CBasePg(kTemplate, context, parent) {}

    void ResetPage(bool rescan) override;

    void SetUpdatePage(CUpdatePg* page) { m_updatePage = page; }
    CUpdatePg* UpdatePage() const { return m_updatePage; }
    void SetBackupPage(CBackupPg* page) { m_backupPage = page; }
    CBackupPg* BackupPage() const { return m_backupPage; }

private:
    CUpdatePg* m_updatePage = nullptr;
    CBackupPg* m_backupPage = nullptr;
};

}  // namespace flashlane
