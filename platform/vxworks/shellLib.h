#pragma once
// The target shell: a login (for telnet), then lines read with echo, each a
// call of a function by name through the system symbol table (symLib.h),
// answered by the result line "value = N = 0xN" and the prompt "-> ". It
// runs on the sensor's console (serial device 0) and in one task per telnet
// connection; what a called function prints goes to the session that called
// it (console.h). Output lines end in CR LF on both.
//
// As on VxWorks, each string argument of a call is copied into a heap block
// of its own (new char[]) that the shell never frees: the called function
// may keep it, or free it with delete[]. A session that ends gives back every
// kernel mutex its task took during the session and still holds.
#include <cstdint>
#include <functional>
#include <string>

#include "vxworks/console.h"
#include "vxworks/loginDelay.h"
#include "vxworks/vxTypes.h"

// The data root's "shell.conf": lines "user=", "password=", "listen=all"
// (telnet on every address instead of the sensor's own), "port=" and
// "console=on" (the shell also reads the console's serial device, which is
// otherwise COM1's comm port alone), "max-sessions=",
// "max-sessions-per-address=", "login-timeout=" and "send-timeout=".
struct ShellSettings {
    std::string user = "target";
    std::string password = "quillmark";
    bool listenOnAll = false;
    uint16_t port = 23;
    bool onConsole = false;
    unsigned maxSessions = 8;           // telnet connections beyond it are refused
    // Telnet connections not yet logged in from one address; beyond it
    // refused too. Below maxSessions, so that one address leaves room for the others.
    unsigned maxSessionsPerAddress = 2;
    unsigned loginTimeoutSeconds = 30;  // a telnet connection not logged in by then is closed
    unsigned sendTimeoutSeconds = 10;   // a telnet client that takes no output for this long is disconnected
    LoginDelayPolicy loginDelay;        // not in the file: the delays are fixed
};
ShellSettings shellSettingsLoad();

// Longest line the shell takes; a longer one is refused whole.
constexpr size_t kShellMaxLine = 1024;

class ShellSession {
public:
    // read: like read(2) on the session's input. out takes the output with "\n"
    // line ends. login: null for none.
    ShellSession(Console* out, std::function<int(char*, size_t)> read, const ShellSettings* login);
    ShellSession(const ShellSession&) = delete;
    ShellSession& operator=(const ShellSession&) = delete;

    // Called with each login attempt's outcome before it is answered; telnet
    // holds the answer back there. The observer's false ends the session
    // unanswered (the client has gone).
    void observeLogin(std::function<bool(bool accepted)> observer) { loginObserver_ = std::move(observer); }
    // Until the input ends, logout, or a failed login.
    void run();
    // One line of input, echoed when echo is set; false when the input has ended.
    bool readLine(std::string* line, bool echo);
    void logout() { loggedOut_ = true; }
    // The session's current folder, for cd, ls, pwd and relative names.
    std::string& folder() { return folder_; }

    // The session of the calling task, or null.
    static ShellSession* current();

private:
    bool login();
    void execute(const std::string& line);
    bool readByte(unsigned char* c);
    void say(const char* text);

    Console* out_;
    std::function<int(char*, size_t)> read_;
    const ShellSettings* login_;
    std::function<bool(bool)> loginObserver_;
    std::string folder_ = "/Tffs0";
    bool loggedOut_ = false;
    bool afterCr_ = false;
    char buffer_[256];
    size_t bufferFill_ = 0;
    size_t bufferPos_ = 0;
};

// Reads one line from fd (STD_IN = 0: the calling task's shell session) into
// string, without its line end, at most maxBytes - 1 characters; the length,
// or -1 when the input has ended.
int fioRdString(int fd, char string[], int maxBytes);

// Puts the shell's own commands (help, lkup, ld, unld, i, cd, ls, pwd, mkdir,
// rmdir, logout, dosFsConfigShow) into the symbol table (the kernel's gunzip
// comes with the board's commands). help also lists the firmware's main entry points that the table
// holds. Once per process.
void shellCommandsAdd();
// The oldest platform's kernel (the PowerPC 860 board) labels a volume's free
// space "available space:" in dosFsConfigShow, the current ones "free space
// on volume:". Chosen at start-up; the current label until then.
void shellOlderDosFsLabels(bool older);
// Runs the shell on the console, serial device 0, in a task of its own.
STATUS shellConsoleStart();
// Listens for telnet at address:port (host order; port 23 becomes 8023 when
// not privileged, 0 a free port) and runs a session task per connection;
// the port bound, or -1.
int shellTelnetStart(uint32_t address, uint16_t port, const ShellSettings& settings);
// Closes the listener and every session; returns once they have ended.
void shellTelnetStop();
