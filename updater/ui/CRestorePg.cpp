/*
 * Restores a sensor from a backup archive: the operator connects, picks a file, sees which product
 * and firmware it holds, and starts the restore once the checks pass. Reading the archive's header
 * fills the backup fields, which decide what controls are enabled, what the compatibility checks
 * compare and what the restore request carries. The header is read again on connecting and on
 * returning to a connected page. The selected row and the connected sensor are shared with the
 * update and backup pages. A finished or failed restore resets the page, so the next one starts
 * with a new connection.
 */
#include "ui/CRestorePg.h"

#include <QCheckBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include <array>
#include <cctype>
#include <filesystem>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/BackupManifest.h"
#include "engine/CTextFile.h"
#include "engine/TextCase.h"
#include "ui/CBackupNoteDlg.h"
#include "ui/CBackupPg.h"
#include "ui/CSortListCtrl.h"
#include "ui/CUpdatePg.h"
#include "ui/FlashlaneSettings.h"
#include "ui/MessageDialogs.h"
#include "ui/MessageText.h"
#include "ui/StatusPictures.h"
#include "ui/UiServices.h"
#include "ui/UpdateQuestions.h"

namespace flashlane {
namespace {

constexpr const char* kTerminated = "Error: Restore Operation Terminated\n\nReason: ";

// Products whose sensors take each other's backups without a further product check.
constexpr std::array<std::pair<std::string_view, std::string_view>, 6> kPairedProducts{{
    {"R8 DALE", "R8 DALEQUAY"},
    {"R8 DALE 1.3", "R8 DALEQUAY 1.3"},
    {"R8 Color Dale", "R8 Color Dale Quay"},
    {"Kestrel", "KestrelQuay"},
    {"Kestrel Color", "Kestrel Color Quay"},
    {"Kestrel 1.3", "Kestrel Quay 1.3"},
}};

// Backup products whose configuration and inspections other products' sensors accept.
struct AcceptedBackup {
    // The views refer to string literals, which live as long as the program, so the table owns no
    // text.
    std::string_view backup;
    std::vector<std::string_view> sensors;
};

// The relation runs one way: a Kestrel sensor accepts an R8 DALE backup, but the row for Kestrel
// backups does not name R8 DALE. A product is not listed as accepting itself, because
// CheckCompatibility looks here only when the two products differ.
const std::vector<AcceptedBackup>& AcceptedBackups()
{
    static const std::vector<AcceptedBackup> table{
        {"Vorn", {"Kestrel"}},
        {"R8 QUAY", {"R8 DALEQUAY", "KestrelQuay"}},
        {"R8 QUAY 1.3", {"R8 DALEQUAY 1.3", "Kestrel Quay 1.3"}},
        {"R8 MOOR 1.3", {"R8 DALE 1.3", "R8 DALEQUAY 1.3", "Kestrel 1.3", "Kestrel Quay 1.3"}},
        {"R8 FENN 1.3", {"R8 DALE 1.3", "R8 DALEQUAY 1.3", "Kestrel 1.3", "Kestrel Quay 1.3"}},
        {"R8 TARN 1.3", {"R8 DALE 1.3", "R8 DALEQUAY 1.3", "Kestrel 1.3", "Kestrel Quay 1.3"}},
        {"R8 DALE", {"R8 DALEQUAY", "Kestrel", "KestrelQuay"}},
        {"R8 DALE 1.3", {"R8 DALEQUAY 1.3", "Kestrel 1.3", "Kestrel Quay 1.3"}},
        {"R8 DALEQUAY", {"KestrelQuay"}},
        {"R8 DALEQUAY 1.3", {"Kestrel Quay 1.3"}},
        {"R8 Color Dale", {"R8 Color Dale Quay"}},
        {"Kestrel Color", {"Kestrel Color Quay"}},
        {"Kestrel 1.3", {"Kestrel Quay 1.3"}},
        {"Kestrel", {"KestrelQuay"}},
    };
    return table;
}

// The partner of a paired product, or null for a product without one.
const std::string_view* PartnerOf(const std::string& product)
{
    // Either side leads to the other: Kestrel gives KestrelQuay, and KestrelQuay gives Kestrel.
    // The returned pointer refers into the constant table, so it stays valid after the call.
    for (const auto& pair : kPairedProducts) {
        if (pair.first == product) {
            return &pair.second;
        }
        if (pair.second == product) {
            return &pair.first;
        }
    }
    return nullptr;
}

// The decimal number formed by the text's leading digits; 0 without any.
long LeadingNumber(const std::string& text)
{
    // The limit is tested before another digit is added, so the result is at most 100000000 * 10 +
    // 9, which still fits a 32-bit long. Longer runs of digits are cut short instead of
    // overflowing. "2.1" gives 2.
    constexpr long kLimit = 100000000;
    long value = 0;
    for (const char c : text) {
        if (std::isdigit(static_cast<unsigned char>(c)) == 0 || value > kLimit) {
            break;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

QString Text(const std::string& text)
{
    return QString::fromStdString(text);
}

QString VersionText(const lmsx::LMSXVersionObject& version)
{
    return QString::fromLatin1(version.GetVersionText());
}

}  // namespace

CRestorePg::CRestorePg(const PageContext& context, QWidget* parent)
    : CBasePg(kTemplate, context, parent)
{
    BuildPageControls();
}

void CRestorePg::BuildPageControls()
{
    auto* group = new QGroupBox("Step 2: Restore Sensor", this);
    auto* grid = new QGridLayout(group);
    auto* pathLabel = new QLabel("Backup File", group);
    pathLabel->setObjectName("1072");
    m_pathField = new QLineEdit(group);
    m_pathField->setObjectName("1094");
    // The operator cannot type here, so the shown path changes only through SetBackupPath and
    // stays equal to m_BackupPath.
    m_pathField->setReadOnly(true);
    m_browseButton = new QPushButton("...", group);
    m_browseButton->setObjectName("1093");
    m_browseButton->setToolTip("Browse for Sensor Backup");
    m_restoreButton = new QPushButton("Restore", group);
    m_restoreButton->setObjectName("1096");
    m_restoreButton->setToolTip("Restore Sensor from Backup");
    m_noteButton = new QPushButton("Read Note..", group);
    m_noteButton->setObjectName("1064");
    m_noteButton->setToolTip("Read User Note from Sensor Backup");
    m_firmwareCheck = new QCheckBox("Restore Firmware", group);
    m_firmwareCheck->setObjectName("1095");
    m_firmwareCheck->setToolTip("Check to Restore Firmware from Backup");
    m_optimizedCheck = new QCheckBox("Optimized (Faster)", group);
    m_optimizedCheck->setObjectName("1084");
    m_optimizedCheck->setToolTip("Check to Optimize Sensor Restore");

    m_productGroup = new QGroupBox("Detected Product", group);
    m_productGroup->setObjectName("1104");
    auto* productGrid = new QGridLayout(m_productGroup);
    m_productLabel = new QLabel("Product ID:", m_productGroup);
    m_productLabel->setObjectName("1105");
    m_productText = new QLabel(m_productGroup);
    m_productText->setObjectName("1102");
    m_firmwareLabel = new QLabel("Firmware Ver.", m_productGroup);
    m_firmwareLabel->setObjectName("1106");
    m_firmwareText = new QLabel(m_productGroup);
    m_firmwareText->setObjectName("1103");
    productGrid->addWidget(m_productLabel, 0, 0);
    productGrid->addWidget(m_productText, 0, 1);
    productGrid->addWidget(m_firmwareLabel, 1, 0);
    productGrid->addWidget(m_firmwareText, 1, 1);
    // Their place is kept while they are hidden: showing the detected
    // product must not move the status area below.
    for (QWidget* control : std::initializer_list<QWidget*>{m_productGroup, m_productLabel, m_productText,
                                                           m_firmwareLabel, m_firmwareText}) {
        QSizePolicy keepPlace = control->sizePolicy();
        keepPlace.setRetainSizeWhenHidden(true);
        control->setSizePolicy(keepPlace);
    }

    grid->addWidget(pathLabel, 0, 0);
    grid->addWidget(m_pathField, 0, 1);
    grid->addWidget(m_browseButton, 0, 2);
    grid->addWidget(m_productGroup, 1, 0, 3, 2);
    grid->addWidget(m_firmwareCheck, 1, 2);
    grid->addWidget(m_optimizedCheck, 2, 2);
    grid->addWidget(m_noteButton, 3, 2);
    grid->addWidget(m_restoreButton, 4, 2);
    PageArea()->addWidget(group);

    connect(m_browseButton, &QPushButton::clicked, this, [this] { OnBrowse(); });
    connect(m_noteButton, &QPushButton::clicked, this, [this] { OnReadNote(); });
    connect(m_restoreButton, &QPushButton::clicked, this, [this] { OnRestore(); });
    // A double click is a shortcut for connecting; with a sensor already connected it leaves the
    // connection alone.
    connect(SensorList(), &QTreeWidget::itemDoubleClicked, this, [this] {
        if (!m_bConnected) {
            OnConnect();
        }
    });
    // These calls need every control created above. The boxes take their starting state from the
    // members, and the page begins disconnected with the detected product hidden.
    WriteChecks();
    ShowDetectedProduct(false);
    SetConnected(false);
}

void CRestorePg::OnInitDialog()
{
    CBasePg::OnInitDialog();
    if (!m_bRowsPending && !m_bListReady) {
        StartScan();
    }
    // This only shows the remembered path. The archive itself is read once a sensor is connected,
    // by OnSensorConnected.
    SetBackupPath(Settings().ReadBrowsePath());
}

void CRestorePg::OnSetActive()
{
    CBasePg::OnSetActive();
    // While a restore runs, the path and the header it was started with must stay as they are.
    if (m_bBusy) {
        return;
    }
    // With a sensor connected the archive is read again, so the header and the enabled controls
    // match the file as it is now. Without one, the remembered path is enough.
    if (m_bConnected) {
        RecheckBackup();
    } else {
        SetBackupPath(Settings().ReadBrowsePath());
    }
}

// Keeps the member, the field and its tooltip in step; the tooltip helps with paths wider than the
// field. The archive is not read here, so a caller that needs its header must follow with
// RecheckBackup.
void CRestorePg::SetBackupPath(const std::string& path)
{
    m_BackupPath = path;
    m_pathField->setText(Text(path));
    m_pathField->setToolTip(Text(path));
}

// The restore request takes the optimized setting from the member, not from the box, so OnRestore
// must call this before it builds the request.
void CRestorePg::ReadChecks()
{
    m_RestoreFirmware = m_firmwareCheck->isChecked() ? 1 : 0;
    m_Optimized = m_optimizedCheck->isChecked() ? 1 : 0;
}

void CRestorePg::WriteChecks()
{
    m_firmwareCheck->setChecked(m_RestoreFirmware != 0);
    m_optimizedCheck->setChecked(m_Optimized != 0);
}

void CRestorePg::ShowDetectedProduct(bool show)
{
    for (QWidget* control : std::initializer_list<QWidget*>{m_productGroup, m_productLabel, m_productText,
                                                           m_firmwareLabel, m_firmwareText}) {
        control->setVisible(show);
    }
}

void CRestorePg::OnSensorListClick(int row)
{
    // The selection is frozen while a sensor is connected or an operation runs, since the list
    // must not point at another sensor then. Otherwise the sibling pages follow it.
    if (m_bConnected || m_bBusy) {
        return;
    }
    CBasePg::OnSensorListClick(row);
    for (CBasePg* sibling : PresentPages({m_updatePage, m_backupPage})) {
        sibling->SetSelectedRow(row);
    }
}

// The note button and the firmware box also depend on what the last header read found, so the
// header must be read or forgotten before this call. The product group is hidden here even when
// connected; ShowBackupHeader brings it back afterwards.
void CRestorePg::SetConnected(bool connected)
{
    ShowDetectedProduct(false);
    for (QWidget* control : std::initializer_list<QWidget*>{m_restoreButton, m_browseButton, m_optimizedCheck}) {
        control->setEnabled(connected);
    }
    m_noteButton->setEnabled(connected && m_BackupHasNote != 0);
    m_firmwareCheck->setEnabled(connected && m_BackupHasFirmware != 0);
    ShowConnectionState(connected, {m_updatePage, m_backupPage});
}

void CRestorePg::SetBusy()
{
    // The flag covers what disabling the controls does not: list clicks and page changes still
    // arrive during an operation, and their handlers return early on it.
    m_bBusy = 1;
    for (QWidget* control : std::initializer_list<QWidget*>{m_restoreButton, m_browseButton, m_optimizedCheck,
                                                           m_noteButton, m_firmwareCheck}) {
        control->setEnabled(false);
    }
    DisableForOperation();
}

// Forgets the sensor and everything read from the archive. m_BackupPath is not cleared here, so
// the next connection can read the same file again without browsing.
void CRestorePg::ResetPage(bool rescan)
{
    OperationLabel()->clear();
    m_bManualEntry = 0;
    m_CurrentAddress.clear();
    m_TemporaryFiles.clear();
    ShowDetectedProduct(false);
    ForgetBackupHeader();
    m_productText->clear();
    m_firmwareText->clear();
    m_SensorIdentity.Clear();
    ResetKeepingOutcome(rescan);
}

void CRestorePg::OnConnect()
{
    ConnectSensor(
        RunningInspectionQuestion("Restoring Backup while the sensor is running an inspection is not advised.",
                                  {"Excessive Backup restore times may be required."}));
}

void CRestorePg::OnSensorConnected(const QString& address)
{
    HandOverSensor(address, {m_updatePage, m_backupPage});
    // The sheet may lack the backup page. The default path is asked for after the sensor has been
    // handed over to that page.
    if (m_backupPage != nullptr) {
        m_backupPage->SetProposedFile(m_backupPage->DefaultBackupPath());
    }
    // An empty path is normal here, because the operator may browse after connecting. Otherwise
    // the header is read now, which can enable the note button and the firmware box.
    if (!m_BackupPath.empty()) {
        RecheckBackup();
    }
}

// Clears everything that ReadBackupHeader fills. A field added to the header must be cleared here
// too, or it would carry over from one archive to the next. The path is separate and survives.
void CRestorePg::ForgetBackupHeader()
{
    m_BackupHasFirmware = 0;
    m_BackupHasNote = 0;
    m_BackupFiles.entries.clear();
    m_BackupNote.clear();
    m_BackupIdentity.Clear();
    m_BackupFormatVersion.clear();
}

QString CRestorePg::ReadNoteFile(const std::string& path) const
{
    CTextFile file;
    // A note that cannot be opened counts as empty text and does not fail the header read, so the
    // archive can still be restored.
    if (!file.Open(path, CTextFile::modeRead | CTextFile::typeText)) {
        return QString();
    }
    // One unit beyond the dialog's limit tells whether the limit falls
    // inside a character: the note is cut before that character.
    std::u16string note;
    const size_t limit = CBackupNoteDlg::kMaxNoteLength + 1;
    std::vector<char16_t> line(limit + 1);
    // The count passed shrinks as the note grows and never exceeds the buffer. With a limit of
    // 1001, the first read passes 1002, and after 400 units the next passes 602. The loop ends at
    // the limit or when nothing more can be read.
    while (note.size() < limit && file.ReadString(line.data(), limit - note.size() + 1) != nullptr) {
        note += line.data();
    }
    return CBackupNoteDlg::CharactersFitting(QString::fromStdU16String(note), CBackupNoteDlg::kMaxNoteLength);
}

int CRestorePg::ReadBackupHeader(const std::string& path)
{
    ClearStatus();
    // A manifest lacking a key must not inherit it from the archive read before.
    ForgetBackupHeader();
    // The members are read in a folder of the page's own, so that files of
    // the same names beside the archive stay untouched.
    QTemporaryDir work(QDir::tempPath() + "/flashlane-restore-XXXXXX");
    // Without a folder nothing can be extracted, so the archive is reported as unreadable.
    // QTemporaryDir deletes the folder and its contents when it goes out of scope, whichever
    // return is taken.
    if (!work.isValid()) {
        return kHeaderUnreadable;
    }
    // Member names are appended directly to this, hence the trailing slash.
    const std::string folder = work.path().toStdString() + "/";
    // Besides extracting, this call reports through its last two arguments whether the archive
    // holds firmware and a note. The note file is read below only when that flag is set.
    const bool extracted = Engine().ExtractBackupHeader(path, folder, m_BackupHasFirmware, m_BackupHasNote);
    if (extracted) {
        FWProgrammer::ReadBackupInfo(folder + BackupMember::kSensorInfo, m_BackupIdentity, m_BackupFormatVersion,
                                     m_BackupFiles);
        if (m_BackupHasNote) {
            m_BackupNote = ReadNoteFile(folder + BackupMember::kBackupNote);
        }
    }
    for (const char* member : {BackupMember::kSensorInfo, BackupMember::kBackupNote}) {
        RemoveTemporaryFile(member);
    }
    // A header without a product id is useless to the compatibility checks and counts as
    // unreadable. Extraction may have set the flags already, so they are cleared to keep the note
    // button and the firmware box disabled.
    if (!extracted || m_BackupIdentity.productId.empty()) {
        m_BackupHasFirmware = 0;
        m_BackupHasNote = 0;
        return kHeaderUnreadable;
    }
    return kHeaderRead;
}

void CRestorePg::ShowBackupHeader()
{
    // SetConnected hides the product group, so it must run before the group is shown. It also
    // enables the note button and the firmware box from the flags just read.
    SetConnected(true);
    ShowDetectedProduct(true);
    m_productText->setText(Text(m_BackupIdentity.productId));
    m_firmwareText->setText(VersionText(m_BackupIdentity.firmwareVersion));
}

bool CRestorePg::RecheckBackup()
{
    // On failure the path is emptied, so OnRestore stops at its missing file notice, and the
    // controls are set again from the cleared flags. No message is shown here: OnBrowse reports
    // the failure, while connecting and returning to the page pass over it silently.
    if (ReadBackupHeader(m_BackupPath) == kHeaderUnreadable) {
        SetBackupPath("");
        SetConnected(m_bConnected != 0);
        return false;
    }
    ShowBackupHeader();
    return true;
}

void CRestorePg::OnBrowse()
{
    if (m_bBusy) {
        return;
    }
    ReadChecks();
    const QString chosen = Services().AskOpenFileNameIn(this, "Select Backup File to Restore",
                                                        Text(Settings().ReadSavePath()), "Sensor Backup file (*.bk)");
    if (!chosen.isEmpty()) {
        SetBackupPath(chosen.toStdString());
        if (!RecheckBackup()) {
            ShowError(kFreeTextNotice,
                      "The selected Backup file may be corrupted, Please selected a different file and try again.");
        }
    }
    // This is written after a cancelled dialog too, when the path is unchanged. After an
    // unreadable choice the path is empty, so the rejected file is not offered again on the next
    // visit.
    Settings().WriteBrowsePath(m_BackupPath);
}

void CRestorePg::OnReadNote()
{
    if (m_bBusy) {
        return;
    }
    // The dialog works on a copy, so nothing done to the text there reaches m_BackupNote.
    QString note = m_BackupNote;
    Services().EditBackupNote(this, note, false);
}

// Returning 0, the failure value of CheckCompatibility, lets a check show its reason and end in
// one statement.
int CRestorePg::Refuse(const QString& text)
{
    ShowError(kFreeTextNotice, text);
    return 0;
}

bool CRestorePg::IsConfigurationCompatible(const SensorIdentity& sensor, const SensorIdentity& backup)
{
    // Both names must match exactly, including case. A backup product without a row is accepted by
    // no sensor here.
    for (const AcceptedBackup& row : AcceptedBackups()) {
        if (row.backup != backup.productId) {
            continue;
        }
        for (const std::string_view accepting : row.sensors) {
            if (accepting == sensor.productId) {
                return true;
            }
        }
    }
    return false;
}

// The checks run in a fixed order, and the first failure ends them with its own message and 0; 1
// means the restore may go on. Both identities are taken by value because the sensor's protocol
// may be replaced below, which must not alter the page's own copy.
int CRestorePg::CheckCompatibility(SensorIdentity sensor, SensorIdentity backup)
{
    const bool firmware = RestoresFirmware();
    const QString sensorProduct = Text(sensor.productId);
    const QString backupProduct = Text(backup.productId);
    // Only the leading number counts, so a version such as 3.7 is compared as 3, and text without
    // leading digits as 0.
    if (LeadingNumber(m_BackupFormatVersion) > kBackupFormat) {
        return Refuse(QString(kTerminated) + "The version of the backup file is not recognized.\n\nPlease install "
                                             "the latest version of Flashlane and try again.");
    }
    if (sensor.productId != backup.productId) {
        const std::string_view* partner = PartnerOf(sensor.productId);
        // For a paired sensor, its partner's backup passes at once. Other products are refused
        // when firmware is included, and otherwise need a row in the table. A Kestrel sensor with
        // an R8 DALE backup is therefore refused with firmware but passes without, since the R8
        // DALE row lists Kestrel.
        if (partner != nullptr && !EqualNoCase(*partner, backup.productId)) {
            const QString reason = QString(kTerminated) + "ProductID does not match.\n\nThe connected sensor is a <" +
                                   sensorProduct + "> and the backup is for a <" + backupProduct + ">";
            if (firmware) {
                return Refuse(reason + ", only <" + sensorProduct + "> backups may be restored");
            }
            if (!IsConfigurationCompatible(sensor, backup)) {
                return Refuse(reason + ".");
            }
        }
    }
    const std::string_view sensorHardware = sensor.hardwareVersion.GetVersionText();
    // The versions are compared as text, character by character, and must be identical. Without
    // firmware the hardware may differ.
    if (firmware && sensorHardware != backup.hardwareVersion.GetVersionText()) {
        return Refuse(QString(kTerminated) + "Hardware Version does not match.\n\nThe connected sensor's hardware "
                                             "version is <" +
                      VersionText(sensor.hardwareVersion) + "> and the backup hardware version is <" +
                      VersionText(backup.hardwareVersion) +
                      ">, the backup data is incompatible. \n\nPlease restore without firmware and update firmware "
                      "separately.");
    }
    if (!firmware) {
        // An unknown protocol counts as 1. Left as a word it would read as 0, and a backup with
        // protocol 1 would be refused; replaced, 1 is not less than 1 and the check passes.
        if (sensor.protocol == "Unknown") {
            sensor.protocol = "1";
        }
        if (LeadingNumber(sensor.protocol) < LeadingNumber(backup.protocol)) {
            return Refuse(QString(kTerminated) +
                          "Firmware Protocol in backup is newer than protocol on the connected sensor.\n\nThe "
                          "connected sensor's protocol version is <" +
                          Text(sensor.protocol) + "> and the backup protocol version is <" + Text(backup.protocol) +
                          ">, the backup data is incompatible. \n\nPlease restore with firmware or upgrade firmware "
                          "and try again.");
        }
        // Unlike a protocol mismatch, older sensor firmware is left to the operator's decision.
        // Any answer but yes returns 0 with no further message, as the question itself gave the
        // reason.
        if (sensor.firmwareVersion.DoesNumericProceed(backup.firmwareVersion)) {
            MessageText warning;
            warning.AddLine("Inspection(s) in Backup were created from newer sensor firmware, they may not work "
                            "properly with current sensor firmware.");
            warning.AddLine("");
            warning.AddLine(std::string("The connected sensor's firmware version is <") +
                            sensor.firmwareVersion.GetVersionText() + "> and the backup firmware version is <" +
                            backup.firmwareVersion.GetVersionText() +
                            ">; therefore, the inspections may not work properly. Please upgrade sensor firmware and "
                            "Try again.");
            warning.AddLine("");
            warning.AddLine("Do you wish to Continue and Ignore this Warning?");
            if (AskQuestion("[Warning]", Text(warning.Text())) != CConfirmDlg::kYes) {
                return 0;
            }
        }
    }
    // A backup with a store above the limit does not go to a sensor at or below it, unless the
    // backup's firmware is restored along with it.
    if (sensor.maxInspectionStore <= kSmallInspectionStore && backup.maxInspectionStore > kSmallInspectionStore &&
        !firmware) {
        return Refuse(QString(kTerminated) + "Inspection(s) in Backup are Newer Format.\n\nPlease update sensor "
                                             "firmware to 2006R6 or newer and Try again.");
    }
    return 1;
}

// OnRestore asks this only when firmware is to be restored. Equal or newer firmware passes, and so
// does a backup taken from this very sensor, recognised by its MAC address regardless of case; the
// remaining cases are decided by the programmer's compatibility check.
bool CRestorePg::IsBackupFirmwareSupported(const SensorIdentity& sensor, const SensorIdentity& backup)
{
    // Only an older firmware from another sensor can be one this hardware never ran.
    if (!backup.firmwareVersion.DoesNumericProceed(sensor.firmwareVersion) ||
        EqualNoCase(backup.macAddress, sensor.macAddress)) {
        return true;
    }
    return FWProgrammer::IsFirmwareCompatible(sensor.productId, sensor.firmwareVersion, backup.firmwareVersion);
}

// Everything that can stop the restore comes first, and the sensor is not touched before the
// operator has agreed. Once the page is busy there is no early return, so both outcomes reach the
// reset at the end.
void CRestorePg::OnRestore()
{
    if (m_bBusy) {
        return;
    }
    ReadChecks();
    if (m_BackupPath.empty()) {
        ShowError(kFreeTextNotice, "You have not selected a sensor Backup file. \n\n Please use the [Browse] button");
        return;
    }
    // The reason has been shown already, or the operator declined the firmware warning, so nothing
    // more is said.
    if (CheckCompatibility(m_SensorIdentity, m_BackupIdentity) == 0) {
        return;
    }
    const bool firmware = RestoresFirmware();
    if (firmware && !IsBackupFirmwareSupported(m_SensorIdentity, m_BackupIdentity)) {
        ShowError(kFreeTextNotice,
                  "Error: Restore Operation Terminated.\n\nFirmware from Backup and the connected sensor are not "
                  "compatible.\n\nThe connected sensor's firmware version is <" +
                      VersionText(m_SensorIdentity.firmwareVersion) + "> and the backup firmware version is <" +
                      VersionText(m_BackupIdentity.firmwareVersion) +
                      ">, this hardware does not support the version of firmware included in the backup.");
        return;
    }
    // Asked after all checks, so the operator confirms the deletion only for a restore that can go
    // ahead.
    if (AskQuestion("All existing inspection(s) in the sensor will be deleted", " Do you wish to continue?") !=
        CConfirmDlg::kYes) {
        return;
    }
    SetBusy();
    // The sensor fixed at Connect: the field may show another one by now.
    const QString address = m_CurrentAddress;
    const QString ipText = QString("\n\n\n\nIP [%1]").arg(address);
    SetStatusPicture(StatusPicture::kToSensor);
    SetWaitCursor(true);
    // The request gathers the sensor's identity from the connection, the backup's identity and
    // file list from the last header read, and the two choices made on the page.
    RestoreRequest request;
    request.address = address.toStdString();
    request.manifest = m_BackupFiles;
    request.archivePath = m_BackupPath;
    request.sensor = m_SensorIdentity;
    request.backup = m_BackupIdentity;
    request.optimized = m_Optimized;
    request.restoreFirmware = firmware;
    // Taken before the operation starts, because ShowOperationError needs the earlier count to
    // tell whether notices appeared meanwhile.
    const int noticesBefore = NoticesShown();
    const bool restored = Operations().RestoreBackup(Engine(), request);
    // The wait cursor goes before the outcome is handled, so it does not remain over an error
    // message.
    SetWaitCursor(false);
    // Text and picture are set before the page is reset; the reset ends in ResetKeepingOutcome, so
    // the operator can still read the result.
    if (restored) {
        SetMessageText(ipText + "\nSensor Restore Operation Completed");
        SetStatusPicture(StatusPicture::kSuccess);
    } else {
        ShowOperationError(noticesBefore);
        SetMessageText(ipText + "\nSensor Restore Operation Failed");
        SetStatusPicture(StatusPicture::kFailure);
    }
    // The sensor has rebooted (or the restore gave up): connect again to go on.
    ResetPage(true);
}

}  // namespace flashlane
