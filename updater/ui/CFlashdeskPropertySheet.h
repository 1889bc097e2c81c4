#pragma once
// The program's only top-level window: a modal sheet of the update (updater
// mode only), backup and restore pages, with the hot-tracking tab row, a
// tooltip per tab and no sheet buttons (each page has its own Exit button).
#include <QDialog>
#include <QString>
#include <QTabWidget>

namespace flashlane {

class CHotTabCtrl;

class CFlashdeskPropertySheet : public QDialog {
    Q_OBJECT
public:
    static constexpr const char* kUpdateTip = "Update the firmware of a Vision Sensor.";
    static constexpr const char* kBackupTip = "Backup current inspection(s), setting and firmware";
    static constexpr const char* kRestoreTip = "Restore sensor from a backup file";

    explicit CFlashdeskPropertySheet(const QString& caption, QWidget* parent = nullptr);

    // The sheet never owns its pages.
    void AddPage(QWidget* page, const QString& title);
    // Gives every tab its tooltip: the update tip first when the update page
    // is present (hasUpdatePage), else from the backup tip.
    void SetTabTips(bool hasUpdatePage);
    // Off while an operation runs, so that the page cannot be left.
    void EnableTabs(bool enable);
    // The window's Close command (and Esc): off while an operation runs.
    void EnableClose(bool enable) { m_closeEnabled = enable; }
    bool IsCloseEnabled() const { return m_closeEnabled; }

    QTabWidget* Tabs() const { return m_tabs; }
    CHotTabCtrl* TabCtrl() const { return m_tabCtrl; }

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QTabWidget* m_tabs;
    CHotTabCtrl* m_tabCtrl;
    bool m_closeEnabled = true;
};

}  // namespace flashlane
