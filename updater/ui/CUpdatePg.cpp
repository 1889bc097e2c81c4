/*
 * Drives a firmware update from connecting to a sensor to reporting the outcome. OnConnect queries
 * the sensor, keeps its identity and the media entries, fills the target choice and hands the
 * sensor over to the backup and restore pages; OnUpdate then works from that stored state, asks
 * the operator's questions, takes the optional backup and sends the request to the engine. A
 * connection must therefore come before an update, and the target list must stay in step with the
 * entries. A regression run drives the same two methods by timer, without the questions, until it
 * ends or a step aborts it.
 */
#include "ui/CUpdatePg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QShortcut>
#include <QTimer>
#include <QPushButton>

#include <ctime>
#include <initializer_list>
#include <tuple>

#include "engine/TextCase.h"
#include "ui/CBackupPg.h"
#include "ui/CFlashdeskPropertySheet.h"
#include "ui/CRestorePg.h"
#include "ui/CSortListCtrl.h"
#include "ui/ErrorText.h"
#include "ui/UiServices.h"
#include "ui/FlashlaneSettings.h"
#include "ui/UpdateQuestions.h"
#include "ui/StatusPictures.h"

namespace flashlane {

namespace {

// The answer from AskQuestion that counts as consent; any other result is taken as a refusal.
constexpr int kYes = 1;
constexpr const char* kCUpdatePgLocalFolder = "C:";
constexpr int kLastErrorCode = 1999;
constexpr int kGenericErrorCode = 999999;

// One non-zero number or a suffix is enough, so 0.0.0 with a suffix still counts as set, while
// 0.0.0 without one means the version is unknown.
bool IsVersionSet(const lmsx::LMSXVersionObject& version)
{
    return version.GetMajorVersion() > 0 || version.GetMinorVersion() > 0 || version.GetBuildNumber() > 0 ||
           version.GetSuffix()[0] != '\0';
}

}  // namespace

CUpdatePg::CUpdatePg(const PageContext& context, QWidget* parent)
    : CBasePg(kTemplate, context, parent)
{
    BuildPageControls();
}

void CUpdatePg::BuildPageControls()
{
    ProgressCaption()->setText("Progress:");
    ProgressCaption()->show();
    auto* group = new QGroupBox("Step 2: Update Firmware", this);
    auto* grid = new QGridLayout(group);
    m_targetLabel = new QLabel("Target Firmware:", group);
    m_targetLabel->setObjectName("1072");
    m_targetField = new QLineEdit(group);
    m_targetField->setObjectName("1074");
    m_targetField->setReadOnly(true);
    m_targetField->setToolTip("Showing Available Firmware Upgrade");
    m_targetList = new QComboBox(group);
    m_targetList->setObjectName("1076");
    m_backupCheck = new QCheckBox("Backup Sensor", group);
    m_backupCheck->setObjectName("1087");
    m_backupCheck->setToolTip("Check to Create Sensor Backup Before Firmware Update");
    m_forceFullCheck = new QCheckBox("Force Full Update (Slower)", group);
    m_forceFullCheck->setObjectName("1081");
    m_forceFullCheck->setToolTip("Check to Disable Firmware Update Optimization");
    m_factoryCheck = new QCheckBox("Reset Factory Default", group);
    m_factoryCheck->setObjectName("1086");
    m_factoryCheck->setToolTip("Check to Reset Sensor to Factory Default");
    m_UpdateButton = new QPushButton("&Update", group);
    m_UpdateButton->setObjectName("1059");
    m_UpdateButton->setToolTip("Update Sensor Firmware");

    grid->addWidget(m_targetLabel, 0, 0);
    grid->addWidget(m_targetField, 0, 1);
    // Shares its cell with the read-only field, so only one of the two may be visible;
    // ShowTargetChoice sees to that.
    grid->addWidget(m_targetList, 0, 1);
    grid->addWidget(new QLabel("Update Options:", group), 1, 0);
    grid->addWidget(m_backupCheck, 1, 1);
    grid->addWidget(m_forceFullCheck, 2, 1);
    grid->addWidget(m_factoryCheck, 3, 1);
    grid->addWidget(m_UpdateButton, 0, 2);
    PageArea()->addWidget(group);

    RefreshButton()->setToolTip("Scan for Sensor and Refresh List");
    ConnectButton()->setToolTip("Connect to Selected Sensor");
    connect(m_UpdateButton, &QPushButton::clicked, this, [this] { OnUpdate(); });
    connect(m_targetList, &QComboBox::activated, this, [this] { OnTargetSelChange(); });
    // The clicked signal comes from the user only, not from setChecked, so WriteChecks can put a
    // box back without raising the question again.
    connect(m_factoryCheck, &QCheckBox::clicked, this, [this] { OnFactoryDefaultsClicked(); });
    connect(m_backupCheck, &QCheckBox::clicked, this, [this] { OnBackupSensorClicked(); });
    // These calls touch the controls created above, so they cannot come earlier.
    ShowTargetChoice(false);
    SetConnected(false);
    const auto both = Qt::CTRL | Qt::SHIFT;
    AddMaintenanceKey(QKeySequence(both | Qt::Key_F2), [this] { SelectRegressionFile(); });
    AddMaintenanceKey(QKeySequence(both | Qt::Key_F3), [this] { AddRegressionCycle(); });
    AddMaintenanceKey(QKeySequence(both | Qt::Key_F4), [this] { RemoveRegressionCycle(); });
    AddMaintenanceKey(QKeySequence(both | Qt::Key_F6), [this] { ReviewAllMessages(); });
    AddMaintenanceKey(QKeySequence(Qt::CTRL | Qt::Key_F9), [this] { Engine().SetForceBootromInstall(); });
    AddMaintenanceKey(QKeySequence(Qt::SHIFT | Qt::Key_F9), [this] { Engine().ClearForceBootromInstall(); });
}

void CUpdatePg::AddMaintenanceKey(const QKeySequence& keys, const std::function<void()>& action)
{
    // The shortcut is owned by the page and works only while the focus is on the page or one of
    // its children.
    auto* shortcut = new QShortcut(keys, this);
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, [this, action] {
        // Keys that arrive while an operation pumps events, or while the page
        // is busy, must not start another operation.
        if (!IsPumping() && !m_bBusy) {
            action();
        }
    });
}

