// The page's connection state: the connect every page shares, the
// disconnected and connected states, and the hand-over to the sibling pages.
#include "ui/CBasePg.h"

#include <QLabel>
#include <QPushButton>

#include "ui/CIPAddrCtl.h"
#include "ui/CSortListCtrl.h"
#include "ui/FlashlaneSettings.h"
#include "ui/MessageDialogs.h"
#include "ui/StatusPictures.h"
#include "ui/UpdateQuestions.h"

namespace flashlane {
namespace {

constexpr const char* kLocalFolder = "C:";

}  // namespace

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

}  // namespace flashlane
