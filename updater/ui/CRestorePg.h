#pragma once
// The restore page: connect to a sensor, pick a backup archive, see which
// sensor it was made from and its note, choose whether its firmware comes
// back and whether the restore runs optimized, and restore the sensor once
// the checks between sensor and backup have passed.
#include <QString>

#include <cstdint>
#include <string>

#include "engine/FileEntry.h"
#include "engine/PlatformProduct.h"
#include "ui/CBasePg.h"

class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace flashlane {

class CUpdatePg;
class CBackupPg;

class CRestorePg : public CBasePg {
    Q_OBJECT
public:
    static constexpr int kTemplate = 154;
    static constexpr const char* kTitle = " Sensor Restore ";
    // The newest backup format this program reads.
    static constexpr int kBackupFormat = 1;
    // ReadBackupHeader's results.
    static constexpr int kHeaderRead = 0;
    static constexpr int kHeaderUnreadable = -1;

    explicit CRestorePg(const PageContext& context, QWidget* parent = nullptr);

    void ResetPage(bool rescan) override;

    void SetUpdatePage(CUpdatePg* page) { m_updatePage = page; }
    CUpdatePg* UpdatePage() const { return m_updatePage; }
    void SetBackupPage(CBackupPg* page) { m_backupPage = page; }
    CBackupPg* BackupPage() const { return m_backupPage; }

    // The page becomes the sheet's current one: disconnected it takes the
    // remembered archive again; connected it reads the archive again.
    void OnSetActive() override;
    void OnConnect() override;
    void OnBrowse();
    void OnReadNote();
    void OnRestore();
    void SetConnected(bool connected) override;
    void SetBusy() override;
    void ShowDetectedProduct(bool show);

    // Reads the archive's manifest and note: kHeaderRead, or
    // kHeaderUnreadable when the archive is no backup (no manifest, or a
    // manifest that names no product).
    int ReadBackupHeader(const std::string& path);
    // ReadBackupHeader on the current archive, shown when read; an unreadable
    // one is forgotten (never restored from) and false is returned.
    bool RecheckBackup();
    // 1 when the backup may go onto the sensor, 0 when a check refused it
    // (the operator has been told) or the operator declined.
    int CheckCompatibility(SensorIdentity sensor, SensorIdentity backup);
    // The backup's configuration and inspections suit the sensor's product.
    static bool IsConfigurationCompatible(const SensorIdentity& sensor, const SensorIdentity& backup);
    // The backup's firmware goes onto the sensor: asked for and in the archive.
    bool RestoresFirmware() const { return m_RestoreFirmware != 0 && m_BackupHasFirmware != 0; }

    const std::string& BackupPath() const { return m_BackupPath; }
    void SetBackupPath(const std::string& path);

    int32_t m_RestoreFirmware = 1;
    int32_t m_Optimized = 1;
    int32_t m_BackupHasFirmware = 0;
    int32_t m_BackupHasNote = 0;
    QString m_BackupNote;
    SensorIdentity m_BackupIdentity;
    FileEntryList m_BackupFiles;
    std::string m_BackupFormatVersion;

    QLineEdit* PathField() const { return m_pathField; }
    QPushButton* BrowseButton() const { return m_browseButton; }
    QPushButton* RestoreButton() const { return m_restoreButton; }
    QPushButton* NoteButton() const { return m_noteButton; }
    QCheckBox* FirmwareCheck() const { return m_firmwareCheck; }
    QCheckBox* OptimizedCheck() const { return m_optimizedCheck; }
    QGroupBox* DetectedProductGroup() const { return m_productGroup; }
    QLabel* ProductText() const { return m_productText; }
    QLabel* FirmwareText() const { return m_firmwareText; }

protected:
    void OnInitDialog() override;
    void OnSensorConnected(const QString& address) override;
    void OnSensorListClick(int row) override;

private:
    void BuildPageControls();
    // Check boxes to fields and back.
    void ReadChecks();
    void WriteChecks();
    void ShowBackupHeader();
    // What the last archive's header told, forgotten.
    void ForgetBackupHeader();
    QString ReadNoteFile(const std::string& path) const;
    // The firmware the backup would bring back runs on the sensor's hardware.
    bool IsBackupFirmwareSupported(const SensorIdentity& sensor, const SensorIdentity& backup);
    // A refusal of the checks, shown to the operator; always 0.
    int Refuse(const QString& text);

    CUpdatePg* m_updatePage = nullptr;
    CBackupPg* m_backupPage = nullptr;
    std::string m_BackupPath;

    QLineEdit* m_pathField = nullptr;
    QPushButton* m_browseButton = nullptr;
    QPushButton* m_restoreButton = nullptr;
    QPushButton* m_noteButton = nullptr;
    QCheckBox* m_firmwareCheck = nullptr;
    QCheckBox* m_optimizedCheck = nullptr;
    QGroupBox* m_productGroup = nullptr;
    QLabel* m_productLabel = nullptr;
    QLabel* m_productText = nullptr;
    QLabel* m_firmwareLabel = nullptr;
    QLabel* m_firmwareText = nullptr;
};

}  // namespace flashlane