void CUpdatePg::OnInitDialog()
{
    CBasePg::OnInitDialog();
    ShowTargetChoice(false);
    // Rows handed over by another page are already waiting, so a scan of its own is started only
    // without them.
    if (!m_bRowsPending) {
        StartScan();
        CopySensorListToSiblings();
    }
    m_bFactoryDefaults = 0;
    // The backup choice is restored from the settings, while the factory reset and the full update
    // start unchecked each time.
    m_bBackupSensor = Settings().ReadCreateBackup();
    m_forceFullCheck->setChecked(false);
    WriteChecks();
}

void CUpdatePg::ReadChecks()
{
    m_bFactoryDefaults = m_factoryCheck->isChecked() ? 1 : 0;
    m_bBackupSensor = m_backupCheck->isChecked() ? 1 : 0;
}

void CUpdatePg::WriteChecks()
{
    m_factoryCheck->setChecked(m_bFactoryDefaults != 0);
    m_backupCheck->setChecked(m_bBackupSensor != 0);
}

void CUpdatePg::OnRefresh()
{
    StartScan();
    CopySensorListToSiblings();
}

// A page whose list is ready takes the rows at once. For one not yet ready, the rows are stored
// and marked pending, which in this page's own OnInitDialog suppresses the scan.
void CUpdatePg::CopySensorListToSiblings()
{
    for (CBasePg* sibling : PresentPages({m_backupPage, m_restorePage})) {
        if (sibling->m_bListReady) {
            sibling->CopySensorRows(m_SensorRows);
        } else {
            sibling->m_SensorRows = m_SensorRows;
            sibling->m_bRowsPending = 1;
        }
    }
}

