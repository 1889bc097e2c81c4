// The shell session: login, line input with echo and the calls by name.
#include "vxworks/shellLib.h"

#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "vxworks/ioLib.h"
#include "vxworks/kernelCore.h"
#include "vxworks/serviceSettings.h"
#include "vxworks/shellGuard.h"
#include "vxworks/shellParse.h"
#include "vxworks/symLib.h"
#include "vxworks/telnetText.h"

namespace {

// The session whose run() is active on this thread, or null. Commands are plain functions without
// a session parameter and find theirs through it.
thread_local ShellSession* sessionOfThread = nullptr;

// Wrong passwords a connection may try before it is closed.
constexpr int kLoginAttempts = 3;

using ShellFunction = intptr_t (*)(intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t, intptr_t,
                                   intptr_t, intptr_t);

void printValue(int32_t value)
{
    // Shows the same 32 bits signed and unsigned: -1 prints as "value = -1 = 0xffffffff".
    conPrintf("value = %" PRId32 " = 0x%" PRIx32 "\n", value, static_cast<uint32_t>(value));
}

// A string argument's own block, which the called function may keep or free.
// Every block stays listed, so that one kept is no leak to the leak checker;
// the list never frees them.
char* argumentText(const std::string& text)
{
    static std::mutex listLock;
    // Made with new and not destroyed, so the list still refers to every block while the process
    // is shutting down.
    static auto* const handedOut = new std::vector<char*>;
    char* block = new char[text.size() + 1];
    // The extra byte copies the terminating zero, which the called function relies on to find the
    // end.
    std::memcpy(block, text.c_str(), text.size() + 1);
    std::lock_guard<std::mutex> lock(listLock);
    handedOut->push_back(block);
    return block;
}

// Every argument as the machine word the called function reads: integers
// sign-extended, strings as pointers to their characters.
intptr_t argumentWord(const ShellArg& arg)
{
    return arg.isString ? reinterpret_cast<intptr_t>(argumentText(arg.text)) : static_cast<intptr_t>(arg.value);
}

}  // namespace

// Starts from the defaults of ShellSettings and overwrites what the file names; unknown keys are
// ignored. A number out of range keeps the value reached so far, so "login-timeout=0" changes
// nothing.
ShellSettings shellSettingsLoad()
{
    ShellSettings settings;
    for (const auto& [key, value] : serviceSettingsRead("shell.conf")) {
        if (key == "user") {
            settings.user = value;
        } else if (key == "password") {
            settings.password = value;
        } else if (key == "listen") {
            // Only the exact word switches this on; other text, "All" included, switches it off.
            // The console key works the same way with "on".
            settings.listenOnAll = value == "all";
        } else if (key == "console") {
            settings.onConsole = value == "on";
        } else if (key == "port") {
            settings.port = serviceSettingsPort(value, settings.port);
        } else if (key == "max-sessions") {
            settings.maxSessions = serviceSettingsNumber(value, settings.maxSessions, 1, kServiceMaxSessions);
        } else if (key == "max-sessions-per-address") {
            settings.maxSessionsPerAddress =
                serviceSettingsNumber(value, settings.maxSessionsPerAddress, 1, kServiceMaxSessions);
        } else if (key == "login-timeout") {
            settings.loginTimeoutSeconds = serviceSettingsNumber(value, settings.loginTimeoutSeconds, 1, 86400);
        } else if (key == "send-timeout") {
            settings.sendTimeoutSeconds = serviceSettingsNumber(value, settings.sendTimeoutSeconds, 1, 86400);
        }
    }
    return settings;
}

// The session keeps the login pointer rather than a copy, so the settings must outlive it. A null
// pointer means that run() asks for no login.
ShellSession::ShellSession(Console* out, std::function<int(char*, size_t)> read, const ShellSettings* login)
    : out_(out), read_(std::move(read)), login_(login)
{
}

ShellSession* ShellSession::current()
{
    return sessionOfThread;
}

void ShellSession::say(const char* text)
{
    out_->write(text, std::strlen(text));
}

bool ShellSession::readByte(unsigned char* c)
{
    // The source is asked for more only when every buffered byte is used up. An end or error
    // leaves the buffer empty, so a later call asks the source again.
    if (bufferPos_ == bufferFill_) {
        int n = read_(buffer_, sizeof buffer_);
        if (n <= 0) {
            return false;
        }
        bufferFill_ = static_cast<size_t>(n);
        bufferPos_ = 0;
    }
    *c = static_cast<unsigned char>(buffer_[bufferPos_++]);
    return true;
}

// True means a finished line, which may be empty; false means that the input ended before a line
// end came.
bool ShellSession::readLine(std::string* line, bool echo)
{
    line->clear();
    if (shellTaskDeleted()) {
        return false;  // a deleted task's input has ended, whoever reads it
    }
    bool tooLong = false;
    unsigned char c = 0;
    TelnetText telnet;
    while (telnet.next(&c, [this](unsigned char* byte) { return readByte(byte); })) {
        // A CR ends the line at once, so the LF or NUL that may follow is met only by the next
        // call; the member afterCr_ carries that over. With "ls\r\n" the first call returns "ls"
        // and the next one drops the LF instead of returning an empty line.
        bool lineFeedAfterCr = afterCr_ && (c == '\n' || c == '\0');
        afterCr_ = c == '\r';
        if (lineFeedAfterCr) {
            continue;
        }
        if (c == '\r' || c == '\n') {
            if (echo) {
                say("\n");
            }
            // An overlong line is read to its end and handed on as an empty one, so neither its
            // start nor its tail is run as a command.
            if (tooLong) {
                say("line too long\n");
                line->clear();
            }
            return true;
        }
        if (c == '\b' || c == 0x7F) {
            if (!line->empty()) {
                line->pop_back();
                if (echo) {
                    // Steps back, overwrites the character with a blank and steps back again, as a
                    // backspace alone only moves the cursor.
                    say("\b \b");
                }
            }
            continue;
        }
        if (line->size() + 1 >= kShellMaxLine) {
            tooLong = true;
            continue;
        }
        line->push_back(static_cast<char>(c));
        if (echo) {
            out_->write(reinterpret_cast<const char*>(&c), 1);
        }
    }
    return false;
}

