#pragma once
// The restore page. Its operation comes with the update engine; for now it shows the
// common controls and takes part in the sheet's links.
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