void CUpdatePg::OnSensorListClick(int row)
{
    // While connected the list stands for the connected sensor, so a click must not move the
    // selection here or on the sibling pages.
    if (m_bConnected) {
        return;
    }
    CBasePg::OnSensorListClick(row);
    for (CBasePg* sibling : PresentPages({m_backupPage, m_restorePage})) {
        sibling->SetSelectedRow(row);
    }
}

// The first obstacle decides the remark: an entry that is neither usable nor allowed reads as not
// available. The version is added only when the entry has no obstacle and its version is known.
QString CUpdatePg::FormatTargetEntry(const MediaEntry& entry)
{
    QString text = QString::fromStdString(entry.productId);
    if (!entry.usable) {
        text += " (Not Available)";
    } else if (!entry.allowed) {
        text += " (Not Compatible)";
    } else if (IsVersionSet(entry.firmwareVersion)) {
        text += QString(" (v%1)").arg(entry.firmwareVersion.GetVersionText());
    }
    return text;
}

void CUpdatePg::ShowTargetChoice(bool list)
{
    m_targetField->setVisible(!list);
    m_targetField->setEnabled(!list);
    m_targetList->setVisible(list);
    m_targetList->setEnabled(list);
}

// Several entries fill the list, a single one goes into the read-only field, and none leaves the
// field as it was. Entries are added in their given order, because ChosenEntry uses the list index
// as an index into m_MediaEntries.
void CUpdatePg::FillTargetList(const SensorIdentity& identity, const std::vector<MediaEntry>& entries)
{
    ShowTargetChoice(false);
    if (entries.size() > 1) {
        m_targetList->clear();
        int chosen = -1;
        for (const MediaEntry& entry : entries) {
            const QString text = FormatTargetEntry(entry);
            // Preselects the first entry whose text begins with the sensor's own product, ignoring
            // case; without a match the first entry is taken.
            if (chosen < 0 && StartsWithNoCase(text.toStdString(), identity.productId)) {
                chosen = m_targetList->count();
            }
            m_targetList->addItem(text);
        }
        m_targetList->setCurrentIndex(chosen < 0 ? 0 : chosen);
        ShowTargetChoice(true);
        // Selecting an entry from code does not emit activated, so the handler is called directly.
        OnTargetSelChange();
    } else if (!entries.empty()) {
        m_targetField->setText(FormatTargetEntry(entries.front()));
    }
    ConnectButton()->setText("&Disconnect");
    for (QWidget* control : std::initializer_list<QWidget*>{ConnectButton(), ExitButton(), m_forceFullCheck,
                                                           m_targetLabel, m_factoryCheck}) {
        control->setEnabled(true);
    }
    // Whatever the shown entry's flags: an update to an entry that cannot
    // be used is the engine's to refuse.
    m_UpdateButton->setEnabled(true);
    SetWaitCursor(false);
}

// Runs when the user picks an entry: the button is enabled only if that entry is usable and
// allowed.
void CUpdatePg::OnTargetSelChange()
{
    m_UpdateButton->setText("&Update");
    m_UpdateButton->setEnabled(ChosenEntryUpdates());
}

// Forgets the identity and the entries together with what shows them, so no target of an earlier
// sensor can be chosen while the next one is queried.
void CUpdatePg::ClearTargetDisplay()
{
    m_SensorIdentity.Clear();
    m_MediaEntries.clear();
    m_targetList->clear();
    m_UpdateButton->setText("&Update");
    m_UpdateButton->setEnabled(false);
    OperationLabel()->clear();
    m_targetField->clear();
    ShowTargetChoice(false);
}

bool CUpdatePg::Confirm(const UpdateQuestion& question)
{
    return AskQuestion(question.heading, question.text) == kYes;
}

