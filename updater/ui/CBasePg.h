#pragma once
// The common base of the update, backup and restore pages: the sensor list
// filled from discovery, the address field, the status area fed by the
// page's operation engine, the settings and the notices. Every control
// carries its template identifier as object name ("1100", "1058", ...).
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <ctime>
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/DiscoverClientThreaded.h"
#include "engine/FWProgrammer.h"
#include "engine/FileEntry.h"
#include "engine/PlatformProduct.h"
#include "messaging/DiscoverPacket.h"
#include "ui/PageOperations.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QVBoxLayout;

namespace flashlane {

class CBasePg;
class CFlashdeskPropertySheet;
class CIPAddrCtl;
class CSortListCtrl;
struct UpdateQuestion;
class FlashlaneSettings;
class UiServices;

// What every page is built with: the dialogs, the shared discovery client
// and the settings file.
struct PageContext {
    UiServices& services;
    DiscoverClientThreaded& discovery;
    const FlashlaneSettings& settings;
};

// One row of the sensor list.
struct SensorRow {
    uint8_t inUse = 0;
    std::string name;
    std::string ip;
    std::string firmware;
    std::string mac;
    std::string productId;
};

// The page's engine: its callbacks show status in the page, pump events,
// collect temporary files and ask the operator.
class PageProgrammer : public FWProgrammer {
public:
    static constexpr int kMaxProgressSteps = 10000;
    explicit PageProgrammer(CBasePg& page) : m_page(page) {}

    bool ConfirmInspectionLoss(int lastLocation, FileEntryList files) override;
    void ReportStatus(int operation, Phase phase, const std::string& text, int position, int total) override;
    void ReportOperation(int index, int count, const std::string& title) override;
    void PumpMessages() override;
    void RegisterTemporaryFile(const std::string& name, const std::string& folder) override;
    bool IsAbortRequested() override;
    bool VerifyBackupFiles(FileEntryList manifest, FileEntryList unpacked) override;

    const std::string& RestoreTemporaryFolder() const { return m_restoreTemporaryFolder; }
    void SetRestoreTemporaryFolder(const std::string& folder) { m_restoreTemporaryFolder = folder; }

private:
    CBasePg& m_page;
    double m_range = 10;  // the bar's upper bound R of the running operation
};

class CBasePg : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRefreshTimerMs = 1000;
    static constexpr int kScanWindowMs = 3000;
    static constexpr const char* kNotFoundText =
        "Sensor not found in the network.\n\nIf you have an older version of Vision Sensor,\nPlease enter the IP "
        "Address manually and click [Connect]";
    static constexpr int kFreeTextNotice = 1000;
    static constexpr int kListColumnName = 1;
    static constexpr int kListColumnAddress = 2;
    static constexpr int kListColumnProduct = 3;
    static constexpr int kListColumnVersion = 4;
    static constexpr int kListColumnEthernet = 5;
    static constexpr int kMessageLines = 9;
    // The template's size: 350 by 294 dialog units of its 8-point font.
    static constexpr int kTemplateWidth = 560;
    static constexpr int kTemplateHeight = 500;

    CBasePg(int templateId, const PageContext& context, QWidget* parent = nullptr);
    ~CBasePg() override;

    // The page's disconnected state; with rescan, a new scan starts.
    virtual void ResetPage(bool rescan) = 0;
    // The page's connected or disconnected state, and its busy state while
    // a query or an operation runs: each page enables its own controls.
    virtual void SetConnected(bool connected) = 0;
    virtual void SetBusy() = 0;
    // The page becomes the sheet's current one: disconnected it is reset
    // (the last outcome kept), connected it offers the connected sensor's
    // controls, which a sibling page may have connected; the list is
    // redrawn. Nothing changes while an operation runs.
    virtual void OnSetActive();

    int TemplateId() const { return m_templateId; }
    // The engine operations the page runs (tests answer them).
    void SetOperations(std::unique_ptr<PageOperations> operations) { m_operations = std::move(operations); }
    PageOperations& Operations() { return *m_operations; }
    PageProgrammer& Engine() { return m_engine; }

    // Sensor list and discovery.
    void StartScan();
    // One discovery cycle's replies, kept for the refresh timer; called on
    // the discovery thread.
    void OnDiscover(const std::vector<lmsx::DiscoverPacket>& replies);
    // The timers' work, public so that tests need not wait for them.
    void OnRefreshTimer();
    void OnScanTimer();
    void FillSensorList(const std::vector<lmsx::DiscoverPacket>& discovered);
    void RefreshSensorList();
    void CopySensorRows(const std::vector<SensorRow>& rows);
    void AddSensorRow(const QString& available, const QString& name, const QString& ip, const QString& productId,
                      const QString& firmware, const QString& mac, int index);
    void SelectSensorRow(int row);
    void SetSelectedRow(int row);
    int FindRowByIP(const QString& ip) const;
    int FindRowOfEnteredIP() const;
    bool IsEnteredSensorInUse() const;
    void KeepOnlySensor(const QString& ip);
    void ShowConnectedSensorOnly();
    void DeleteRowsExcept(const QString& ip);

