#include "vxworks/ftpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <list>
#include <mutex>
#include <thread>

#include "vxworks/ReplaceTemporary.h"
#include "vxworks/VolumeTemporaryRecord.h"
#include "vxworks/addressSlots.h"
#include "vxworks/atomicReplace.h"
#include "vxworks/ftpProtocol.h"
#include "vxworks/ioLib.h"
#include "vxworks/serviceSettings.h"
#include "vxworks/sockLib.h"

namespace {

constexpr int kDataWaitMs = 30 * 1000;  // for the data connection to open
constexpr int kMaxLoginFailures = 3;
constexpr size_t kChunk = 64 * 1024;
// Commands a client sends during a transfer are read (an ABOR among them)
// and held for after it, up to this much.
constexpr size_t kControlBacklog = 8 * kFtpMaxLine;
// A client stopped mid-upload may end its data connection in order a moment
// before its control connection ends: Python's ftplib stopped by Ctrl-C
// closes the one, then the other as the interpreter exits. The longest look
// at the control connection for that end, before the data's end is taken
// as the file's; a client's next command or QUIT ends it at once.
constexpr std::chrono::milliseconds kUploadEndLook{100};

using SteadyClock = std::chrono::steady_clock;

// How a transfer ended: whole; failed (the data connection broke or
// stalled, the client's control connection ended, the file failed); or
// given up by the client's ABOR.
enum class TransferEnd { whole, failed, aborted };

bool sendAll(int fd, const char* data, size_t size)
{
    while (size > 0) {
        ssize_t sent = send(fd, data, size, MSG_NOSIGNAL);
        if (sent <= 0) {
            if (sent < 0 && errno == EINTR) {
                continue;
            }
            return false;
        }
        data += sent;
        size -= static_cast<size_t>(sent);
    }
    return true;
}

void setTransferTimeouts(int fd, unsigned seconds)
{
    timeval limit{static_cast<time_t>(seconds), 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

// Closes a data connection whose transfer went well only once the client's
// system has acknowledged all of the data and its end (bounded by the
// transfer time-out); the connection ends in the background as before.
// Clients such as curl take a reply that arrives while they still wait for
// an active-mode data connection for a failed transfer: on a loaded machine
// the final reply, sent on another connection, could otherwise overtake a
// data connection the client's system had not yet completed.
void closeOnceTaken(int data, unsigned seconds)
{
    linger wait{1, static_cast<int>(seconds)};
    setsockopt(data, SOL_SOCKET, SO_LINGER, &wait, sizeof wait);
    close(data);
}

// Connects from source to address:port within kDataWaitMs, or -1.
int connectBounded(const sockaddr_in& source, uint32_t address, uint16_t port)
{
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return -1;
    }
    sockaddr_in target = sockInetAddress(address, port);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&source), sizeof source) != 0 ||
        (connect(fd, reinterpret_cast<sockaddr*>(&target), sizeof target) != 0 && errno != EINPROGRESS)) {
        close(fd);
        return -1;
    }
    pollfd wait{fd, POLLOUT, 0};
    int error = 0;
    socklen_t length = sizeof error;
    if (poll(&wait, 1, kDataWaitMs) != 1 || getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// "/" or "/Tffs0": the volume list or a volume, which no client creates or removes.
bool isVolumeRoot(const std::string& name) { return name.find('/', 1) == std::string::npos; }

// Whether the volume takes the name for a new file: looked up as the final
// rename will (errno set when not).
bool nameTaken(const std::string& name)
{
    struct stat st {};
    return ioLstat(name.c_str(), &st) == 0 || errno == ENOENT;
}

class FtpSession {
public:
    // The session holds slot (taken by the caller) until run() returns.
    FtpSession(int control, const std::string& peer, const FtpSettings& settings, LoginDelay& delays,
               AddressSlots& slots, AddressSlots::Id slot)
        : control_(control), settings_(settings), delays_(delays), slots_(slots), slot_(slot), peer_(peer)
    {
    }
    ~FtpSession() { closePassive(); }

    // Serves the client, then gives back the session's slot.
    void run();
    // From another task: ends the session's waits and transfers.
    void interrupt()
    {
        interrupted_ = true;
        shutdown(control_, SHUT_RDWR);
        int data = data_.load();
        if (data >= 0) {
            shutdown(data, SHUT_RDWR);
        }
    }

private:
    bool readLine(std::string& line);
    void takeInput(const char* bytes, size_t size);
    void readControl();
    pollfd controlWait() const;
    void hearControl(short revents);
    bool takeAbort();
    bool holdsQuit() const;
    std::optional<TransferEnd> clientsWord();
    std::optional<TransferEnd> awaitData(int data, short events);
    TransferEnd sendData(int data, const char* bytes, size_t size);
    TransferEnd uploadEnded(size_t linesAtData);
    std::optional<int> timeLeft(SteadyClock::time_point idleEnd);
    void reply(int code, const std::string& text);
    bool handle(const FtpCommand& command);
    bool handleLogin(const FtpCommand& command);
    void handleFolder(const FtpCommand& command);
    void handleData(const FtpCommand& command);
    void handleFile(const FtpCommand& command);
    sockaddr_in reachedAddress() const;
    void enterPassive(bool extended);
    void takePort(const std::string& argument);
    std::optional<std::string> path(const std::string& argument);
    int openData();
    void closePassive();
    void transfer(const std::string& verb, const std::string& name);
    TransferEnd sendFile(FILE* file, int data);
    TransferEnd receiveFile(FILE* file, int data);
    void finish(int data, TransferEnd end);

    int control_;
    FtpSettings settings_;
    LoginDelay& delays_;
    AddressSlots& slots_;
    const AddressSlots::Id slot_;
    std::string peer_;
    std::string buffer_;  // what the client sent on its control connection, not yet handled
    size_t linesTaken_ = 0;  // lines the control connection brought so far
    bool controlEnded_ = false;
    std::string user_;
    bool loggedIn_ = false;
    SteadyClock::time_point loginDeadline_ = SteadyClock::now() + std::chrono::seconds(settings_.loginTimeoutSeconds);
    int failures_ = 0;
    std::string current_ = "/"; // clients name the volume first: "Tffs0/a"
    int passive_ = -1;
    bool active_ = false;
    FtpHostPort activeTarget_;
    std::atomic<int> data_{-1};
    std::atomic<bool> interrupted_{false};
};

bool FtpSession::readLine(std::string& line)
{
    const SteadyClock::time_point idleEnd = SteadyClock::now() + std::chrono::seconds(settings_.idleTimeoutSeconds);
    for (;;) {
        // Checked before buffered lines too: a stream of commands does not stand for a login.
        std::optional<int> waitMs = timeLeft(idleEnd);
        if (!waitMs) {
            return false;
        }
        size_t end = buffer_.find('\n');
        if (end != std::string::npos) {
            line = buffer_.substr(0, end);
            buffer_.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            return true;
        }
        pollfd wait{control_, POLLIN, 0};
        int ready = poll(&wait, 1, *waitMs);
        if (ready <= 0) {
            if (ready == 0 || errno == EINTR) {
                continue;
            }
            return false;
        }
        char chunk[512];
        ssize_t got = recv(control_, chunk, sizeof chunk, 0);
        if (got <= 0) {
            return false;
        }
        takeInput(chunk, static_cast<size_t>(got));
    }
}

void FtpSession::takeInput(const char* bytes, size_t size)
{
    linesTaken_ += static_cast<size_t>(std::count(bytes, bytes + size, '\n'));
    buffer_.append(bytes, size);
    const size_t end = buffer_.rfind('\n');
    const size_t unfinished = end == std::string::npos ? 0 : end + 1;
    if (buffer_.size() - unfinished > kFtpMaxLine + 2) {
        // An overlong line is dropped up to its end; the parser refuses the rest.
        buffer_.replace(unfinished, std::string::npos, kFtpMaxLine + 1, 'x');
    }
}

// Takes in what the control connection holds now, without waiting, up to the
// backlog; controlEnded_ once it closed or broke.
void FtpSession::readControl()
{
    char chunk[512];
    while (!controlEnded_ && buffer_.size() < kControlBacklog) {
        ssize_t got = recv(control_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            break;
        }
        if (got <= 0) {
            controlEnded_ = true;
            break;
        }
        takeInput(chunk, static_cast<size_t>(got));
    }
}

// The wait on the control connection: for its commands up to the backlog,
// beyond it (the rest waits in the connection) only for its end; none once
// it has ended.
pollfd FtpSession::controlWait() const
{
    return {controlEnded_ ? -1 : control_, static_cast<short>(buffer_.size() < kControlBacklog ? POLLIN : POLLRDHUP),
            0};
}

void FtpSession::hearControl(short revents)
{
    if ((revents & POLLIN) != 0) {
        readControl();
    } else if ((revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0) {
        controlEnded_ = true;
    }
}

// Where the first whole line of verb begins in what the client sent, or npos.
size_t heldCommand(const std::string& held, const char* verb)
{
    for (size_t start = 0, end; (end = held.find('\n', start)) != std::string::npos; start = end + 1) {
        std::string line = held.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::optional<FtpCommand> command = ftpParseCommand(line);
        if (command && command->verb == verb) {
            return start;
        }
    }
    return std::string::npos;
}

// Takes the first whole ABOR line out of what the client sent; the other
// commands stay for after the transfer, in their order.
bool FtpSession::takeAbort()
{
    const size_t start = heldCommand(buffer_, "ABOR");
    if (start == std::string::npos) {
        return false;
    }
    buffer_.erase(start, buffer_.find('\n', start) + 1 - start);
    return true;
}

// Whether the client sent QUIT; it is answered after the transfer.
bool FtpSession::holdsQuit() const
{
    return heldCommand(buffer_, "QUIT") != std::string::npos;
}

// What the client's control connection says of the transfer running, from
// what has been taken in: nothing while the client waits for it. A client
// that sends QUIT before the transfer's reply gave up on it: clients that
// see a transfer through read that reply first, while Python's ftplib
// quits at once when an exception (a callback's cancel, Ctrl-C) leaves its
// upload with the data connection closed in order.
std::optional<TransferEnd> FtpSession::clientsWord()
{
    if (interrupted_) {
        return TransferEnd::failed;
    }
    if (takeAbort()) {
        return TransferEnd::aborted;
    }
    if (controlEnded_ || holdsQuit()) {
        return TransferEnd::failed;
    }
    return std::nullopt;
}

// Waits until the data connection is ready for events (or broken), up to
// the data time-out, while reading the control connection. Nothing when
// the data connection is ready, else how the transfer ends.
std::optional<TransferEnd> FtpSession::awaitData(int data, short events)
{
    const SteadyClock::time_point end = SteadyClock::now() + std::chrono::seconds(settings_.dataTimeoutSeconds);
    for (;;) {
        if (std::optional<TransferEnd> word = clientsWord()) {
            return word;
        }
        const int waitMs = sockPollMillisecondsUntil(end);
        if (waitMs == 0) {
            return TransferEnd::failed;
        }
        pollfd waits[2] = {{data, events, 0}, controlWait()};
        const int ready = poll(waits, 2, waitMs);
        if (ready < 0 && errno != EINTR) {
            return TransferEnd::failed;
        }
        if (ready <= 0) {
            continue;
        }
        if (waits[1].revents != 0) {
            hearControl(waits[1].revents);
            continue;  // the client's word first, should both be ready
        }
        if (waits[0].revents != 0) {
            return std::nullopt;
        }
    }
}

TransferEnd FtpSession::sendData(int data, const char* bytes, size_t size)
{
    while (size > 0) {
        if (std::optional<TransferEnd> end = awaitData(data, POLLOUT)) {
            return *end;
        }
        ssize_t sent = send(data, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        if (sent <= 0) {
            return TransferEnd::failed;
        }
        bytes += sent;
        size -= static_cast<size_t>(sent);
    }
    return TransferEnd::whole;
}

// How long to wait for the client at most (milliseconds): until the login
// time-out while not logged in, else until the idle time-out. Nothing once
// that has passed: the client is told so and loses the session and its slot.
std::optional<int> FtpSession::timeLeft(SteadyClock::time_point idleEnd)
{
    const bool loginFirst = !loggedIn_ && loginDeadline_ < idleEnd;
    const int waitMs = sockPollMillisecondsUntil(loginFirst ? loginDeadline_ : idleEnd);
    if (waitMs > 0) {
        return waitMs;
    }
    loginFirst ? reply(421, "Login timeout (" + std::to_string(settings_.loginTimeoutSeconds) +
                                " seconds): closing control connection")
               : reply(421, "Timeout (" + std::to_string(settings_.idleTimeoutSeconds) +
                                " seconds): closing control connection");
    return std::nullopt;
}

void FtpSession::reply(int code, const std::string& text)
{
    std::string line = std::to_string(code) + " " + text + "\r\n";
    sendAll(control_, line.data(), line.size());
}

void FtpSession::run()
{
    // A newcomer of an address that holds its share is greeted once it has its place.
    if (!slots_.waitPlaced(slot_, slots_.placeWait(std::chrono::seconds(settings_.loginTimeoutSeconds),
                                                   settings_.loginDelay.cap), control_)) {
        slots_.give(slot_);
        return;
    }
    loginDeadline_ = SteadyClock::now() + std::chrono::seconds(settings_.loginTimeoutSeconds);
    reply(220, "VxWorks FTP server ready");
    std::string line;
    while (readLine(line)) {
        std::optional<FtpCommand> command = ftpParseCommand(line);
        if (!command) {
            reply(500, "Syntax error, command unrecognized");
        } else if (!handle(*command)) {
            break;
        }
    }
    slots_.give(slot_);
}

bool FtpSession::handle(const FtpCommand& command)
{
    const std::string& verb = command.verb;
    if (verb == "QUIT") {
        reply(221, "Bye...see you later");
        return false;
    }
    if (verb == "USER" || verb == "PASS") {
        return handleLogin(command);
    }
    if (verb == "NOOP") {
        reply(200, "NOOP command successful");
    } else if (verb == "SYST") {
        reply(215, "VxWorks");
    } else if (!loggedIn_) {
        reply(530, "Please login with USER and PASS");
    } else if (verb == "TYPE") {
        bool known = command.argument == "I" || command.argument == "i" || command.argument == "A" ||
                     command.argument == "a" || command.argument == "L 8";
        known ? reply(200, "Type set to " + command.argument) : reply(504, "Type not implemented");
    } else if (verb == "MODE" || verb == "STRU") {
        reply(200, verb + " accepted");
    } else if (verb == "ABOR") {
        // No transfer runs: one that ran was answered already.
        reply(226, "ABOR command successful");
    } else if (verb == "PORT") {
        takePort(command.argument);
    } else if (verb == "PASV" || verb == "EPSV") {
        enterPassive(verb == "EPSV");
    } else if (verb == "LIST" || verb == "NLST" || verb == "RETR" || verb == "STOR") {
        handleData(command);
    } else if (verb == "DELE" || verb == "SIZE") {
        handleFile(command);
    } else {
        handleFolder(command);
    }
    return true;
}

bool FtpSession::handleLogin(const FtpCommand& command)
{
    if (loggedIn_) {
        // Logging in again: the time to do so starts now.
        loginDeadline_ = SteadyClock::now() + std::chrono::seconds(settings_.loginTimeoutSeconds);
    }
    loggedIn_ = false;
    if (command.verb == "USER") {
        user_ = command.argument;
        reply(331, "Password required");
        return true;
    }
    const bool accepted = user_ == settings_.user && command.argument == settings_.password;
    slots_.trying(slot_);
    // A failure makes way from the moment it counts, while its answer is held back.
    if (!delays_.settle(peer_, accepted, control_, [this] { slots_.failed(slot_); })) {
        return false;
    }
    if (accepted) {
        loggedIn_ = true;
        slots_.inUse(slot_);
        reply(230, "User logged in");
        return true;
    }
    reply(530, "Login incorrect");
    return ++failures_ < kMaxLoginFailures;
}

std::optional<std::string> FtpSession::path(const std::string& argument)
{
    std::optional<std::string> name = ftpSensorPath(current_, argument);
    if (!name) {
        reply(550, argument + ": outside the sensor's volumes");
    }
    return name;
}

void FtpSession::handleFolder(const FtpCommand& command)
{
    const std::string& verb = command.verb;
    if (verb == "PWD" || verb == "XPWD") {
        reply(257, "\"" + current_ + "\" is current directory");
        return;
    }
    std::string argument = command.argument;
    if (verb == "CDUP" || verb == "XCUP") {
        argument = current_.substr(0, current_.rfind('/'));
        argument = argument.empty() ? "/" : argument;
    } else if (verb != "CWD" && verb != "XCWD" && verb != "MKD" && verb != "XMKD" && verb != "RMD" && verb != "XRMD") {
        reply(502, "Command not implemented");
        return;
    }
    std::optional<std::string> name = path(argument);
    if (!name) {
        return;
    }
    struct stat st {};
    bool folderCommand = verb != "CWD" && verb != "XCWD";
    if (folderCommand && isVolumeRoot(*name)) {
        reply(550, *name + ": a volume, not a folder");
    } else if (verb == "MKD" || verb == "XMKD") {
        ioMkdir(name->c_str()) == 0 ? reply(257, "\"" + *name + "\" created") : reply(550, "Can't create " + *name);
    } else if (verb == "RMD" || verb == "XRMD") {
        ioRmdir(name->c_str()) == 0 ? reply(250, "RMD command successful") : reply(550, "Can't remove " + *name);
    } else if (*name == "/" || (ioStat(name->c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
        current_ = *name;
        reply(250, "Changed directory to \"" + current_ + "\"");
    } else {
        reply(550, *name + ": No such directory");
    }
}

void FtpSession::handleFile(const FtpCommand& command)
{
    std::optional<std::string> name = path(command.argument);
    if (!name) {
        return;
    }
    struct stat st {};
    if (command.verb == "SIZE") {
        const bool file = ioStat(name->c_str(), &st) == 0 && S_ISREG(st.st_mode);
        file ? reply(213, std::to_string(st.st_size)) : reply(550, *name + ": No such file");
        return;
    }
    // A link goes, never what it leads to: an operator can remove one that leads out of the volume.
    const bool removable = ioLstat(name->c_str(), &st) == 0 && (S_ISREG(st.st_mode) || S_ISLNK(st.st_mode));
    if (removable && ioRemove(name->c_str()) == 0) {
        reply(250, "DELE command successful");
    } else {
        reply(550, *name + ": Can't delete");
    }
}

void FtpSession::takePort(const std::string& argument)
{
    std::optional<FtpHostPort> target = ftpParseHostPort(argument);
    sockaddr_in peer{};
    socklen_t length = sizeof peer;
    getpeername(control_, reinterpret_cast<sockaddr*>(&peer), &length);
    // Data goes only to the client itself: no third-party transfers.
    if (!target || target->address != ntohl(peer.sin_addr.s_addr)) {
        reply(501, "Illegal PORT command");
        return;
    }
    closePassive();
    active_ = true;
    activeTarget_ = *target;
    reply(200, "Port set okay");
}

// The address the client reached, any port: where its data connections
// come from or go to.
sockaddr_in FtpSession::reachedAddress() const
{
    sockaddr_in local{};
    socklen_t length = sizeof local;
    getsockname(control_, reinterpret_cast<sockaddr*>(&local), &length);
    local.sin_port = 0;
    return local;
}

void FtpSession::enterPassive(bool extended)
{
    closePassive();
    active_ = false;
    sockaddr_in local = reachedAddress();
    socklen_t length = sizeof local;
    passive_ = socket(AF_INET, SOCK_STREAM, 0);
    if (passive_ < 0 || bind(passive_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
        listen(passive_, 1) != 0 || getsockname(passive_, reinterpret_cast<sockaddr*>(&local), &length) != 0) {
        closePassive();
        reply(425, "Can't open passive connection");
        return;
    }
    uint32_t address = ntohl(local.sin_addr.s_addr);
    unsigned port = ntohs(local.sin_port);
    char text[96];
    if (extended) {
        std::snprintf(text, sizeof text, "Entering Extended Passive Mode (|||%u|)", port);
        reply(229, text);
    } else {
        std::snprintf(text, sizeof text, "Entering Passive Mode (%u,%u,%u,%u,%u,%u)", address >> 24,
                      (address >> 16) & 255, (address >> 8) & 255, address & 255, port >> 8, port & 255);
        reply(227, text);
    }
}

void FtpSession::closePassive()
{
    if (passive_ >= 0) {
        close(passive_);
        passive_ = -1;
    }
}

int FtpSession::openData()
{
    int data = -1;
    if (active_) {
        // From the address the client reached: clients refuse a data
        // connection from another (the system would pick 127.0.0.1 for a
        // client on this machine).
        data = connectBounded(reachedAddress(), activeTarget_.address, activeTarget_.port);
        active_ = false;
    } else if (passive_ >= 0) {
        // The wait also ends when the control connection closes or the server
        // stops. A data connection already there is taken even then: a
        // client may send its data and QUIT and leave before this runs, and
        // the transfer's end tells that from a client that went away.
        pollfd waits[2] = {{passive_, POLLIN, 0}, {control_, POLLRDHUP, 0}};
        if (poll(waits, 2, kDataWaitMs) > 0 && (waits[0].revents & POLLIN) != 0) {
            data = accept(passive_, nullptr, nullptr);
        }
        closePassive();
    }
    if (data >= 0) {
        setTransferTimeouts(data, settings_.dataTimeoutSeconds);
        data_ = data;
    }
    return data;
}

void FtpSession::finish(int data, TransferEnd end)
{
    data_ = -1;
    if (end == TransferEnd::whole) {
        closeOnceTaken(data, settings_.dataTimeoutSeconds);
        reply(226, "Transfer complete");
        return;
    }
    close(data);
    reply(426, "Connection closed; transfer aborted");
    if (end == TransferEnd::aborted) {
        reply(226, "ABOR command successful");
    }
}

void FtpSession::handleData(const FtpCommand& command)
{
    std::string argument = command.argument;
    const bool listing = command.verb == "LIST" || command.verb == "NLST";
    // Clients send ls options ("-a", "-la"); the listing has no variants to choose.
    if (listing && !argument.empty() && argument[0] == '-') {
        size_t blank = argument.find(' ');
        argument = blank == std::string::npos ? "" : argument.substr(blank + 1);
    }
    if (!listing && argument.empty()) {
        reply(501, "Missing file name");
        return;
    }
    std::optional<std::string> name = path(argument);
    if (name) {
        transfer(command.verb, *name);
    }
    closePassive();
    active_ = false;
}

void FtpSession::transfer(const std::string& verb, const std::string& name)
{
    std::optional<std::string> listing;
    FILE* file = nullptr;
    // An upload goes to a temporary of its own beside the target and
    // replaces the target only when it arrived whole: a failed upload keeps
    // the old file.
    std::unique_ptr<ReplaceTemporary> upload;
    if (verb == "LIST" || verb == "NLST") {
        listing = verb == "LIST" ? ftpListFolder(name) : ftpNameList(name);
    } else if (verb == "STOR" && atomicReplaceNamesTemporary(name)) {
        reply(553, name + ": name reserved for files being written");
        return;
    } else if (verb == "STOR" && !volumeAccepts(name.c_str())) {
        // The upload is written beside its target and renamed over it only at
        // the end: a target behind a link that leaves the volume is refused
        // now, before the client sends anything.
        reply(550, name + ": outside the sensor's volumes");
        return;
    } else if (verb == "STOR" && !nameTaken(name)) {
        // Likewise a name the file system will not take (a component too long).
        reply(553, name + ": " + std::strerror(errno));
        return;
    } else if (name != "/") {
        struct stat st {};
        bool isFolder = ioStat(name.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (!isFolder && verb == "RETR") {
            file = ioFopen(name.c_str(), "rb");
        } else if (!isFolder) {
            upload = std::make_unique<ReplaceTemporary>(name.c_str(), "wb");
            file = upload->stream();
        }
    }
    if (upload != nullptr && file == nullptr && upload->error() == ENFILE) {
        reply(450, name + ": too many files are being written at once; try again later");
        return;
    }
    if (upload != nullptr && file == nullptr && upload->error() == kTemporaryRecordInTheWay) {
        reply(451, name + ": not written: something stands at the name of the record of temporaries in the data "
                          "root (named on the console)");
        return;
    }
    if (!listing && file == nullptr) {
        reply(550, name + ": No such file or directory");
        return;
    }
    reply(150, "Opening BINARY mode data connection");
    int data = openData();
    if (data < 0) {
        if (upload == nullptr && file != nullptr) {
            std::fclose(file);
        }
        reply(425, "Can't build data connection");
        return;
    }
    TransferEnd end = listing ? sendData(data, listing->data(), listing->size())
                              : (verb == "RETR" ? sendFile(file, data) : receiveFile(file, data));
    if (upload != nullptr) {
        if (end == TransferEnd::whole && !upload->commit(true)) {
            end = TransferEnd::failed;
        }
    } else if (file != nullptr && std::fclose(file) != 0 && end == TransferEnd::whole) {
        end = TransferEnd::failed;
    }
    finish(data, end);
}

TransferEnd FtpSession::sendFile(FILE* file, int data)
{
    std::string chunk(kChunk, '\0');
    size_t got;
    while ((got = std::fread(&chunk[0], 1, chunk.size(), file)) > 0) {
        TransferEnd end = sendData(data, chunk.data(), got);
        if (end != TransferEnd::whole) {
            return end;
        }
    }
    return std::ferror(file) == 0 ? TransferEnd::whole : TransferEnd::failed;
}

TransferEnd FtpSession::receiveFile(FILE* file, int data)
{
    std::string chunk(kChunk, '\0');
    // The client's lines before its last data came: those after them came
    // with the last data or after it (a wait takes the control connection's
    // lines first).
    size_t linesAtData = linesTaken_;
    for (;;) {
        const size_t linesBeforeWait = linesTaken_;
        if (std::optional<TransferEnd> end = awaitData(data, POLLIN)) {
            return *end;
        }
        ssize_t got = recv(data, &chunk[0], chunk.size(), MSG_DONTWAIT);
        if (got == 0) {
            return uploadEnded(linesAtData);
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
            continue;
        }
        if (got < 0 || std::fwrite(chunk.data(), 1, static_cast<size_t>(got), file) != static_cast<size_t>(got)) {
            return TransferEnd::failed;
        }
        linesAtData = linesBeforeWait;
    }
}

// The data connection's orderly end, the only sign of a file's end in
// stream mode, is a whole upload from a client that waits for its reply:
// not from one whose control connection ends within the look (a client
// killed or stopped ends both), nor one that sent QUIT or ABOR, nor the
// end the server's stop gives the connection. A command the client sent
// with or after its last data (linesAtData: the lines taken in before it)
// shows it took the upload as done and ends the look; one sent amid the
// data (a keep-alive) does not. A command line begun meanwhile is awaited to its
// end (bounded by the data time-out): the interrupt and Synch that clients
// send before ABOR come first.
TransferEnd FtpSession::uploadEnded(size_t linesAtData)
{
    const SteadyClock::time_point lookEnd = SteadyClock::now() + kUploadEndLook;
    const SteadyClock::time_point lineEnd = SteadyClock::now() + std::chrono::seconds(settings_.dataTimeoutSeconds);
    for (;;) {
        if (std::optional<TransferEnd> word = clientsWord()) {
            return *word;
        }
        if (linesTaken_ > linesAtData) {
            return TransferEnd::whole;
        }
        const bool lineBegun = !buffer_.empty() && buffer_.back() != '\n' && buffer_.size() < kControlBacklog;
        const int waitMs = sockPollMillisecondsUntil(lineBegun ? lineEnd : lookEnd);
        if (waitMs == 0) {
            return TransferEnd::whole;
        }
        pollfd wait = controlWait();
        const int ready = poll(&wait, 1, waitMs);
        if (ready < 0 && errno != EINTR) {
            return TransferEnd::failed;
        }
        if (ready > 0) {
            hearControl(wait.revents);
        }
    }
}

struct SessionSlot {
    int control;
    std::unique_ptr<FtpSession> session;
    std::thread task;
    std::atomic<bool> done{false};
};

} // namespace

struct FtpServer::State {
    int listener = -1;
    FtpSettings settings;
    std::unique_ptr<LoginDelay> delays;
    std::unique_ptr<AddressSlots> slots;
    std::thread acceptor;
    std::mutex mutex;
    std::list<SessionSlot> sessions;

    void acceptLoop();
    void reapLocked();
};

void FtpServer::State::reapLocked()
{
    for (auto slot = sessions.begin(); slot != sessions.end();) {
        if (slot->done) {
            slot->task.join();
            close(slot->control);
            slot = sessions.erase(slot);
        } else {
            ++slot;
        }
    }
}

void FtpServer::State::acceptLoop()
{
    for (;;) {
        int control = accept(listener, nullptr, nullptr);
        if (control < 0) {
            if (errno == EINTR || errno == ECONNABORTED) {
                continue;
            }
            return;
        }
        std::lock_guard<std::mutex> lock(mutex);
        reapLocked();
        const std::string peer = loginDelayPeer(control);
        // A session replaced by a newcomer ends as a client that hangs up
        // would; its descriptor stays open until its slot has been given back.
        const AddressSlots::Id id = slots->take(peer, [control] { shutdown(control, SHUT_RDWR); });
        if (id == 0) {
            static const char busy[] = "421 Too many users, try again later\r\n";
            sendAll(control, busy, sizeof busy - 1);
            close(control);
            continue;
        }
        // Replies go out as whole lines; without this the reply after a
        // transfer waits for the client's delayed acknowledgement of the one
        // before it (about 40 ms a transfer).
        int yes = 1;
        setsockopt(control, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        // Clients send ABOR as urgent data (Python's ftplib marks its line
        // feed so): kept in line, or the command would lose its line end,
        // get no reply and swallow the next command.
        setsockopt(control, SOL_SOCKET, SO_OOBINLINE, &yes, sizeof yes);
        SessionSlot& slot = sessions.emplace_back();
        slot.control = control;
        slot.session = std::make_unique<FtpSession>(control, peer, settings, *delays, *slots, id);
        slot.task = std::thread([&slot] {
            slot.session->run();
            shutdown(slot.control, SHUT_RDWR);
            slot.done = true;
        });
    }
}

FtpServer::FtpServer() : state_(std::make_unique<State>()) {}

FtpServer::~FtpServer()
{
    stop();
}

int FtpServer::start(uint32_t address, uint16_t port, const FtpSettings& settings)
{
    stop();
    state_->settings = settings;
    state_->delays = std::make_unique<LoginDelay>(settings.loginDelay);
    state_->slots = std::make_unique<AddressSlots>(
        settings.maxSessionsPerAddress, settings.maxSessions, AddressSlots::Share::notInUse,
        [delays = state_->delays.get()](const std::string& address) { return delays->failing(address); });
    state_->listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (state_->listener < 0) {
        return -1;
    }
    int yes = 1;
    setsockopt(state_->listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    int bound = sockBindService(state_->listener, address, port);
    if (bound < 0 || listen(state_->listener, kSockServiceBacklog) != 0) {
        int error = errno;
        close(state_->listener);
        state_->listener = -1;
        errno = error;
        return -1;
    }
    state_->acceptor = std::thread([state = state_.get()] {
        state->acceptLoop();
    });
    return bound;
}

bool FtpServer::loginFailing(const std::string& address) const
{
    return state_->delays != nullptr && state_->delays->failing(address);
}

void FtpServer::stop()
{
    if (state_->listener < 0) {
        return;
    }
    shutdown(state_->listener, SHUT_RDWR);
    state_->acceptor.join();
    close(state_->listener);
    state_->listener = -1;
    std::lock_guard<std::mutex> lock(state_->mutex);
    state_->delays->stop();
    for (SessionSlot& slot : state_->sessions) {
        slot.session->interrupt();
    }
    for (SessionSlot& slot : state_->sessions) {
        slot.task.join();
        close(slot.control);
    }
    state_->sessions.clear();
}

FtpSettings ftpSettingsLoad()
{
    FtpSettings settings;
    for (const auto& [key, value] : serviceSettingsRead("ftp.conf")) {
        if (key == "user") {
            settings.user = value;
        } else if (key == "password") {
            settings.password = value;
        } else if (key == "listen") {
            settings.listenOnAll = value == "all";
        } else if (key == "port") {
            settings.port = serviceSettingsPort(value, settings.port);
        } else if (key == "max-sessions") {
            settings.maxSessions = serviceSettingsNumber(value, settings.maxSessions, 1, kServiceMaxSessions);
        } else if (key == "max-sessions-per-address") {
            settings.maxSessionsPerAddress =
                serviceSettingsNumber(value, settings.maxSessionsPerAddress, 1, kServiceMaxSessions);
        } else if (key == "login-timeout") {
            settings.loginTimeoutSeconds = serviceSettingsNumber(value, settings.loginTimeoutSeconds, 1, 86400);
        } else if (key == "idle-timeout") {
            settings.idleTimeoutSeconds = serviceSettingsNumber(value, settings.idleTimeoutSeconds, 1, 86400);
        }
    }
    return settings;
}
