// The page's controls and their layout, its first showing, the sheet's
// buttons, the wait cursor and the backup file name.
#include "ui/CBasePg.h"

#include <QApplication>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <filesystem>
#include <utility>

#include "ui/CBasePgTexts.h"
#include "ui/CFlashdeskPropertySheet.h"
#include "ui/CIPAddrCtl.h"
#include "ui/CSortListCtrl.h"
#include "ui/EnginePageOperations.h"
#include "ui/FlashlaneSettings.h"
#include "ui/IPAddressValue.h"
#include "ui/MessageDialogs.h"
#include "ui/StatusTextLabel.h"
#include "ui/UiServices.h"

namespace flashlane {
namespace {

const char* const kButtonStyle = "QPushButton { color: rgb(255, 255, 0); background: rgb(0, 0, 160); }"
                                 "QPushButton:disabled { color: rgb(128, 128, 128); }";

QPushButton* MakeButton(const char* id, const char* caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(id);
    button->setStyleSheet(kButtonStyle);
    return button;
}

QLabel* MakeLabel(const char* id, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(id);
    return label;
}

}  // namespace

CBasePg::CBasePg(int templateId, const PageContext& context, QWidget* parent)
    : QWidget(parent), m_templateId(templateId), m_context(context), m_engine(*this),
      m_operations(std::make_unique<EnginePageOperations>())
{
    setObjectName(QString::number(templateId));
    setFont(DialogFont());
    BuildControls();
    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setInterval(kRefreshTimerMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &CBasePg::OnRefreshTimer);
    m_scanTimer = new QTimer(this);
    m_scanTimer->setSingleShot(true);
    connect(m_scanTimer, &QTimer::timeout, this, &CBasePg::OnScanTimer);
    // Ctrl+F1 and Shift+F1 switch this page's detail texts.
    auto* detailOn = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F1), this);
    detailOn->setContext(Qt::WidgetWithChildrenShortcut);
    connect(detailOn, &QShortcut::activated, this, [this] { SetDetailText(true); });
    auto* detailOff = new QShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F1), this);
    detailOff->setContext(Qt::WidgetWithChildrenShortcut);
    connect(detailOff, &QShortcut::activated, this, [this] { SetDetailText(false); });
    // Pages stay registered for their whole life; the application stops the
    // discovery thread before any page goes.
    m_context.discovery.AddUser(&m_discoveryListener);
}

CBasePg::~CBasePg() = default;