    // The address field: an unparsable text shows 192.168.0.1.
    void SetIPAddressText(const QString& text);
    // False when a field is empty or out of range (the operator has been told).
    bool GetIPAddressText(QString& out);
    // False for an empty text and "localhost"; each dotted part is the signed
    // decimal at its start, blanks skipped, cut to its low 8 bits.
    static bool ParseIPAddress(const QString& text, std::array<uint8_t, 4>& bytes);

    // The sensor the page works with is fixed from the Connect click on,
    // while connected and while an operation runs: discovery then changes
    // neither the list nor the address field.
    bool IsSensorFixed() const { return m_connecting || m_bBusy != 0 || m_bConnected != 0; }

    void EnableAddressEntry(bool enable);
    void EnableSheetClose(bool enable);
    void EnableSheetTabs(bool enable);
    void SetWaitCursor(bool on);
    void SetMediaRoot(const std::string& root);
    const std::string& MediaRoot() const { return m_MediaRoot; }
    // The part of path up to and including its last separator.
    static std::string FolderOf(const std::string& path);
    void RemoveTemporaryFile(const std::string& name);

    // Status area, for the engine's callbacks and the pages.
    void SetStatusPicture(int bitmap);
    void ClearStatus();
    void SetMessageText(const QString& text);
    void PumpMessages();
    void AbortCleanup();
    bool IsPumping() const { return m_pumping; }

    // Notices and questions.
    void ShowError(int code, const QString& text = QString());
    // Why the last operation failed, for a notice of its own: the text of the
    // operations' error code and the detail that names the file or step;
    // empty when there is no code.
    QString OperationFailureText();
    // The error lines of what a backup could not save, one per part; the
    // firmware only when it was to be included.
    static QString ShortfallLines(const BackupShortfall& shortfall, bool firmwareIncluded);
    int AskQuestion(const QString& heading, const QString& text);

    // The start every page's connect shares: false when it ended here,
    // refused for a sensor in use or, when connected, as a disconnect.
    bool BeginConnect();
    // A failed sensor query: reset, prohibition sign and the engine's error.
    void FailConnect(int32_t errorCode);
    // The controls an operation must not leave usable, off.
    void DisableForOperation();

    // Settings and backup names.
    static std::tm LocalNow();
    const FlashlaneSettings& Settings() const { return m_context.settings; }
    std::string MakeBackupFileName(const std::tm& when);
    // The path chosen in the Save As dialog with ".bk" (BackupPathFromChoice),
    // empty when cancelled. A file at that path other than the one the
    // dialog asked about is replaced only when the user says so; No shows
    // the dialog again.
    std::string AskBackupFileName();
    UiServices& Services() { return m_context.services; }

    // State the pages set and read.
    int32_t m_bConnected = 0;
    uint8_t m_bBusy = 0;
    uint8_t m_bManualEntry = 0;
    QString m_CurrentAddress;
    int32_t m_nSelectedRow = -1;
    int32_t m_nPreviousRow = -1;
    std::vector<SensorRow> m_SensorRows;
    int32_t m_bRowsPending = 0;
    int32_t m_bListReady = 0;
    uint8_t m_bCancelRequested = 0;
    SensorIdentity m_SensorIdentity;
    FileEntryList m_TemporaryFiles;
    uint8_t m_bDetailText = 0;
    uint8_t m_bInspectionWarningShown = 0;
    std::vector<lmsx::DiscoverPacket> m_Discovered;
    uint8_t m_bScanWindow = 0;

    // Controls.
    CSortListCtrl* SensorList() const { return m_SensorList; }
    CIPAddrCtl* AddressControl() const { return m_address; }
    QProgressBar* Progress() const { return m_Progress; }
    // The caption left of the progress bar: hidden unless a page shows it.
    QLabel* ProgressCaption() const { return m_progressCaption; }
    QLabel* OperationLabel() const { return m_operationLabel; }
    QLabel* MessageLabel() const { return m_messageLabel; }
    QLabel* StatusPictureLabel() const { return m_picture; }
    QLabel* NotFoundLabel() const { return m_notFound; }
    QPushButton* RefreshButton() const { return m_refreshButton; }
    QPushButton* ConnectButton() const { return m_ConnectButton; }
    QPushButton* CancelButton() const { return m_CancelButton; }
    QPushButton* ExitButton() const { return m_ExitButton; }
    int ShownStatusPicture() const { return m_shownPicture; }

protected:
    // Where a page puts its own controls, between the two groups.
    QVBoxLayout* PageArea() const { return m_pageArea; }
    // The page's first showing; the base's work runs once.
    virtual void OnInitDialog();
    void showEvent(QShowEvent* event) override;

