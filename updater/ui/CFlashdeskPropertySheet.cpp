/*
 * Builds a dialog around a tab widget whose row is a CHotTabCtrl, and guards its closing while
 * work is running. The row goes in before AddPage adds tabs, and SetTabTips follows once the pages
 * are in, since it covers just the tabs present.
 */
#include "ui/CFlashdeskPropertySheet.h"

#include <QCloseEvent>
#include <QVBoxLayout>

#include "ui/CHotTabCtrl.h"

namespace flashlane {
namespace {

// QTabWidget takes its tab row only from a subclass.
class SheetTabs : public QTabWidget {
public:
    explicit SheetTabs(QWidget* parent, CHotTabCtrl* row) : QTabWidget(parent) { setTabBar(row); }
};

}  // namespace

CFlashdeskPropertySheet::CFlashdeskPropertySheet(const QString& caption, QWidget* parent)
    : QDialog(parent), m_tabCtrl(new CHotTabCtrl)
{
    setWindowTitle(caption);
    setWindowFlags(windowFlags() | Qt::WindowMinimizeButtonHint);
    m_tabs = new SheetTabs(this, m_tabCtrl);
    m_tabs->setObjectName("tabs");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_tabs);
}

void CFlashdeskPropertySheet::AddPage(QWidget* page, const QString& title)
{
    m_tabs->addTab(page, title);
}

void CFlashdeskPropertySheet::SetTabTips(bool hasUpdatePage)
{
    const QStringList tips{kUpdateTip, kBackupTip, kRestoreTip};
    // Without the update page, tab 0 is the backup page and takes tips[1].
    const int first = hasUpdatePage ? 0 : 1;
    for (int i = 0; i < m_tabs->count() && first + i < tips.size(); ++i) {
        m_tabs->setTabToolTip(i, tips[first + i]);
    }
}

void CFlashdeskPropertySheet::EnableTabs(bool enable)
{
    m_tabCtrl->setEnabled(enable);
}

// Esc comes here without a close event, so the flag is tested both here and in closeEvent.
void CFlashdeskPropertySheet::reject()
{
    if (m_closeEnabled) {
        QDialog::reject();
    }
}

void CFlashdeskPropertySheet::closeEvent(QCloseEvent* event)
{
    if (!m_closeEnabled) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

}  // namespace flashlane