// Only turning the option on needs consent; a refusal clears it again, and WriteChecks brings the
// box back in line.
void CUpdatePg::OnFactoryDefaultsClicked()
{
    ReadChecks();
    if (m_bFactoryDefaults && !Confirm(FactoryDefaultsQuestion())) {
        m_bFactoryDefaults = 0;
    }
    WriteChecks();
}

// The reverse of the factory reset: here turning the option off needs consent, and a refusal
// checks the box again.
void CUpdatePg::OnBackupSensorClicked()
{
    ReadChecks();
    if (!m_bBackupSensor && !Confirm(SkipBackupQuestion())) {
        m_bBackupSensor = 1;
    }
    WriteChecks();
}

// Disconnecting disables both target controls but leaves the visible one in place. Connecting
// calls ShowTargetChoice to enable just the one that fits the number of entries, since the loop
// has enabled both.
void CUpdatePg::SetConnected(bool connected)
{
    for (QWidget* control : std::initializer_list<QWidget*>{m_targetField, m_targetList, m_backupCheck,
                                                           m_forceFullCheck, m_factoryCheck}) {
        control->setEnabled(connected);
    }
    m_UpdateButton->setEnabled(connected);
    if (connected) {
        ShowTargetChoice(m_targetList->count() > 1);
    }
    ShowConnectionState(connected, {m_backupPage, m_restorePage});
}

// The flag set here also blocks the maintenance keys. It is set before the controls are disabled
// and stays set until the operation's own path clears it.
void CUpdatePg::SetBusy()
{
    m_bBusy = 1;
    SetConnected(false);
    DisableForOperation();
    SetWaitCursor(true);
}

void CUpdatePg::ResetPage(bool rescan)
{
    OperationLabel()->clear();
    m_bManualEntry = 0;
    m_CurrentAddress.clear();
    m_TemporaryFiles.clear();
    ResetToDisconnected(false);
    Progress()->setValue(0);
    Progress()->show();
    SetConnected(false);
    // SetConnected(false) has just disabled these boxes; they are enabled again so that the
    // options can be set before a sensor is connected.
    for (QCheckBox* check : {m_backupCheck, m_forceFullCheck, m_factoryCheck}) {
        check->setEnabled(true);
    }
    m_UpdateButton->setText("&Update");
    m_SensorIdentity.Clear();
    m_MediaEntries.clear();
    m_targetList->clear();
    // The boxes keep their state through a reset, and the fields are brought in line with them.
    ReadChecks();
    if (rescan) {
        StartScan();
        CopySensorListToSiblings();
    }
    EnableSheetTabs(true);
}

void CUpdatePg::HandOverToSiblings(const QString& address)
{
    for (CBasePg* sibling : PresentPages({m_backupPage, m_restorePage})) {
        sibling->KeepOnlySensor(address);
        // KeepOnlySensor has reduced the sibling's list to the connected sensor, so its row is the
        // first one.
        sibling->m_nSelectedRow = 0;
        sibling->m_SensorIdentity = m_SensorIdentity;
        sibling->m_bManualEntry = m_bManualEntry;
        sibling->m_CurrentAddress = m_CurrentAddress;
    }
    // Done after the loop, when the backup page already holds the identity and address of this
    // sensor.
    if (m_backupPage != nullptr) {
        m_backupPage->SetProposedFile(m_backupPage->DefaultBackupPath());
    }
}