void CBasePg::BuildControls()
{
    auto* layout = new QVBoxLayout(this);
    auto* selectGroup = new QGroupBox("Step 1: Select Sensor", this);
    auto* selectLayout = new QVBoxLayout(selectGroup);
    m_SensorList = new CSortListCtrl(selectGroup);
    m_SensorList->setObjectName("1100");
    m_notFound = MakeLabel("1126", selectGroup);
    m_notFound->setText(kNotFoundText);
    m_notFound->setAlignment(Qt::AlignCenter);
    m_notFound->hide();
    selectLayout->addWidget(m_SensorList);
    selectLayout->addWidget(m_notFound);
    auto* addressRow = new QHBoxLayout;
    m_refreshButton = MakeButton("1092", "&Refresh", selectGroup);
    m_address = new CIPAddrCtl(m_context.services, selectGroup);
    m_address->setObjectName("1002");
    m_ConnectButton = MakeButton("1058", "&Connect", selectGroup);
    addressRow->addWidget(m_refreshButton);
    addressRow->addWidget(new QLabel("IP Address", selectGroup));
    addressRow->addWidget(m_address);
    addressRow->addWidget(m_ConnectButton);
    selectLayout->addLayout(addressRow);
    layout->addWidget(selectGroup);

    m_pageArea = new QVBoxLayout;
    layout->addLayout(m_pageArea);

    auto* statusGroup = new QGroupBox("Operation Status", this);
    auto* statusLayout = new QGridLayout(statusGroup);
    m_operationLabel = MakeLabel("1090", statusGroup);
    m_operationLabel->setText("Operation 1 out of 5");
    m_progressCaption = MakeLabel("1011", statusGroup);
    m_progressCaption->hide();
    m_Progress = new QProgressBar(statusGroup);
    m_Progress->setObjectName("1007");
    m_Progress->setTextVisible(false);
    // Room for the usual outcome (four blank lines, the address and up to
    // four lines of result) whatever the text, so that the sensor list does
    // not move after every operation; a longer outcome (one that names
    // files) takes the room it needs, so that none of it is cut off.
    m_messageLabel = new StatusTextLabel(kMessageLines, statusGroup);
    m_messageLabel->setObjectName("1023");
    m_messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_picture = MakeLabel("1079", statusGroup);
    m_picture->setFixedSize(48, 48);
    m_CancelButton = MakeButton("1089", "&Cancel Operation", statusGroup);
    m_ExitButton = MakeButton("1056", "E&xit", statusGroup);
    statusLayout->addWidget(m_operationLabel, 0, 0, 1, 2);
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(m_progressCaption);
    progressRow->addWidget(m_Progress, 1);
    statusLayout->addLayout(progressRow, 1, 0, 1, 2);
    statusLayout->addWidget(m_messageLabel, 2, 0);
    statusLayout->addWidget(m_picture, 2, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_CancelButton);
    buttons->addWidget(m_ExitButton);
    statusLayout->addLayout(buttons, 3, 0, 1, 2);
    layout->addWidget(statusGroup);

    m_SensorList->setColumnCount(6);
    m_SensorList->setHeaderLabels({"Available", "Name", "IP Address", "ProductID", "Firmware", "MAC Address"});
    connect(m_refreshButton, &QPushButton::clicked, this, &CBasePg::StartScan);
    connect(m_ConnectButton, &QPushButton::clicked, this, [this] { OnConnect(); });
    connect(m_CancelButton, &QPushButton::clicked, this, [this] { OnCancelOperation(); });
    connect(m_ExitButton, &QPushButton::clicked, this, &CBasePg::OnExit);
    connect(m_SensorList, &QTreeWidget::itemClicked, this,
            [this](QTreeWidgetItem* item) { OnSensorListClick(m_SensorList->indexOfTopLevelItem(item)); });
    setMinimumSize(kTemplateWidth, kTemplateHeight);
}

void CBasePg::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (!m_initialised) {
        m_initialised = true;
        OnInitDialog();
    }
    // A window shown again by the window system (after minimising) is no page change.
    if (!event->spontaneous()) {
        OnSetActive();
    }
}

void CBasePg::OnInitDialog()
{
    SetIPAddressText("");
    m_ExitButton->show();
    m_CancelButton->hide();
    m_picture->hide();
    m_operationLabel->clear();
    m_messageLabel->clear();

    const int unit = m_SensorList->viewport()->width() / 30;
    const std::array<double, 6> widths{3, 3.2, 5.45, 5.6, 5.6, 8};
    for (int column = 0; column < 6; ++column) {
        m_SensorList->setColumnWidth(column, static_cast<int>(widths[static_cast<size_t>(column)] * unit));
    }
    // The address columns hold the widest addresses whole, however narrow
    // the list; the name, product and version columns give up, in turn, what
    // the row needs beyond the list's width, so that the Ethernet address at
    // its end is not cut off.
    const QFontMetrics metrics = m_SensorList->fontMetrics();
    const int margin = 2 * metrics.averageCharWidth();
    int digit = 0;
    for (const QChar c : QString("0123456789ABCDEF")) {
        digit = std::max(digit, metrics.horizontalAdvance(c));
    }
    const int dot = metrics.horizontalAdvance('.');
    const int colon = metrics.horizontalAdvance(':');
    const std::array<std::pair<int, int>, 2> widest{
        {{kListColumnAddress, 12 * digit + 3 * dot + margin}, {kListColumnEthernet, 12 * digit + 5 * colon + margin}}};
    for (const auto& [column, needed] : widest) {
        m_SensorList->setColumnWidth(column, std::max(m_SensorList->columnWidth(column), needed));
    }
    int row = 0;
    for (int column = 0; column < 6; ++column) {
        row += m_SensorList->columnWidth(column);
    }
    // Room is kept for the vertical scroll bar that a longer list shows.
    const int scrollBar = m_SensorList->verticalScrollBar()->isVisible()
                              ? 0
                              : m_SensorList->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, m_SensorList);
    int over = row - (m_SensorList->viewport()->width() - scrollBar);
    for (const int column : {kListColumnName, kListColumnProduct, kListColumnVersion}) {
        const int given = std::clamp(over, 0, std::max(0, m_SensorList->columnWidth(column) - margin));
        m_SensorList->setColumnWidth(column, m_SensorList->columnWidth(column) - given);
        over -= given;
    }
    m_bListReady = 1;
    if (m_bRowsPending != 0) {
        RefreshSensorList();
    }
    // The Internet work-offline setting of Windows has no counterpart here.
    m_context.discovery.Start();
    m_refreshTimer->start();
    m_SensorList->SetSortKeys({kListColumnAddress});
    m_SensorList->SetColumnCompare(kListColumnAddress, [](const QString& a, const QString& b) {
        return IPAddressTextLess(a.toStdString(), b.toStdString());
    });
}

