#pragma once
// The backup page: connect to a sensor, choose the content, the archive's
// path and a note, and write the backup archive.
#include <QString>

#include <memory>
#include <string>

#include "ui/CBasePg.h"
#include "ui/FlashlaneSettings.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace flashlane {

class CUpdatePg;
class CRestorePg;

class CBackupPg : public CBasePg {
    Q_OBJECT
public:
    static constexpr int kTemplate = 153;
    static constexpr const char* kTitle = " Sensor Backup ";

    explicit CBackupPg(const PageContext& context, QWidget* parent = nullptr);

    void ResetPage(bool rescan) override;

    void SetUpdatePage(CUpdatePg* page) { m_updatePage = page; }
    CUpdatePg* UpdatePage() const { return m_updatePage; }
    void SetRestorePage(CRestorePg* page) { m_restorePage = page; }
    CRestorePg* RestorePage() const { return m_restorePage; }
    // The backup file proposed after a page connected (may be empty).
    void SetProposedFile(const std::string& path);
    const std::string& ProposedFile() const { return m_BackupPath; }

    void OnConnect() override;
    void OnContentChange();
    void OnSaveAs();
    void OnEditNote();
    void OnBackup();
    void SetConnected(bool connected) override;
    void SetBusy() override;
    // The backup folder followed by the default name; empty without a folder.
    // The folder is made when missing, unless asked not to.
    std::string DefaultBackupPath(FlashlaneSettings::SaveFolder made = FlashlaneSettings::SaveFolder::kCreated);

    int32_t m_IncludeFirmware = 1;
    QString m_BackupNote;

    QLineEdit* PathField() const { return m_pathField; }
    QComboBox* ContentList() const { return m_contentList; }
    QCheckBox* FirmwareCheck() const { return m_firmwareCheck; }
    QPushButton* SaveAsButton() const { return m_saveAsButton; }
    QPushButton* NoteButton() const { return m_noteButton; }
    QPushButton* BackupButton() const { return m_backupButton; }

protected:
    void OnInitDialog() override;
    void OnSensorConnected(const QString& address) override;

private:
    void BuildPageControls();
    void ShowFields();

    CUpdatePg* m_updatePage = nullptr;
    CRestorePg* m_restorePage = nullptr;
    std::string m_BackupPath;

    QLineEdit* m_pathField = nullptr;
    QComboBox* m_contentList = nullptr;
    QCheckBox* m_firmwareCheck = nullptr;
    QPushButton* m_saveAsButton = nullptr;
    QPushButton* m_noteButton = nullptr;
    QPushButton* m_backupButton = nullptr;
};

}  // namespace flashlane