// Every early return leaves the page without a connection. The results of the query go into local
// variables first and reach the members only on success, so a failed query leaves the identity and
// entries cleared.
void CUpdatePg::OnConnect()
{
    if (!BeginConnect()) {
        return;
    }
    // Comes before the address is fixed, because in a regression run ChooseFolders also writes the
    // next sensor's address into the address field.
    if (!ChooseFolders(m_localFolder, m_mediaFolder)) {
        ResetPage(false);
        return;
    }
    QString address;
    if (!FixConnectAddress(address)) {
        AbortRegressionIfActive();
        return;
    }
    ClearTargetDisplay();
    PumpMessages();
    // Asked once as long as the operator agrees. A refusal takes the flag back, so the next
    // attempt to connect asks again; a regression run has nobody to answer and skips it.
    if (!m_bInspectionWarningShown && !m_regression.IsActive()) {
        m_bInspectionWarningShown = 1;
        if (!Confirm(RunningInspectionQuestion())) {
            m_bInspectionWarningShown = 0;
            ResetPage(false);
            return;
        }
    }
    SetBusy();
    SetStatusPicture(145);
    SensorIdentity identity;
    std::vector<MediaEntry> media;
    if (!Operations().QuerySensor(Engine(), m_localFolder, m_mediaFolder, address.toStdString(), identity,
                                   media, true)) {
        FailConnect(Operations().ErrorCode(Engine()));
        AbortRegressionIfActive();
        return;
    }
    m_SensorIdentity = identity;
    m_MediaEntries = media;
    ShowConnectedSensorOnly();
    KeepOnlySensor(address);
    FillTargetList(identity, media);
    SetStatusPicture(148);
    // An interrupted update left the sensor without some of its firmware
    // files: say so before anything else, the update completes it.
    if (!Operations().MissingFirmwareFiles(Engine()).empty() && !m_regression.IsActive()) {
        ShowError(kFreeTextNotice, QString::fromStdString(IncompleteFirmwareNotice() + "\n\n" +
                                                          Operations().ErrorDetail(Engine())));
    }
    if (m_regression.IsActive()) {
        // Posted to the event loop instead of called here, where the page is still busy and the
        // sensor has not yet been handed over to the siblings.
        QTimer::singleShot(0, this, [this] { OnUpdate(); });
    }
    HandOverToSiblings(address);
    SetConnected(true);
    m_bBusy = 0;
    // Only an address that answered the query is remembered.
    Settings().WriteLastIPAddress(address.toStdString());
    ClearStatus();
}

// The two fixed addresses are refused even if they would match the prefix; any other must begin
// with kMakerOui. Letter case does not matter.
bool CUpdatePg::IsPhysicalAddressValid(const std::string& mac)
{
    if (EqualNoCase(mac, "00:00:00:00:00:00") || EqualNoCase(mac, "00:FF:FF:FF:FF:FF")) {
        return false;
    }
    return StartsWithNoCase(mac, kMakerOui);
}

// Compares major, then minor, then build, and the first difference decides: 5.1.200 is lower than
// 5.2.10. The suffix is not compared, so versions differing only there are not lower either way.
bool CUpdatePg::IsVersionLower(const lmsx::LMSXVersionObject& a, const lmsx::LMSXVersionObject& b)
{
    return std::make_tuple(a.GetMajorVersion(), a.GetMinorVersion(), a.GetBuildNumber()) <
           std::make_tuple(b.GetMajorVersion(), b.GetMinorVersion(), b.GetBuildNumber());
}

// Needs at least one entry, as the fallback is the first one; callers check for an empty list
// beforehand. The reference points into m_MediaEntries and is valid only until that is cleared or
// replaced.
const MediaEntry& CUpdatePg::ChosenEntry() const
{
    if (m_MediaEntries.size() > 1) {
        const int index = m_targetList->currentIndex();
        if (index >= 0 && index < static_cast<int>(m_MediaEntries.size())) {
            return m_MediaEntries[static_cast<size_t>(index)];
        }
    }
    return m_MediaEntries.front();
}

bool CUpdatePg::ChosenEntryUpdates() const
{
    // The checks for no entries and for no selection come first, so that ChosenEntry is neither
    // called on an empty list nor silently falls back to the first entry.
    if (m_MediaEntries.empty() || (m_MediaEntries.size() > 1 && m_targetList->currentIndex() < 0)) {
        return false;
    }
    const MediaEntry& entry = ChosenEntry();
    return entry.usable != 0 && entry.allowed != 0;
}