CFlashdeskPropertySheet* CBasePg::Sheet() const
{
    return qobject_cast<CFlashdeskPropertySheet*>(window());
}

void CBasePg::EnableSheetClose(bool enable)
{
    if (CFlashdeskPropertySheet* sheet = Sheet()) {
        sheet->EnableClose(enable);
    }
}

void CBasePg::EnableSheetTabs(bool enable)
{
    if (CFlashdeskPropertySheet* sheet = Sheet()) {
        sheet->EnableTabs(enable);
    }
}

void CBasePg::SetWaitCursor(bool on)
{
    if (on && !m_waitCursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_waitCursor = true;
    } else if (!on && m_waitCursor) {
        QApplication::restoreOverrideCursor();
        m_waitCursor = false;
    }
}

void CBasePg::SetMediaRoot(const std::string& root)
{
    m_MediaRoot = root;
    m_engine.SetMediaRoot(root);
}

std::string CBasePg::FolderOf(const std::string& path)
{
    const size_t separator = path.rfind('/');
    return separator == std::string::npos ? "" : path.substr(0, separator + 1);
}

void CBasePg::RemoveTemporaryFile(const std::string& name)
{
    m_TemporaryFiles.Remove(name);
}

void CBasePg::SetDetailText(bool on)
{
    // Keys that arrive while an operation pumps events are not the operator's commands to the page.
    if (!m_pumping) {
        m_bDetailText = on ? 1 : 0;
    }
}

void CBasePg::OnExit()
{
    window()->close();
}

std::string CBasePg::MakeBackupFileName(const std::tm& when)
{
    // The name is for the sensor the page works with; without one, the
    // field's address, read quietly: a page never shown has an empty field,
    // and a proposal is no reason for a box.
    QString address = m_CurrentAddress;
    std::array<uint8_t, 5> record{};
    if (address.isEmpty() && m_address->GetAddress(false, record) != 0) {
        address = DottedAddress(record);
    }
    return flashlane::MakeBackupFileName(when, address.toStdString());
}

std::tm CBasePg::LocalNow()
{
    const std::time_t now = std::time(nullptr);
    std::tm when{};
    localtime_r(&now, &when);
    return when;
}

std::string CBasePg::AskBackupFileName()
{
    QString name = Wide(MakeBackupFileName(LocalNow()));
    QString folder = Wide(m_context.settings.ReadSavePath());
    for (;;) {
        const QString chosen = m_context.services.AskSaveFileName(this, "Backup File SAVE_AS", folder, name,
                                                                  "Sensor Backup file (*.bk)");
        if (chosen.isEmpty()) {
            return "";
        }
        const std::string path = BackupPathFromChoice(chosen.toStdString());
        // The dialog asked about the name chosen, not about the one the
        // ".bk" makes of it: a file there, perhaps another sensor's backup,
        // would be replaced unasked.
        std::error_code unknown;
        if (path == chosen.toStdString() || !std::filesystem::exists(std::filesystem::symlink_status(path, unknown)) ||
            AskQuestion("Confirm Save As", Wide(path) + " already exists.\nDo you want to replace it?") ==
                CConfirmDlg::kYes) {
            return path;
        }
        // As after the dialog's own question: the user chooses again.
        const QFileInfo given(chosen);
        folder = given.path();
        name = given.fileName();
    }
}

}  // namespace flashlane