bool ShellSession::login()
{
    std::string user;
    std::string password;
    for (int attempt = 0; attempt < kLoginAttempts; ++attempt) {
        say("VxWorks login: ");
        if (!readLine(&user, true)) {
            return false;
        }
        say("Password: ");
        if (!readLine(&password, false)) {
            return false;
        }
        // The password is read without echo, its line end included, so the new line is sent here.
        say("\n");
        const bool accepted = user == login_->user && password == login_->password;
        // The observer hears of every completed attempt and can end the login by returning false,
        // even when the password was right.
        if (loginObserver_ && !loginObserver_(accepted)) {
            return false;
        }
        if (accepted) {
            return true;
        }
        say("Login incorrect\n\n");
    }
    return false;
}

void ShellSession::run()
{
    // What the session's calls took on purpose (semTake of a mutex) nobody
    // else can give back once it has ended, also when another task deletes it.
    struct End {
        // Restored at the end, so a session started from within another one hands the thread back
        // to it.
        ShellSession* outer = sessionOfThread;
        vxk::HeldMark held = vxk::heldMarkTake();
        ~End()
        {
            vxk::heldReleaseSince(held);
            sessionOfThread = outer;
        }
    } end;
    // Must follow the creation of end, which would otherwise save this session as the outer one.
    sessionOfThread = this;
    if (login_ == nullptr || login()) {
        std::string line;
        // A call that deleted its own task comes back here like any other, so the loop has to
        // notice it and let the task end.
        while (!loggedOut_ && !shellTaskDeleted()) {
            say("-> ");
            if (!readLine(&line, true)) {
                break;
            }
            execute(line);
        }
    }
}

void ShellSession::execute(const std::string& line)
{
    ShellCall call;
    std::string error;
    if (!shellParseLine(line, &call, &error)) {
        conPrintf("%s\n", error.c_str());
        return;
    }
    if (call.name.empty()) {
        return;
    }
    char* address = nullptr;
    SYM_TYPE type = 0;
    if (symFindByName(sysSymTbl, call.name.c_str(), &address, &type) != OK) {
        conPrintf("undefined symbol: %s\n", call.name.c_str());
        return;
    }
    // Without the SYM_GLOBAL bit, local and global functions compare alike.
    if ((type & ~SYM_GLOBAL) != SYM_TEXT) {
        // A variable: its address and the word it holds.
        int32_t word = 0;
        // Copied bytewise because a symbol's address need not be aligned for a 32-bit read.
        std::memcpy(&word, address, sizeof word);
        conPrintf("%s = 0x%" PRIxPTR ": ", call.name.c_str(), reinterpret_cast<uintptr_t>(address));
        printValue(word);
        return;
    }
    // Zeroed first, so that arguments not typed arrive as 0.
    intptr_t words[kShellMaxArgs] = {};
    for (size_t i = 0; i < call.args.size(); ++i) {
        words[i] = argumentWord(call.args[i]);
    }
    auto function = reinterpret_cast<ShellFunction>(address);
    intptr_t result = 0;
    const bool returned = shellCallGuarded(call.name.c_str(), [&] {
        result = function(words[0], words[1], words[2], words[3], words[4], words[5], words[6], words[7], words[8],
                          words[9]);
    });
    // After a fault, an exception or a deletion the guard has already printed its report, and
    // result holds no value of the call.
    if (returned && !loggedOut_) {
        printValue(static_cast<int32_t>(result));
    }
}

// Reads one line without its line end and returns its length, 0 for an empty line, or -1 when the
// input has ended. Descriptor 0 within a session means the session's own input, with echo and
// backspace.
int fioRdString(int fd, char string[], int maxBytes)
{
    if (string == nullptr || maxBytes <= 0) {
        return -1;
    }
    std::string line;
    if (fd == 0 && ShellSession::current() != nullptr) {
        if (!ShellSession::current()->readLine(&line, true)) {
            return -1;
        }
    } else {
        char c = 0;
        int n = 0;
        // Reading single bytes leaves everything behind the line feed for the next reader of the
        // descriptor.
        while ((n = ioRead(fd, &c, 1)) == 1 && c != '\n') {
            if (c != '\r') {
                line.push_back(c);
            }
        }
        // A last line without a line feed is still delivered; the call after it gives -1.
        if (n != 1 && line.empty()) {
            return -1;
        }
    }
    // One byte is kept for the terminating zero: with maxBytes 4, "hello" is stored as "hel" and 3
    // returned. The rest of the line is dropped, not kept for the next call.
    size_t length = std::min(line.size(), static_cast<size_t>(maxBytes - 1));
    std::memcpy(string, line.data(), length);
    string[length] = '\0';
    return static_cast<int>(length);
}