// Starts from the connected sensor, so that the fields the entry does not supply, such as the
// physical address, stay those of the sensor.
SensorIdentity CUpdatePg::BuildTargetIdentity(const MediaEntry& entry) const
{
    SensorIdentity target = m_SensorIdentity;
    target.platformPath = entry.platformPath;
    target.productId = entry.productId;
    target.maxInspectionStore = entry.maxInspectionStore;
    target.bootRomVersion = entry.bootRomVersion;
    target.firmwareVersion = entry.firmwareVersion;
    return target;
}

// Asks only the questions that apply and stops at the first refusal. The page is shown as
// connected during a question, so a refusal leaves it usable, and it goes back to busy only when
// all are passed.
bool CUpdatePg::ConfirmOperatorChecks(const MediaEntry& entry)
{
    const auto ask = [this](const UpdateQuestion& question) {
        SetConnected(true);
        return Confirm(question);
    };
    if (!IsPhysicalAddressValid(m_SensorIdentity.macAddress) && !ask(InvalidPhysicalAddressQuestion())) {
        return false;
    }
    // An unknown version cannot be compared in a useful way, so its own question replaces the
    // downgrade question.
    if (!IsVersionSet(m_SensorIdentity.firmwareVersion)) {
        if (!ask(UnknownVersionQuestion())) {
            return false;
        }
    } else if (IsVersionLower(entry.firmwareVersion, m_SensorIdentity.firmwareVersion) && !ask(DowngradeQuestion())) {
        return false;
    }
    SetBusy();
    return true;
}

// A conversion of 0 means the storage class stays the same and needs no question; any other value
// selects the question's text.
bool CUpdatePg::ConfirmConversion(int conversion)
{
    if (conversion == 0) {
        return true;
    }
    SetConnected(true);
    if (!Confirm(ConversionQuestion(conversion))) {
        return false;
    }
    SetBusy();
    return true;
}

// Returns true only for a complete backup with no shortfall; on false the caller must give up the
// update. A regression run names the archive by itself, otherwise the operator is asked, and an
// empty name means the dialog was cancelled.
bool CUpdatePg::BackUpBeforeUpdate(const QString& address, const SensorIdentity& target, int conversion)
{
    const std::string path =
        m_regression.IsActive() ? Settings().ReadSavePath() + MakeBackupFileName(LocalNow()) : AskBackupFileName();
    if (path.empty()) {
        SetConnected(true);
        return false;
    }
    SetBusy();
    const std::string note = BuildUpdateNote(address.toStdString(), m_SensorIdentity, target, conversion, LocalNow());
    BackupShortfall shortfall;
    // An archive that lacks settings, inspections or firmware must never pass
    // for the backup taken before this update, nor take the place of a backup
    // the user chose to replace: the engine keeps none.
    const int result = Operations().CreateBackup(Engine(), address.toStdString(), path, m_SensorIdentity, true, note,
                                                 FWProgrammer::IncompleteBackup::kDiscarded, shortfall);
    // A result of complete is not enough: a shortfall alone also stops the update.
    if (result != PageOperations::kBackupComplete || shortfall.Any()) {
        // Another sensor at the address is the update's own refusal, whatever
        // the options: trying again would only meet it again.
        if (result == PageOperations::kBackupFailed &&
            Operations().ErrorCode(Engine()) == EngineError::kOtherSensor) {
            ShowUpdateFailed(address);
            return false;
        }
        // The cause goes with the notice: the error's code and what it names,
        // or what the backup could not save.
        QString cause = result == PageOperations::kBackupFailed ? OperationFailureText() : QString();
        // A failure without a text of its own falls back to what could not be saved. A cancelled
        // backup gets no cause, since the operator knows it.
        if (cause.isEmpty() && result != PageOperations::kBackupCancelled) {
            cause = ShortfallLines(shortfall, true).trimmed();
        }
        ResetPage(true);
        ShowError(kFreeTextNotice,
                  "Error: Unable to Create Sensor Backup, \nSensor Firmware Update Aborted\n\nPlease Try Again" +
                      (cause.isEmpty() ? QString() : "\n\n" + cause));
        AbortRegressionIfActive();
        return false;
    }
    Settings().WriteBrowsePath(path);
    return true;
}

