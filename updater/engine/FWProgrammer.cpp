/*
 * Opens and closes the updater's two connections to a sensor, FTP and a Telnet shell, and holds
 * the file lists and error state of a run. Connect opens FTP first when asked, then the shell, and
 * finishes with the login. The steps report through Progress, and a step that fails returns
 * through Fail, which records the error code. Disconnect, which the destructor also calls, takes
 * both connections down again.
 */
#include "engine/FWProgrammer.h"

#include "engine/CurlFtpConnection.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <initializer_list>
#include <new>
#include <thread>
#include <utility>

namespace flashlane {

namespace {

// The connector's error text is cut to this many characters before it is searched, so a phrase
// beyond them does not count.
constexpr size_t kMaxFtpMessage = 1024;

// The codes have a gap after 31 and go on at 34, so a name is found by comparing codes, not by
// index. The array size must be changed along with the entries.
constexpr std::array<std::pair<int, const char*>, 33> kOperationNames{{
    {1, "Establishing Connection..."},
    {2, "Disconnecting..."},
    {3, "Placing Sensor Files In Install Mode..."},
    {4, "Searching For Sensor Files..."},
    {5, "Searching For Sensor Files..."},
    {6, "Obtaining Sensor Physical Address..."},
    {7, "Searching For Inspection Files..."},
    {8, "Query Sensor File Checksums..."},
    {9, "Query Update File Checksums..."},
    {10, "Installing Update Interface..."},
    {11, "Processing BOOTROM..."},
    {12, "Verifying Installing Media..."},
    {13, "Defaulting Hardware Configuration..."},
    {14, "Erasing Local Files..."},
    {15, "Erasing Obsolete Sensor Files..."},
    {16, "Erasing Temporary Files..."},
    {17, "Erasing Obsolete Inspection Files..."},
    {18, "Writing New Files To Sensor..."},
    {19, "Gathering Information From Sensor..."},
    {20, "Verifying Installed Files..."},
    {21, "Initiating Reboot Sequence..."},
    {22, "Sensor Rebooting (DO NOT Cycle Power)..."},
    {23, "Verifying Sensor Restarted..."},
    {24, "Optimizing Flash..."},
    {25, "Verifying Backup Archive.."},
    {26, "Querying Configuration Data.."},
    {27, "Backing Up System Firmware.."},
    {28, "Backing Up Inspection Data.."},
    {29, "Restoring System Firmware.."},
    {30, "Restoring Inspection Data.."},
    {31, "Coverting Inspection Trigger Timing"},
    {34, "Checking Camera Head Version"},
    {35, "Updating Camera Head (DO NOT Cycle Power)..."},
}};

// Builds entries that carry a name alone; their other fields stay empty or zero and say nothing
// about the real file.
FileEntryList NamesOnly(std::initializer_list<const char*> names)
{
    FileEntryList list;
    for (const char* name : names) {
        list.entries.emplace_back("", name, 0, "");
    }
    return list;
}

// How often the new shell connection is looked at until it is reported.
constexpr int kConfirmStepMs = 10;

void SleepMs(int ms)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

}  // namespace

std::string OperationName(int operation)
{
    for (const auto& [code, name] : kOperationNames) {
        if (code == operation) {
            return name;
        }
    }
    // A code without an entry, such as 32, gives an empty text rather than an error.
    return "";
}

FWProgrammer::FWProgrammer() : m_ftpConnector(CurlFtpConnector())
{
    Reset();
}

FWProgrammer::~FWProgrammer()
{
    HoldCommandPort("", false);
    Disconnect();
}

// Clears what a run has gathered but leaves the connections, the login flag and the connector
// alone, so it does not disconnect. The catalogue and the fixed lists are empty afterwards until
// BuildCatalogue fills them again.
void FWProgrammer::Reset()
{
    m_catalogue.Clear();
    m_fixed = FixedFileLists();
    m_sensorFiles.clear();
    m_sensorFolders.clear();
    m_inspRootListing = FolderListing();
    m_configListing = FolderListing();
    m_localWorkFolder.clear();
    m_freedBytes = 0;
    m_neededBytes = 0;
    m_rebootNeeded = 0;
    m_errorCode = EngineError::kNone;
    m_errorDetail.clear();
    m_missingFirmware.clear();
}

// The fixed lists are assigned rather than appended to, so a second call does not double their
// names.
void FWProgrammer::BuildCatalogue()
{
    m_catalogue.Build();
    m_fixed.hardwareConfiguration = NamesOnly({"HWCONFIG.KEY"});
    m_fixed.bootInformation = NamesOnly({"Bootup.txt"});
    m_fixed.systemArchive = NamesOnly({"LMSX_SYS.NVA", "LMSX_SYS.NVB", "LMSX_SYS.NVM"});
    m_fixed.oldestPlatform = NamesOnly({"ZLIB.OUT", "QORLINEX.ZIP", "HBFLEX.ZIP"});
    m_fixed.kernel = NamesOnly({"VXWORKS.SYM", "VXWORKS"});
    m_fixed.bootRom = NamesOnly({"BOOTROM.BIN"});
    m_fixed.kept = NamesOnly({"LMSX.CAM", "SYSERR.LOG"});
    m_fixed.installation = NamesOnly({"InstallFlashFiles", "insprootcpy2cam"});
    m_fixed.excluded = NamesOnly({"ws_ftp.log", "vssver.scc", "mssccprj.scc"});
}

void FWProgrammer::Progress(const std::string& text, int position, int total)
{
    ReportStatus(kOperationConnect, Phase::Progress, text, position, total);
}

// Always returns false, so that a step can report and leave in one statement. The code is stored
// before the report goes out, so it is already in place for whoever handles the report.
bool FWProgrammer::Fail(int32_t error, const std::string& text)
{
    m_errorCode = error;
    ReportStatus(kOperationConnect, Phase::Failure, text, 0, 0);
    return false;
}

// May be called with no connection open: it then just clears the session flag, which ConnectFtp
// relies on when the connector has returned null.
void FWProgrammer::CloseFtp()
{
    if (m_ftp) {
        m_ftp->Close();
        m_ftp.reset();
    }
    m_internetSession = false;
}

bool FWProgrammer::Connect(const std::string& address, bool withFtp)
{
    // The two extra steps with FTP are the session and the connection that ConnectFtp reports.
    const int total = withFtp ? 9 : 7;
    // Stays 1 until both connections are up and the login is through; Disconnect reads it to
    // decide whether a logout is due.
    m_loginIncomplete = 1;
    ReportStatus(kOperationConnect, Phase::Start, "", 0, total);
    if (withFtp && !ConnectFtp(address)) {
        return false;
    }
    // ConnectShell leaves its client in place when it fails, so the cleanup is done here. FTP is
    // closed as well, even if withFtp is false, so a failed shell leaves neither connection open.
    if (!ConnectShell(address, total)) {
        m_shell.reset();
        CloseFtp();
        return false;
    }
    m_loginIncomplete = 0;
    m_serialConsoleOpen = 0;
    ReportStatus(kOperationConnect, Phase::Done, "", total, total);
    return true;
}

bool FWProgrammer::ConnectFtp(const std::string& address)
{
    const int total = 9;
    Progress("Creating Internet Session", 0, total);
    // The internet session is the configured FTP connector.
    if (!m_ftpConnector) {
        return Fail(EngineError::kInternetSession, "Error Creating FTP Session");
    }
    m_internetSession = true;
    Progress("Internet Session Created", 1, total);
    Progress("Getting FTP Connection", 0, total);
    std::string message;
    m_ftp = m_ftpConnector(address, m_login, message);
    if (!m_ftp) {
        // The minimum matters because resize would pad a shorter text with null characters: 200
        // characters stay 200, while 3000 become 1024.
        message.resize(std::min(message.size(), kMaxFtpMessage));
        CloseFtp();
        // The connector gives its reason as text alone, so a refused login is told from other
        // failures by these exact phrases. Any other wording is reported as a connection error.
        const bool refused = message.find("The login request was denied") != std::string::npos ||
                             message.find("The password was not allowed") != std::string::npos;
        return Fail(refused ? EngineError::kFtpLoginRefused : EngineError::kFtpConnection,
                    "Error Creating FTP Connection");
    }
    Progress("FTP Connection Received", 1, total);
    return true;
}

bool FWProgrammer::ConnectShell(const std::string& address, int total)
{
    Progress("Initializing Telnet Socket", 0, total);
    // The socket library has to be started before Create below can make a socket; a result other
    // than zero means it did not start.
    if (CWinSock2Async::SocketInit() != 0) {
        return Fail(EngineError::kSocketLibrary, "Error Initializing Socket");
    }
    Progress("Telnet Socked Initialized", 1, total);
    Progress("Allocating Telnet Client", 0, total);
    // With nothrow, a failed allocation gives null and is reported like the other failures instead
    // of throwing.
    m_shell.reset(new (std::nothrow) CSockClient(m_waits));
    if (!m_shell) {
        return Fail(EngineError::kShellClient, "Error Allocating Telnet Connection");
    }
    Progress("Telnet Client Allocated", 1, total);
    Progress("Creating Telnet Client", 0, total);
    if (!m_shell->Create()) {
        return Fail(EngineError::kShellSocket, "Error Creating Telnet Connection");
    }
    Progress("Telnet Client Created", 1, total);
    Progress("Establishing Telnet Connection", 0, total);
    if (!m_shell->Connect(address, m_shellPort)) {
        return Fail(EngineError::kShellConnect, "Error Establishing Telnet Connection");
    }
    Progress("Telnet Connection Established", 1, total);
    Progress("Confirming Telnet Connection", 0, total);
    bool connected = false;
    // Looks at the socket until it reports the connection, at most 100 times with the default 1000
    // ms and steps of 10 ms. The count adds up the requested sleeps, not the clock, so the real
    // wait can be longer. A wait divided down to 1 ms still gets one look.
    for (int waited = 0; waited < m_waits.connectConfirmMs && !connected; waited += kConfirmStepMs) {
        connected = m_shell->IsConnected();
        if (!connected) {
            SleepMs(kConfirmStepMs);
        }
    }
    if (!connected) {
        // Shares its error code with the three login failures below; the text tells them apart.
        return Fail(EngineError::kShellLogin, "Telnet Connection Not Responding");
    }
    Progress("Telnet Connection Confirmed", 1, total);
    const LoginResult login = RunShellLogin(
        *m_shell, m_login, [this, total](const std::string& text, int position) { Progress(text, position, total); });
    // There is no default case: NoShellPrompt leaves the switch for the failure at the end, so a
    // value not listed here would count as a failure too.
    switch (login) {
    case LoginResult::Ok:
        return true;
    case LoginResult::NoLoginPrompt:
        return Fail(EngineError::kShellLogin, "Telnet Login Prompt Not Received");
    case LoginResult::NoPasswordPrompt:
        return Fail(EngineError::kShellLogin, "Telnet Password Prompt Not Received");
    case LoginResult::NoShellPrompt:
        break;
    }
    return Fail(EngineError::kShellLogin, "Telnet Shell Prompt Not Received");
}

void FWProgrammer::Disconnect()
{
    if (m_shell) {
        // Logout is sent only after a complete login, since before that no shell prompt is known
        // to be there to take it. The pause has to come before the reset, which destroys the
        // client.
        if (m_loginIncomplete == 0) {
            m_shell->ClearBuffer();
            m_shell->SendString("logout\n");
            Pause(m_waits.logoutMs);
        }
        m_shell.reset();
    }
    CloseFtp();
    // With the flags cleared and both pointers empty, a repeated call, such as the destructor's
    // after an explicit Disconnect, sends nothing and does not pause.
    m_loginIncomplete = 0;
    m_serialConsoleOpen = 0;
}

}  // namespace flashlane
