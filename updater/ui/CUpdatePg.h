#pragma once
// The firmware update page: connect to a sensor, choose the target firmware
// and the options, and start the update (with a backup first when asked).
#include <QKeySequence>
#include <QString>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/PlatformProduct.h"
#include "ui/CBasePg.h"
#include "ui/RegressionRun.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace flashlane {

class CBackupPg;
struct UpdateQuestion;
class CRestorePg;

class CUpdatePg : public CBasePg {
    Q_OBJECT
public:
    static constexpr int kTemplate = 152;
    static constexpr const char* kTitle = "Flashlane ";
    // The maker's three-octet prefix of valid sensor MAC addresses.
    static constexpr const char* kMakerOui = "02:4C:4D";

    explicit CUpdatePg(const PageContext& context, QWidget* parent = nullptr);

    void ResetPage(bool rescan) override;

    void SetBackupPage(CBackupPg* page) { m_backupPage = page; }
    CBackupPg* BackupPage() const { return m_backupPage; }
    void SetRestorePage(CRestorePg* page) { m_restorePage = page; }
    CRestorePg* RestorePage() const { return m_restorePage; }

    void OnConnect() override;
    void OnUpdate();
    void OnRefresh();
    void OnTargetSelChange();
    void OnFactoryDefaultsClicked();
    void OnBackupSensorClicked();

    void FillTargetList(const SensorIdentity& identity, const std::vector<MediaEntry>& entries);
    void ClearTargetDisplay();
    void ShowTargetChoice(bool list);
    static QString FormatTargetEntry(const MediaEntry& entry);
    // Invalid: all zero, the broadcast-like form, or not of the maker.
    static bool IsPhysicalAddressValid(const std::string& mac);
    // Major, minor and build compared in order; the suffix is ignored.
    static bool IsVersionLower(const lmsx::LMSXVersionObject& a, const lmsx::LMSXVersionObject& b);
    void SetConnected(bool connected) override;
    void SetBusy() override;
    void CopySensorListToSiblings();

    // The maintenance keys' work.
    void SelectRegressionFile();
    void AddRegressionCycle();
    void RemoveRegressionCycle();
    void ReviewAllMessages();
    void ShowCycleDisplay(const char* state);
    void AbortRegression();
    const RegressionRun& Regression() const { return m_regression; }
    // The pause between two regression cycles (tests shorten it).
    void SetCyclePause(int milliseconds) { m_cyclePauseMs = milliseconds; }

    const std::vector<MediaEntry>& MediaEntries() const { return m_MediaEntries; }
    int32_t m_bFactoryDefaults = 0;
    int32_t m_bBackupSensor = 1;

    QPushButton* UpdateButton() const { return m_UpdateButton; }
    QLineEdit* TargetField() const { return m_targetField; }
    QComboBox* TargetList() const { return m_targetList; }
    QCheckBox* BackupCheck() const { return m_backupCheck; }
    QCheckBox* ForceFullCheck() const { return m_forceFullCheck; }
    QCheckBox* FactoryDefaultsCheck() const { return m_factoryCheck; }

protected:
    void OnInitDialog() override;
    void OnSensorListClick(int row) override;

private:
    void BuildPageControls();
    void AddMaintenanceKey(const QKeySequence& keys, const std::function<void()>& action);
    // The work folder and media root of this connect or update; in a
    // regression run the target's address goes into the address field.
    bool ChooseFolders(std::string& local, std::string& root);
    void AbortRegressionIfActive();
    void ContinueRegression();
    void ReadChecks();
    void WriteChecks();
    void HandOverToSiblings(const QString& address);
    SensorIdentity BuildTargetIdentity(const MediaEntry& entry) const;
    const MediaEntry& ChosenEntry() const;
    // The chosen entry is available and compatible: the Update button's state
    // once the operator picks an entry from the list.
    bool ChosenEntryUpdates() const;
    bool Confirm(const UpdateQuestion& question);
    bool ConfirmOperatorChecks(const MediaEntry& entry);
    bool ConfirmConversion(int conversion);
    bool BackUpBeforeUpdate(const QString& address, const SensorIdentity& target, int conversion);
    void ShowOutcome(const QString& address, const char* outcome);
    // The page after an update that failed (or was refused before it began),
    // with the engine's error.
    void ShowUpdateFailed(const QString& address);

    CBackupPg* m_backupPage = nullptr;
    CRestorePg* m_restorePage = nullptr;
    std::vector<MediaEntry> m_MediaEntries;
    RegressionRun m_regression;
    int m_cyclePauseMs = 2000;
    std::string m_localFolder;
    std::string m_mediaFolder;

    QLabel* m_targetLabel = nullptr;
    QLineEdit* m_targetField = nullptr;
    QComboBox* m_targetList = nullptr;
    QCheckBox* m_backupCheck = nullptr;
    QCheckBox* m_forceFullCheck = nullptr;
    QCheckBox* m_factoryCheck = nullptr;
    QPushButton* m_UpdateButton = nullptr;
};

}  // namespace flashlane