void CUpdatePg::ShowOutcome(const QString& address, const char* outcome)
{
    SetMessageText(QString("\n\n\n\nIP [%1]").arg(address) + outcome);
}

// The page is reset first, so that the failure picture and the outcome message are set on the
// reset page and remain. There is no rescan here, and a running regression ends with the failure.
void CUpdatePg::ShowUpdateFailed(const QString& address)
{
    ResetPage(false);
    SetStatusPicture(143);
    ShowError(Operations().ErrorCode(Engine()));
    ShowOutcome(address, "\nThe Firmware Update Failed");
    AbortRegressionIfActive();
}

// The checks go from cheap to costly: stored state, compatibility, the operator's questions, the
// backup, and only then the update itself. Each step can stop the run before the sensor's firmware
// is touched.
void CUpdatePg::OnUpdate()
{
    if (m_MediaEntries.empty()) {
        return;
    }
    ReadChecks();
    if (!ChooseFolders(m_localFolder, m_mediaFolder)) {
        ResetPage(true);
        return;
    }
    Engine().ReportOperation(1, 8, "");
    // The sensor fixed at Connect: the field may show another one by now.
    const QString address = m_CurrentAddress;
    if (address.isEmpty()) {
        ResetPage(true);
        ClearTargetDisplay();
        AbortRegressionIfActive();
        return;
    }
    // Taken as a copy, because a page reset clears m_MediaEntries while the entry would still be
    // referred to.
    const MediaEntry entry = ChosenEntry();
    const SensorIdentity target = BuildTargetIdentity(entry);
    // A downgrade to firmware known not to fit is refused without a question, with or without a
    // regression run. A downgrade that fits goes on to the operator's question below.
    if (IsVersionLower(entry.firmwareVersion, m_SensorIdentity.firmwareVersion) &&
        !FWProgrammer::IsFirmwareCompatible(m_SensorIdentity.productId, m_SensorIdentity.firmwareVersion,
                                            entry.firmwareVersion)) {
        ShowError(kFreeTextNotice, "Error: Unable to Perform Firmware Downgrade\n Target Firmware and the Connected "
                                   "Sensor may not be Compatible.");
        return;
    }
    const bool ask = !m_regression.IsActive();
    if (ask && !ConfirmOperatorChecks(entry)) {
        return;
    }
    const int conversion =
        FWProgrammer::CompareStorageClass(m_SensorIdentity.maxInspectionStore, target.maxInspectionStore);
    if (ask && !ConfirmConversion(conversion)) {
        return;
    }
    if (m_bBackupSensor && !BackUpBeforeUpdate(address, target, conversion)) {
        return;
    }
    SetBusy();
    SetStatusPicture(146);
    // The page was enabled during the questions, so the boxes are read again and the request
    // carries their present state.
    ReadChecks();
    FirmwareUpdateRequest request;
    request.localFolder = m_localFolder;
    request.mediaRoot = m_mediaFolder;
    request.address = address.toStdString();
    request.resetFactoryDefaults = m_bFactoryDefaults != 0;
    request.forceFullUpdate = m_forceFullCheck->isChecked();
    request.target = target;
    if (Operations().UpdateFirmware(Engine(), request) != PageOperations::kUpdateCompleted) {
        ShowUpdateFailed(address);
        return;
    }
    SetStatusPicture(144);
    ShowOutcome(address, "\nNew Firmware Successfully Installed");
    // The message is kept across the reset and set again together with the picture, so the outcome
    // is what remains on the page whatever the reset and its scan showed in between.
    const QString shown = MessageLabel()->text();
    ResetPage(true);
    SetMessageText(shown);
    SetStatusPicture(144);
    ContinueRegression();
    // The backup choice becomes the stored default only after a successful update.
    Settings().WriteCreateBackup(m_bBackupSensor);
    m_bBusy = 0;
}

