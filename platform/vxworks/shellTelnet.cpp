// Where the shell runs: the console's serial device, and one task per telnet
// connection with its own console, up to a cap, and up to a smaller one for
// the connections of one address not yet logged in (addressSlots.h). A telnet
// connection must log in within a time-out, and a wrong password is answered
// after a delay that grows with the failures from its address.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "vxworks/addressSlots.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"
#include "vxworks/semLib.h"
#include "vxworks/shellGuard.h"
#include "vxworks/shellLib.h"
#include "vxworks/socketConsole.h"
#include "vxworks/sockLib.h"
#include "vxworks/taskLib.h"

namespace {

// Below the firmware's tasks: a command that needs more raises its own priority.
constexpr int kShellPriority = 100;
// Below the sessions: tasks of one priority take turns only as they block,
// and connections arriving without a break would keep the listener from
// blocking, so that on one core no session could read its login meanwhile.
constexpr int kListenerPriority = kShellPriority + 1;
constexpr int kShellStackSize = 64 * 1024;

struct TelnetState {
    std::mutex mutex;
    ShellSettings settings;
    int listener = -1;
    int wake[2] = {-1, -1};
    int acceptTask = 0;
    std::set<int> sessions;  // connection descriptors of the running sessions
    SEM_ID sessionsEnded = nullptr;
    std::unique_ptr<LoginDelay> delays;
    std::unique_ptr<AddressSlots> slots;
};

TelnetState& telnet()
{
    static auto* state = new TelnetState;
    return *state;
}

// Gives back what a telnet session holds however its task ends: the session
// ended, or another task deleted it (its stack unwinds through here).
struct SessionEnd {
    int fd;
    SocketConsole& console;
    AddressSlots& slots;
    AddressSlots::Id slot;

