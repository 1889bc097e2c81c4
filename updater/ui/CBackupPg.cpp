/*
 * Runs the backup page from the connected sensor to the written archive and the message about its
 * outcome. The handlers wired in BuildPageControls keep the archive's path, the firmware flag and
 * the note in members, and ShowFields copies the path and the flag back into the controls.
 * Connecting hands the sensor to the other pages and proposes a new path. OnBackup then marks the
 * page busy, passes the members to CreateBackup, reports one of four outcomes and resets the page.
 * The reset forgets the sensor and the note but keeps the path and the content choice.
 */
#include "ui/CBackupPg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>

#include <ctime>
#include <initializer_list>

#include "ui/CFlashdeskPropertySheet.h"
#include "ui/CRestorePg.h"
#include "ui/CSortListCtrl.h"
#include "ui/CUpdatePg.h"
#include "ui/FlashlaneSettings.h"
#include "ui/UiServices.h"
#include "ui/UpdateQuestions.h"

namespace flashlane {

CBackupPg::CBackupPg(const PageContext& context, QWidget* parent)
    : CBasePg(kTemplate, context, parent)
{
    BuildPageControls();
}

// Called from the constructor, before the other two pages can have been set, so the closing
// SetConnected passes null for both of them.
void CBackupPg::BuildPageControls()
{
    auto* group = new QGroupBox("Step 2: Create Backup", this);
    auto* grid = new QGridLayout(group);
    m_pathField = new QLineEdit(group);
    m_pathField->setObjectName("1099");
    m_pathField->setReadOnly(true);
    m_saveAsButton = new QPushButton("...", group);
    m_saveAsButton->setObjectName("1087");
    m_saveAsButton->setToolTip("Save Sensor Backup As");
    m_contentList = new QComboBox(group);
    m_contentList->setObjectName("1118");
    m_contentList->setToolTip("Select Sensor Backup Content");
    m_contentList->setStyleSheet("QComboBox { color: rgb(255, 222, 0); background: black; }");
    // Never shown: it holds the include-firmware flag the content choice sets.
    m_firmwareCheck = new QCheckBox("Include Firmware to Backup", group);
    m_firmwareCheck->setObjectName("1091");
    m_firmwareCheck->setToolTip("Check to include Firmware into Sensor Backup");
    m_noteButton = new QPushButton("Edit Note..", group);
    m_noteButton->setObjectName("1062");
    m_noteButton->setToolTip("Add User Note into Sensor Backup");
    m_backupButton = new QPushButton("Backup", group);
    m_backupButton->setObjectName("1088");
    m_backupButton->setToolTip("Create Sensor Backup");
    grid->addWidget(new QLabel("Backup File", group), 0, 0);
    grid->addWidget(m_pathField, 0, 1);
    grid->addWidget(m_saveAsButton, 0, 2);
    grid->addWidget(new QLabel("Backup Content", group), 1, 0);
    grid->addWidget(m_contentList, 1, 1);
    grid->addWidget(m_noteButton, 1, 2);
    grid->addWidget(m_firmwareCheck, 2, 1);
    grid->addWidget(m_backupButton, 2, 2);
    PageArea()->addWidget(group);

    // The order matters: OnContentChange takes index 0 as the choice with firmware. The entries go
    // in before the signal is connected, since the first one added already changes the current
    // index.
    m_contentList->addItem("[ Firmware ] + [ Configuration ] + [ Inspection(s) ]");
    m_contentList->addItem("[ Configuration ] + [ Inspection(s) ]");
    m_contentList->setCurrentIndex(0);
    connect(m_contentList, &QComboBox::currentIndexChanged, this, [this] { OnContentChange(); });
    connect(m_saveAsButton, &QPushButton::clicked, this, [this] { OnSaveAs(); });
    connect(m_noteButton, &QPushButton::clicked, this, [this] { OnEditNote(); });
    connect(m_backupButton, &QPushButton::clicked, this, [this] { OnBackup(); });
    // The click only raises the flag and dims the button; OnBackup enables it again for the next
    // run.
    connect(CancelButton(), &QPushButton::clicked, this, [this] {
        CancelButton()->setEnabled(false);
        m_bCancelRequested = 1;
    });
    ShowFields();
    SetConnected(false);
}

void CBackupPg::OnInitDialog()
{
    CBasePg::OnInitDialog();
    if (!m_bRowsPending && !m_bListReady) {
        StartScan();
    }
    // The page's first showing is the program's start: the proposal makes no folder.
    SetProposedFile(DefaultBackupPath(FlashlaneSettings::SaveFolder::kAsStored));
    m_firmwareCheck->hide();
}

// The name is made from the time of the call, so each call can propose another file. A folder
// without a closing slash gets one: /data/backups becomes /data/backups/ and then the name.
std::string CBackupPg::DefaultBackupPath(FlashlaneSettings::SaveFolder made)
{
    std::string folder = Settings().ReadSavePath(made);
    // Must come before the look at the last character, which an empty string does not have.
    if (folder.empty()) {
        return "";
    }
    if (folder.back() != '/') {
        folder += '/';
    }
    return folder + MakeBackupFileName(LocalNow());
}

void CBackupPg::SetProposedFile(const std::string& path)
{
    m_BackupPath = path;
    ShowFields();
}

// The tooltip repeats the path because a long one does not fit the field.
void CBackupPg::ShowFields()
{
    m_pathField->setText(QString::fromStdString(m_BackupPath));
    m_pathField->setToolTip(QString::fromStdString(m_BackupPath));
    m_firmwareCheck->setChecked(m_IncludeFirmware != 0);
}

void CBackupPg::OnContentChange()
{
    m_IncludeFirmware = m_contentList->currentIndex() == 0 ? 1 : 0;
    ShowFields();
}

void CBackupPg::OnSaveAs()
{
    // An empty answer means that nothing was chosen, and the current path stays.
    const std::string chosen = AskBackupFileName();
    if (!chosen.empty()) {
        SetProposedFile(chosen);
    }
    // The folder of the current path is remembered even when the dialog was cancelled.
    Settings().WriteSavePath(FolderOf(m_BackupPath));
}

void CBackupPg::OnEditNote()
{
    // The dialog works on a copy, so a cancelled edit leaves the stored note as it was. The note
    // serves one backup: ResetPage clears it.
    QString note = m_BackupNote;
    if (Services().EditBackupNote(this, note, true)) {
        m_BackupNote = note;
    }
}

void CBackupPg::SetConnected(bool connected)
{
    // The list's type is spelled out because the controls are of different classes, from which the
    // loop could not deduce a common one.
    for (QWidget* control :
         std::initializer_list<QWidget*>{m_backupButton, m_saveAsButton, m_noteButton, m_firmwareCheck, m_contentList}) {
        control->setEnabled(connected);
    }
    ShowConnectionState(connected, {m_updatePage, m_restorePage});
}

void CBackupPg::SetBusy()
{
    m_bBusy = 1;
    SetConnected(false);
    DisableForOperation();
}

// The path and the firmware flag are left alone, and ShowFields puts them back on display. The
// sensor's address and identity go, so another backup has to start with Connect.
void CBackupPg::ResetPage(bool rescan)
{
    OperationLabel()->clear();
    Progress()->setValue(0);
    Progress()->show();
    m_bManualEntry = 0;
    m_CurrentAddress.clear();
    m_BackupNote.clear();
    m_TemporaryFiles.clear();
    m_SensorIdentity.Clear();
    ShowFields();
    ResetKeepingOutcome(rescan);
}

void CBackupPg::OnConnect()
{
    ConnectSensor(
        RunningInspectionQuestion("Creating Backup while the sensor is running an inspection is not advised.",
                                  {"Excessive Backup times may be required."}));
}

void CBackupPg::OnSensorConnected(const QString& address)
{
    HandOverSensor(address, {m_updatePage, m_restorePage});
    // Unlike the proposal at the program's start, this one makes the folder when it is missing. It
    // also replaces a path chosen for an earlier sensor.
    SetProposedFile(DefaultBackupPath());
}

void CBackupPg::OnBackup()
{
    if (m_BackupPath.empty()) {
        ShowError(kFreeTextNotice, "Please Hit [Save As] button to Select a Valid File Path and Try Again.");
        return;
    }
    CancelButton()->show();
    CancelButton()->setEnabled(true);
    SetBusy();
    ClearStatus();
    // Reads the choice once more, so that the archive follows what the list shows even if the
    // public flag was set elsewhere.
    OnContentChange();
    // The page is already marked busy and its controls are disabled, so a click handled here
    // cannot start a second backup.
    PumpMessages();
    // The sensor fixed at Connect: the field may show another one by now.
    const QString address = m_CurrentAddress;
    const QString ipText = QString("\n\n\n\nIP [%1]").arg(address);
    BackupShortfall shortfall;
    const int result =
        Operations().CreateBackup(Engine(), address.toStdString(), m_BackupPath, m_SensorIdentity,
                                  m_IncludeFirmware != 0, m_BackupNote.toStdString(),
                                  FWProgrammer::IncompleteBackup::kKeptBeside, shortfall);
    // Empty when the archive lacks nothing. The branches below test failure and cancelling first,
    // so the lines mean an incomplete archive only when one was written.
    const QString lines = ShortfallLines(shortfall, m_IncludeFirmware != 0);
    // A backup that failed or was cancelled left the path as it was: a file
    // the user chose to replace is still the backup it was.
    if (result == PageOperations::kBackupFailed) {
        SetStatusPicture(143);
        // The error's text with what the engine names beyond it: the file and
        // the cause when the sensor stopped answering.
        const QString failure = OperationFailureText();
        if (!failure.isEmpty()) {
            ShowError(kFreeTextNotice, failure);
        } else {
            ShowError(kFreeTextNotice, "Sensor Backup Failed.\n\nThe backup operation could not be performed on this sensor.");
        }
        // What was missing tells more than the general sentence, so it takes its place when there
        // is any.
        SetMessageText(lines.isEmpty() ? "\nERROR: The backup operation failed." : lines);
    } else if (result == PageOperations::kBackupCancelled) {
        SetMessageText(ipText + "\nUser Aborted");
        SetStatusPicture(143);
    } else if (!lines.isEmpty()) {
        // An archive that lacks part of the sensor is kept for what it holds,
        // but never announced as a backup nor offered for a restore, and
        // never in the place of an older file: the user is told where it is.
        QString text = ipText + "\n" + lines.trimmed() + "\nSensor Backup is Incomplete";
        if (!shortfall.keptBeside.empty()) {
            text += "\nKept as " + QString::fromStdString(shortfall.keptBeside) + "; " +
                    QString::fromStdString(m_BackupPath) + " is unchanged";
        }
        SetMessageText(text);
        SetStatusPicture(143);
    } else {
        SetMessageText(ipText + "\nCongratulation: Sensor Backup has been Created");
        SetStatusPicture(144);
        // Only a complete backup becomes the remembered browse path; the other outcomes leave the
        // old one in place.
        Settings().WriteBrowsePath(m_BackupPath);
    }
    // Has to follow CreateBackup, which still needs the identity and the note cleared here. The
    // busy mark falls last, so the page counts as busy throughout the reset.
    ResetPage(true);
    m_bBusy = 0;
}

}  // namespace flashlane