// Without a regression target the standard local folder and the media root are used with platform
// folders enabled. A target brings its own two folders, sets the address field and turns platform
// folders off. False means the run was aborted and the caller must stop.
bool CUpdatePg::ChooseFolders(std::string& local, std::string& root)
{
    RegressionTarget target;
    const RegressionRun::Next next =
        m_regression.IsActive() ? m_regression.NextTarget(target) : RegressionRun::Next::None;
    if (next == RegressionRun::Next::NotAnAddress) {
        // Never aim a run at 0.0.0.0 because a section name is no address.
        AbortRegression();
        ShowError(kFreeTextNotice, "Regression Test Aborted.\n\nA section of the test file is not a sensor address.");
        return false;
    }
    if (next == RegressionRun::Next::None) {
        local = kCUpdatePgLocalFolder;
        root = MediaRoot();
        Engine().EnablePlatformFolders();
        return true;
    }
    const auto& bytes = target.address;
    SetIPAddressText(QString("%1.%2.%3.%4").arg(bytes[0]).arg(bytes[1]).arg(bytes[2]).arg(bytes[3]));
    local = target.local;
    root = target.root;
    m_regression.m_bRegressionRunning = true;
    ShowCycleDisplay("WORKING");
    PumpMessages();
    Engine().DisablePlatformFolders();
    return true;
}

void CUpdatePg::ShowCycleDisplay(const char* state)
{
    const std::string text = m_regression.CycleDisplay(state);
    // An empty text means there is nothing to show, and the present message stays.
    if (!text.empty()) {
        SetMessageText(QString::fromStdString(text));
    }
}

void CUpdatePg::AbortRegression()
{
    m_regression.m_bRegressionRunning = false;
    // The text comes from the run itself, so it is asked for before Abort is called on it.
    ShowCycleDisplay("ABORTED");
    m_regression.Abort();
}

void CUpdatePg::AbortRegressionIfActive()
{
    if (m_regression.IsActive()) {
        AbortRegression();
    }
}

// Closes the loop of a regression run: after a pause OnConnect is called again, which posts the
// next OnUpdate. The timer lets the present update return first, so cycles do not nest. When
// Advance returns false, the run ends as aborted.
void CUpdatePg::ContinueRegression()
{
    if (!m_regression.IsActive()) {
        return;
    }
    if (!m_regression.Advance()) {
        AbortRegression();
        return;
    }
    ShowCycleDisplay("WORKING");
    QTimer::singleShot(m_cyclePauseMs, this, [this] { OnConnect(); });
}

void CUpdatePg::SelectRegressionFile()
{
    const QString path =
        Services().AskOpenFileName(this, "Select Regression Test File", "Text File (*.ini);;All Files (*.*)");
    // A cancelled dialog gives an empty path, and then the present run is left alone; a file that
    // fails to load shows no READY.
    if (!path.isEmpty() && m_regression.Load(path.toStdString())) {
        ShowCycleDisplay("READY");
    }
}

void CUpdatePg::AddRegressionCycle()
{
    m_regression.AddCycle();
    ShowCycleDisplay("READY");
}

void CUpdatePg::RemoveRegressionCycle()
{
    m_regression.RemoveCycle();
    ShowCycleDisplay("READY");
}

// Shows messages for reading only: the answers to the questions are dropped and nothing is
// changed.
void CUpdatePg::ReviewAllMessages()
{
    for (const UpdateQuestion& question : {FactoryDefaultsQuestion(), InvalidPhysicalAddressQuestion(),
                                           UnknownVersionQuestion(), DowngradeQuestion()}) {
        AskQuestion(question.heading, question.text);
    }
    ShowError(kGenericErrorCode);
    std::string text;
    for (int code = 1; code <= kLastErrorCode; ++code) {
        // Codes without a text are skipped, so only those that GetErrorText knows bring up a
        // message.
        if (GetErrorText(code, text)) {
            ShowError(code);
        }
    }
}

}  // namespace flashlane