    ~SessionEnd()
    {
        // Before the descriptor closes: a newcomer replaces a session through it.
        slots.give(slot);
        // The client sees its connection end now, and tasks the session
        // spawned stop waiting to print to it.
        console.hangUp();
        consoleSet(0, nullptr);
        consoleDetach(&console);
        std::lock_guard<std::mutex> lock(telnet().mutex);
        telnet().sessions.erase(fd);
        ::close(fd);
        semGive(telnet().sessionsEnded);
    }
};

int sessionTask(intptr_t fdArg, intptr_t slotArg)
{
    int fd = static_cast<int>(fdArg);
    const auto slot = static_cast<AddressSlots::Id>(slotArg);
    ShellSettings settings;
    LoginDelay* delays = nullptr;
    AddressSlots* slots = nullptr;
    {
        std::lock_guard<std::mutex> lock(telnet().mutex);
        settings = telnet().settings;
        delays = telnet().delays.get();
        slots = telnet().slots.get();
    }
    SocketConsole console(fd, std::chrono::seconds(settings.sendTimeoutSeconds));
    consoleSet(0, &console);
    const std::string peer = loginDelayPeer(fd);
    SessionEnd end{fd, console, *slots, slot};
    // A newcomer of an address that holds its share is greeted once it has its place.
    if (!slots->waitPlaced(slot, slots->placeWait(std::chrono::seconds(settings.loginTimeoutSeconds),
                                                  settings.loginDelay.cap), fd)) {
        return 0;
    }
    const auto loginDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(settings.loginTimeoutSeconds);
    bool loggedIn = false;
    ShellSession session(&console, [&](char* buffer, size_t size) {
        if (!loggedIn && !sockReadyBefore(fd, POLLIN, loginDeadline)) {
            const std::string notice =
                "\nLogin timed out after " + std::to_string(settings.loginTimeoutSeconds) + " seconds\n";
            console.write(notice.data(), notice.size());
            return 0;
        }
        ssize_t n;
        do {
            n = ::recv(fd, buffer, size, 0);
        } while (n < 0 && errno == EINTR);
        return static_cast<int>(n);
    }, &settings);
    session.observeLogin([&](bool accepted) {
        slots->trying(slot);
        // A failure makes way from the moment it counts, while its answer is held back.
        if (!delays->settle(peer, accepted, fd, [&] { slots->failed(slot); })) {
            return false;
        }
        if (accepted) {
            loggedIn = true;
            slots->inUse(slot);
        }
        return true;
    });
    session.run();
    return 0;
}

int acceptTask()
{
    TelnetState& state = telnet();
    for (;;) {
        pollfd fds[2] = {{state.listener, POLLIN, 0}, {state.wake[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return 0;
        }
        if (fds[1].revents != 0) {
            return 0;
        }
        int fd = ::accept4(state.listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        std::lock_guard<std::mutex> lock(state.mutex);
        // A session replaced by a newcomer ends as a client that hangs up would.
        const AddressSlots::Id slot = state.slots->take(loginDelayPeer(fd), [fd] { ::shutdown(fd, SHUT_RDWR); });
        if (slot == 0) {
            static const char busy[] = "Too many telnet sessions, try again later\r\n";
            [[maybe_unused]] ssize_t sent = ::send(fd, busy, sizeof busy - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
            ::close(fd);
            continue;
        }
        state.sessions.insert(fd);
        if (taskSpawn("tShell", kShellPriority, 0, kShellStackSize, sessionTask, fd,
                      static_cast<intptr_t>(slot)) == ERROR) {
            state.sessions.erase(fd);
            state.slots->give(slot);
            ::close(fd);
        }
    }
}

STATUS spawnConsoleShell();

int consoleShellTask()
{
    int fd = ioOpen("/tyCo/0", O_RDWR, 0);
    if (fd < 0) {
        return 0;
    }
    // The console's output is the process's standard output, which serial device 0 copies.
    ShellSession session(consoleGet(), [fd](char* buffer, size_t size) { return ioRead(fd, buffer, size); },
                         nullptr);
    session.run();
    ioClose(fd);
    if (shellTaskDeleted()) {
        spawnConsoleShell();  // the console is never left without a shell
    }
    return 0;
}

STATUS spawnConsoleShell()
{
    return taskSpawn("tShell0", kShellPriority, 0, kShellStackSize, consoleShellTask) == ERROR ? ERROR : OK;
}

}  // namespace

STATUS shellConsoleStart()
{
    shellCommandsAdd();
    return spawnConsoleShell();
}

int shellTelnetStart(uint32_t address, uint16_t port, const ShellSettings& settings)
{
    shellCommandsAdd();
    TelnetState& state = telnet();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.listener >= 0) {
        return -1;
    }
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    int bound = fd < 0 ? -1 : sockBindService(fd, address, port);
    if (bound < 0 || ::listen(fd, kSockServiceBacklog) != 0 || ::pipe2(state.wake, O_CLOEXEC) != 0) {
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    state.settings = settings;
    state.delays = std::make_unique<LoginDelay>(settings.loginDelay);
    state.slots = std::make_unique<AddressSlots>(
        settings.maxSessionsPerAddress, settings.maxSessions, AddressSlots::Share::notInUse,
        [delays = state.delays.get()](const std::string& address) { return delays->failing(address); });
    state.listener = fd;
    if (state.sessionsEnded == nullptr) {
        state.sessionsEnded = semBCreate(SEM_Q_FIFO, SEM_EMPTY);
    }
    state.acceptTask = taskSpawn("tTelnetd", kListenerPriority, 0, kShellStackSize, acceptTask);
    return bound;
}

void shellTelnetStop()
{
    TelnetState& state = telnet();
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.listener < 0) {
            return;
        }
        char byte = 0;
        [[maybe_unused]] ssize_t n = ::write(state.wake[1], &byte, 1);
        state.delays->stop();
    }
    while (taskIdVerify(state.acceptTask) == OK) {
        taskDelay(1);
    }
    std::unique_lock<std::mutex> lock(state.mutex);
    ::close(state.listener);
    ::close(state.wake[0]);
    ::close(state.wake[1]);
    state.listener = -1;
    for (int fd : state.sessions) {
        ::shutdown(fd, SHUT_RDWR);
    }
    while (!state.sessions.empty()) {
        lock.unlock();
        semTake(state.sessionsEnded, 1);
        lock.lock();
    }
}