    // What every page's reset does: disconnected, idle, status cleared,
    // address entry on; with rescan, a new scan.
    void ResetToDisconnected(bool rescan);
    // The connect of the backup and restore pages: the start every connect
    // shares, the running-inspection warning (asked once, naming the page's
    // operation), the sensor query, and on success the page's
    // OnSensorConnected. A click while the page is busy does nothing.
    void ConnectSensor(const UpdateQuestion& warning);
    // Reads the address field once, at the Connect click, and fixes it as
    // the sensor of this connect (m_CurrentAddress); false when the field
    // is unreadable (the page is then reset and the operator told).
    bool FixConnectAddress(QString& address);
    // A failed operation's notice: the engine's error text, unless the
    // engine has no code and a notice of the operation already said why.
    void ShowOperationError(int noticesBefore);
    int NoticesShown() const { return m_noticesShown; }
    // The page's own part of a successful ConnectSensor: the hand-over to
    // the linked pages and the page's archive.
    virtual void OnSensorConnected(const QString& address) { (void)address; }
    // What every page's SetConnected shares: Connect and Exit usable, normal
    // cursor, address entry and sensor list only while disconnected, the
    // Connect button's caption, this page and its siblings marked, the
    // sheet's Close and tabs on.
    void ShowConnectionState(bool connected, std::initializer_list<CBasePg*> siblings);
    // ResetToDisconnected and SetConnected with false, the outcome of the
    // last operation (message and picture) staying in view.
    void ResetKeepingOutcome(bool rescan);
    // Runs the reset with the last operation's outcome staying in view.
    void KeepingOutcome(const std::function<void()>& reset);
    // The connected sensor's address and identity, copied to the siblings.
    void HandOverSensor(const QString& address, std::initializer_list<CBasePg*> siblings);
    // The sibling pages that are set, in the order given.
    static std::vector<CBasePg*> PresentPages(std::initializer_list<CBasePg*> pages);

    // Button handlers: Connect and Cancel Operation belong to the pages.
    virtual void OnConnect() {}
    virtual void OnCancelOperation() { m_bCancelRequested = 1; }
    // A click on a row of the list: selects it and shows its address; the
    // pages add what they remember of it.
    virtual void OnSensorListClick(int row);
    void OnExit();

private:
    // What the discovery thread holds of the page. A page registers in its
    // constructor, while a derived page's part is still to be built, and the
    // thread may already run: so it calls this member, whole by then, which
    // reaches the page without a virtual call.
    class DiscoveryListener : public DiscoverUser {
    public:
        explicit DiscoveryListener(CBasePg& page) : m_page(page) {}
        void OnDiscover(const std::vector<lmsx::DiscoverPacket>& replies) override { m_page.OnDiscover(replies); }

    private:
        CBasePg& m_page;
    };

    void BuildControls();
    void ChooseSelection();
    void UpdateListVisibility();
    void SetDetailText(bool on);
    // The page keeps the template's height unless the outcome text needs
    // more to be shown whole: then the page, and its window, grow.
    void FitMessage();
    CFlashdeskPropertySheet* Sheet() const;

    int m_templateId;
    PageContext m_context;
    PageProgrammer m_engine;
    std::unique_ptr<PageOperations> m_operations;
    std::string m_MediaRoot;
    std::array<uint8_t, 4> m_IPBytes{};
    std::mutex m_NewPacketMutex;  // guards m_NewPackets, filled on the discovery thread
    std::vector<lmsx::DiscoverPacket> m_NewPackets;
    DiscoveryListener m_discoveryListener{*this};
    bool m_initialised = false;
    bool m_connecting = false;
    bool m_listStale = false;  // answers arrived while the sensor was fixed
    int m_noticesShown = 0;
    bool m_pumping = false;
    bool m_waitCursor = false;
    int m_shownPicture = 0;

    CSortListCtrl* m_SensorList = nullptr;
    CIPAddrCtl* m_address = nullptr;
    QPushButton* m_refreshButton = nullptr;
    QPushButton* m_ConnectButton = nullptr;
    QLabel* m_operationLabel = nullptr;
    QLabel* m_progressCaption = nullptr;
    QProgressBar* m_Progress = nullptr;
    QLabel* m_messageLabel = nullptr;
    QLabel* m_picture = nullptr;
    QPushButton* m_CancelButton = nullptr;
    QPushButton* m_ExitButton = nullptr;
    QLabel* m_notFound = nullptr;
    QVBoxLayout* m_pageArea = nullptr;
    QTimer* m_refreshTimer = nullptr;
    QTimer* m_scanTimer = nullptr;
};

}  // namespace flashlane
