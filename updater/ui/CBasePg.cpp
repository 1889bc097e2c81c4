#include "ui/CBasePg.h"

#include <QApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

#include "engine/TextCase.h"
#include "ui/CFlashdeskPropertySheet.h"
#include "ui/CIPAddrCtl.h"
#include "ui/CSortListCtrl.h"
#include "ui/EnginePageOperations.h"
#include "ui/FlashlaneSettings.h"
#include "ui/IPAddressValue.h"
#include "ui/MessageDialogs.h"
#include "ui/StatusPictures.h"
#include "ui/UiServices.h"
#include "ui/UpdateQuestions.h"

namespace flashlane {
namespace {

constexpr std::array<uint8_t, 4> kShownWhenUnparsable{192, 168, 0, 1};
constexpr const char* kLocalFolder = "C:";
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

QString DottedAddress(uint32_t ip)
{
    return QString("%1.%2.%3.%4").arg(ip >> 24).arg((ip >> 16) & 0xFF).arg((ip >> 8) & 0xFF).arg(ip & 0xFF);
}

QString MacText(const uint8_t (&mac)[6])
{
    char text[18];
    std::snprintf(text, sizeof text, "%02X:%02X:%02X:%02X:%02X:%02X", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return text;
}

// A field of a received packet: bytes up to its zero, however the sensor filled them.
template <size_t N>
std::string FieldText(const char (&field)[N])
{
    size_t length = 0;
    while (length < N && field[length] != '\0') {
        ++length;
    }
    return std::string(field, length);
}

QString DottedAddress(const std::array<uint8_t, 5>& record)
{
    return QString("%1.%2.%3.%4").arg(record[0]).arg(record[1]).arg(record[2]).arg(record[3]);
}

QString Wide(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

// The low 8 bits of the signed decimal at the start of text (blanks skipped).
uint8_t LowByteOfNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    unsigned value = 0;
    for (; i < text.size() && text[i].isDigit() && text[i].unicode() < 128; ++i) {
        value = (value * 10 + static_cast<unsigned>(text[i].unicode() - '0')) & 0xFF;
    }
    return static_cast<uint8_t>(negative ? (256 - value) & 0xFF : value);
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
    m_context.discovery.AddUser(this);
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
    addressRow->addWidget(new QLabel("IP Address:", selectGroup));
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
    m_Progress = new QProgressBar(statusGroup);
    m_Progress->setObjectName("1007");
    m_Progress->setTextVisible(false);
    m_messageLabel = MakeLabel("1023", statusGroup);
    m_messageLabel->setWordWrap(true);
    // A fixed height for the longest outcome (four blank lines, the address
    // and up to four lines of result): a growing text would push the
    // sensor list up after every operation.
    m_messageLabel->setFixedHeight(kMessageLines * fontMetrics().height());
    m_messageLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_picture = MakeLabel("1079", statusGroup);
    m_picture->setFixedSize(48, 48);
    m_CancelButton = MakeButton("1089", "&Cancel Operation", statusGroup);
    m_ExitButton = MakeButton("1056", "E&xit", statusGroup);
    statusLayout->addWidget(m_operationLabel, 0, 0, 1, 2);
    statusLayout->addWidget(m_Progress, 1, 0, 1, 2);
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
    // The template's size: 350 by 294 dialog units of its 8-point font.
    setMinimumSize(560, 500);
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
    // The address column holds the widest address whole, however narrow the list.
    const QFontMetrics metrics = m_SensorList->fontMetrics();
    const int widestAddress = metrics.horizontalAdvance("255.255.255.255") + 2 * metrics.averageCharWidth();
    m_SensorList->setColumnWidth(kListColumnAddress,
                                 std::max(m_SensorList->columnWidth(kListColumnAddress), widestAddress));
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

void CBasePg::StartScan()
{
    m_SensorList->clear();
    m_SensorList->repaint();
    SetWaitCursor(true);
    m_Discovered.clear();
    m_SensorRows.clear();
    m_context.discovery.RequestScan();
    m_bScanWindow = 1;
    m_scanTimer->start(kScanWindowMs);
    SetWaitCursor(false);
}

void CBasePg::OnDiscover(const std::vector<lmsx::DiscoverPacket>& replies)
{
    if (replies.empty()) {
        return;
    }
    std::lock_guard<std::mutex> lock(m_NewPacketMutex);
    m_NewPackets.insert(m_NewPackets.end(), replies.begin(), replies.end());
}

void CBasePg::OnRefreshTimer()
{
    std::vector<lmsx::DiscoverPacket> arrived;
    {
        std::lock_guard<std::mutex> lock(m_NewPacketMutex);
        arrived.swap(m_NewPackets);
    }
    if (!arrived.empty() || (m_listStale && !IsSensorFixed())) {
        for (const lmsx::DiscoverPacket& packet : arrived) {
            for (auto known = m_Discovered.begin(); known != m_Discovered.end(); ++known) {
                if (known->SharesMac(packet)) {
                    m_Discovered.erase(known);
                    break;
                }
            }
            m_Discovered.push_back(packet);
        }
        // Answers of other sensors (another updater's scan makes them all
        // answer) must not move the field off the sensor being used.
        m_listStale = IsSensorFixed();
        if (!m_listStale) {
            m_SensorList->clear();
            FillSensorList(m_Discovered);
        }
    }
    UpdateListVisibility();
}

void CBasePg::OnScanTimer()
{
    m_scanTimer->stop();
    m_bScanWindow = 0;
}

void CBasePg::UpdateListVisibility()
{
    const bool showList = !m_Discovered.empty() || m_bScanWindow != 0;
    m_SensorList->setVisible(showList);
    m_notFound->setVisible(!showList);
}

void CBasePg::FillSensorList(const std::vector<lmsx::DiscoverPacket>& discovered)
{
    m_SensorRows.clear();
    m_SensorList->clear();
    for (size_t i = 0; i < discovered.size(); ++i) {
        const lmsx::DiscoverPacket& packet = discovered[i];
        SensorRow row;
        row.inUse = packet.inUse != 0 ? 1 : 0;
        row.name = FieldText(packet.name);
        row.productId = FieldText(packet.productId);
        row.firmware = FieldText(packet.version);
        row.ip = DottedAddress(packet.ip).toStdString();
        row.mac = MacText(packet.mac).toStdString();
        AddSensorRow(row.inUse != 0 ? "No" : "Yes", Wide(row.name), Wide(row.ip), Wide(row.productId),
                     Wide(row.firmware), Wide(row.mac), static_cast<int>(i));
        m_SensorRows.push_back(row);
    }
    ChooseSelection();
}

void CBasePg::RefreshSensorList()
{
    m_SensorList->clear();
    if (m_bManualEntry != 0) {
        SetIPAddressText(m_CurrentAddress);
        AddSensorRow("Unknown", "Unknown", m_CurrentAddress, Wide(m_SensorIdentity.productId),
                     Wide(m_SensorIdentity.firmwareVersion.GetVersionText()), Wide(m_SensorIdentity.macAddress), 0);
        SelectSensorRow(0);
        return;
    }
    for (size_t i = 0; i < m_SensorRows.size(); ++i) {
        const SensorRow& row = m_SensorRows[i];
        AddSensorRow(row.inUse != 0 ? "No" : "Yes", Wide(row.name), Wide(row.ip), Wide(row.productId),
                     Wide(row.firmware), Wide(row.mac), static_cast<int>(i));
    }
    ChooseSelection();
}

void CBasePg::ChooseSelection()
{
    if (m_SensorList->RowCount() == 0) {
        SetIPAddressText("");
        m_nSelectedRow = -1;
        return;
    }
    if (IsSensorFixed() && !m_CurrentAddress.isEmpty()) {
        const int row = FindRowByIP(m_CurrentAddress);
        if (row >= 0) {
            SelectSensorRow(row);
        } else {
            SetIPAddressText(m_CurrentAddress);
            m_nSelectedRow = -1;
        }
        return;
    }
    const QString remembered = Wide(m_context.settings.ReadLastIPAddress());
    if (!remembered.isEmpty()) {
        const int row = FindRowByIP(remembered);
        if (row >= 0) {
            SelectSensorRow(row);
        } else {
            SetIPAddressText(remembered);
            m_nSelectedRow = -1;
        }
        return;
    }
    SelectSensorRow(m_nSelectedRow >= 0 ? m_nSelectedRow : 0);
}

void CBasePg::CopySensorRows(const std::vector<SensorRow>& rows)
{
    if (&rows != &m_SensorRows) {
        m_SensorRows = rows;
    }
    RefreshSensorList();
}

void CBasePg::AddSensorRow(const QString& available, const QString& name, const QString& ip,
                           const QString& productId, const QString& firmware, const QString& mac, int index)
{
    m_SensorList->InsertRow(index, {available, name, ip, productId, firmware, mac});
}

void CBasePg::SelectSensorRow(int row)
{
    if (m_bListReady == 0 || row < 0 || row >= m_SensorList->RowCount()) {
        return;
    }
    if (QTreeWidgetItem* previous = m_SensorList->topLevelItem(m_nPreviousRow)) {
        previous->setSelected(false);
    }
    m_nSelectedRow = row;
    m_SensorList->setFocus();
    m_SensorList->setCurrentItem(m_SensorList->topLevelItem(row));
    m_SensorList->topLevelItem(row)->setSelected(true);
    SetIPAddressText(m_SensorList->RowText(row, kListColumnAddress));
}

void CBasePg::OnSensorListClick(int row)
{
    SetSelectedRow(row);
    SelectSensorRow(row);
    if (row >= 0 && row < m_SensorList->RowCount()) {
        m_context.settings.WriteLastIPAddress(m_SensorList->RowText(row, kListColumnAddress).toStdString());
    }
}

void CBasePg::SetSelectedRow(int row)
{
    m_nPreviousRow = m_nSelectedRow;
    m_nSelectedRow = row;
}

int CBasePg::FindRowByIP(const QString& ip) const
{
    for (int row = 0; row < m_SensorList->RowCount(); ++row) {
        if (m_SensorList->RowText(row, kListColumnAddress) == ip) {
            return row;
        }
    }
    return -1;
}

int CBasePg::FindRowOfEnteredIP() const
{
    return FindRowByIP(m_address->Text());
}

bool CBasePg::IsEnteredSensorInUse() const
{
    const int row = FindRowOfEnteredIP();
    return row >= 0 && m_SensorList->RowText(row, 0) == "No";
}

void CBasePg::KeepOnlySensor(const QString& ip)
{
    SensorRow kept;
    for (const SensorRow& row : m_SensorRows) {
        if (EqualNoCase(row.ip, ip.toStdString())) {
            kept = row;
        }
    }
    m_SensorRows.assign(1, kept);
}

void CBasePg::ShowConnectedSensorOnly()
{
    const QString address = m_CurrentAddress.isEmpty() ? m_address->Text() : m_CurrentAddress;
    if (FindRowByIP(address) < 0) {
        m_bManualEntry = 1;
        m_CurrentAddress = address;
        m_SensorList->clear();
        AddSensorRow("Unknown", "Unknown", address, Wide(m_SensorIdentity.productId),
                     Wide(m_SensorIdentity.firmwareVersion.GetVersionText()), Wide(m_SensorIdentity.macAddress), 0);
        return;
    }
    DeleteRowsExcept(address);
    SelectSensorRow(0);
}

void CBasePg::DeleteRowsExcept(const QString& ip)
{
    for (int row = 0; row < m_SensorList->RowCount();) {
        const QString text = m_SensorList->RowText(row, kListColumnAddress);
        if (text.isEmpty()) {
            return;
        }
        if (text != ip) {
            m_SensorList->DeleteRow(row);
            row = 0;
        } else {
            ++row;
        }
    }
}

bool CBasePg::ParseIPAddress(const QString& text, std::array<uint8_t, 4>& bytes)
{
    if (text.isEmpty() || text == "localhost") {
        return false;
    }
    const QStringList parts = text.split('.');
    for (size_t i = 0; i < bytes.size(); ++i) {
        const qsizetype index = static_cast<qsizetype>(i);
        // The fourth part runs to the end of the text, dots and all.
        const QString part = index < 3 ? parts.value(index) : parts.mid(3).join('.');
        bytes[i] = LowByteOfNumber(part);
    }
    return true;
}

void CBasePg::SetIPAddressText(const QString& text)
{
    if (!ParseIPAddress(text, m_IPBytes)) {
        m_IPBytes = kShownWhenUnparsable;
    }
    m_address->SetAddress(m_IPBytes);
}

bool CBasePg::GetIPAddressText(QString& out)
{
    std::array<uint8_t, 5> record{};
    if (m_address->GetAddress(true, record) == 0) {
        return false;
    }
    out = DottedAddress(record);
    return true;
}

void CBasePg::EnableAddressEntry(bool enable)
{
    m_refreshButton->setEnabled(enable);
    m_address->setEnabled(enable);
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

bool CBasePg::BeginConnect()
{
    ClearStatus();
    if (IsEnteredSensorInUse()) {
        ResetPage(false);
        ShowError(kFreeTextNotice, "Sensor Connect Aborted.\n\nSelected Sensor is currently in use with other program.");
        return false;
    }
    // The caption shows Disconnect exactly when the page is connected; an
    // identity handed over by a sibling that has since let go is no connection.
    if (m_bConnected) {
        ResetPage(true);
        return false;
    }
    return true;
}

bool CBasePg::FixConnectAddress(QString& address)
{
    if (!GetIPAddressText(address)) {
        ResetPage(false);
        ShowError(kFreeTextNotice, "Error Getting IP Address From Control");
        return false;
    }
    m_CurrentAddress = address;
    m_connecting = true;
    // An identity left by another sensor must not be taken for this one's.
    m_SensorIdentity.Clear();
    return true;
}

void CBasePg::ConnectSensor(const UpdateQuestion& warning)
{
    QString address;
    if (m_bBusy || !BeginConnect() || !FixConnectAddress(address)) {
        return;
    }
    if (!m_bInspectionWarningShown) {
        m_bInspectionWarningShown = 1;
        if (AskQuestion(warning.heading, warning.text) != CConfirmDlg::kYes) {
            m_bInspectionWarningShown = 0;
            ResetPage(false);
            return;
        }
    }
    SetBusy();
    m_engine.EnablePlatformFolders();
    PumpMessages();
    SetStatusPicture(StatusPicture::kToPc);
    SetWaitCursor(true);
    std::vector<MediaEntry> media;
    // Backup and restore need no update media of the media root (a firmware
    // restore brings its own): without them, as in the manager mode, the
    // query must still connect.
    if (!m_operations->QuerySensor(m_engine, kLocalFolder, m_MediaRoot, address.toStdString(), m_SensorIdentity,
                                   media, false)) {
        FailConnect(m_operations->ErrorCode(m_engine));
        return;
    }
    ShowConnectedSensorOnly();
    KeepOnlySensor(address);
    SetConnected(true);
    SetStatusPicture(StatusPicture::kNeutral);
    OnSensorConnected(address);
    m_bBusy = 0;
    SetIPAddressText(address);
    m_context.settings.WriteLastIPAddress(address.toStdString());
    ClearStatus();
}

void CBasePg::FailConnect(int32_t errorCode)
{
    ResetPage(false);
    SetStatusPicture(143);
    ShowError(errorCode);
}

void CBasePg::DisableForOperation()
{
    EnableAddressEntry(false);
    m_ExitButton->setEnabled(false);
    m_ConnectButton->setEnabled(false);
    EnableSheetClose(false);
    EnableSheetTabs(false);
    m_SensorList->setEnabled(false);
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

void CBasePg::ShowConnectionState(bool connected, std::initializer_list<CBasePg*> siblings)
{
    m_ConnectButton->setEnabled(true);
    m_ExitButton->setEnabled(true);
    SetWaitCursor(false);
    EnableAddressEntry(!connected);
    // A connect in progress is now either connected or busy with its query.
    m_connecting = false;
    m_bConnected = connected ? 1 : 0;
    for (CBasePg* sibling : PresentPages(siblings)) {
        sibling->m_bConnected = m_bConnected;
    }
    m_ConnectButton->setText(connected ? "&Disconnect" : "&Connect");
    m_ConnectButton->setToolTip(connected ? "Disconnect from Sensor" : "Connect to Selected Sensor");
    m_SensorList->setEnabled(!connected);
    EnableSheetClose(true);
    EnableSheetTabs(true);
}

std::vector<CBasePg*> CBasePg::PresentPages(std::initializer_list<CBasePg*> pages)
{
    std::vector<CBasePg*> present;
    for (CBasePg* page : pages) {
        if (page != nullptr) {
            present.push_back(page);
        }
    }
    return present;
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

void CBasePg::ResetToDisconnected(bool rescan)
{
    m_connecting = false;
    m_bConnected = 0;
    m_bBusy = 0;
    m_bCancelRequested = 0;
    m_CancelButton->hide();
    ClearStatus();
    EnableAddressEntry(true);
    EnableSheetClose(true);
    if (rescan) {
        StartScan();
    }
}

void CBasePg::ResetKeepingOutcome(bool rescan)
{
    KeepingOutcome([this, rescan] {
        ResetToDisconnected(rescan);
        SetConnected(false);
    });
}

void CBasePg::KeepingOutcome(const std::function<void()>& reset)
{
    const QString message = m_messageLabel->text();
    const int picture = m_shownPicture;
    reset();
    SetMessageText(message);
    if (picture != 0) {
        SetStatusPicture(picture);
    }
}

void CBasePg::OnSetActive()
{
    if (m_bBusy) {
        return;
    }
    if (m_bConnected) {
        SetConnected(true);
    } else {
        KeepingOutcome([this] { ResetPage(false); });
    }
    RefreshSensorList();
}

void CBasePg::HandOverSensor(const QString& address, std::initializer_list<CBasePg*> siblings)
{
    for (CBasePg* sibling : PresentPages(siblings)) {
        sibling->m_CurrentAddress = address;
        sibling->m_SensorIdentity = m_SensorIdentity;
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
    const std::string name = MakeBackupFileName(LocalNow());
    const std::string folder = m_context.settings.ReadSavePath();
    const QString chosen = m_context.services.AskSaveFileName(this, "Backup File SAVE_AS", Wide(folder),
                                                              Wide(name), "Sensor Backup file (*.bk)");
    if (chosen.isEmpty()) {
        return "";
    }
    return BackupPathFromChoice(chosen.toStdString());
}

}  // namespace flashlane
