// Serial devices over pseudo-terminals. The sensor's end is the master; the
// process keeps the slave open as well, so the master never reads a hang-up
// while no terminal program is attached, and the outside end is found by a
// link under the data root.
#include "vxworks/ttyDev.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <vector>

#include "vxworks/ioLib.h"
#include "vxworks/kernelCore.h"
#include "vxworks/ttyDevIo.h"

namespace {

constexpr int kChannels = 2;

struct Channel {
    int master = -1;
    int slave = -1;
    std::string slavePath;
    std::mutex lock;  // guards the members below
    // Cancelling bumps the generation and wakes every blocked call through its own eventfd.
    uint64_t generation = 0;
    std::vector<int> waiters;
    int lineSettings = SIO_CS8 | SIO_PARITY_NONE | SIO_STOP_1;  // SIO_HW_OPTS_SET values
    bool readsHeld = false;  // the polled driver has the line (ttyHoldReads)
    std::function<void()> peerService;
};

std::mutex devicesLock;  // guards channel creation and the descriptor table
Channel channels[kChannels];
std::map<int, int> openFds;  // descriptor -> channel

constexpr int kSizes = SIO_CS5 | SIO_CS6 | SIO_CS7 | SIO_CS8;
constexpr int kParities = SIO_PARITY_NONE | SIO_PARITY_EVEN | SIO_PARITY_ODD | SIO_PARITY_MARK | SIO_PARITY_SPACE;
constexpr int kStops = SIO_STOP_1 | SIO_STOP_1_5 | SIO_STOP_2;

// Merges one SIO_HW_OPTS_SET value (data bits, parity or stop bits, at most
// one choice of each) into the device's settings; false for anything else.
bool mergeLineSettings(int& settings, intptr_t value)
{
    auto single = [](intptr_t v) { return (v & (v - 1)) == 0; };
    if (value <= 0 || (value & ~intptr_t{kSizes | kParities | kStops}) != 0 || !single(value & kSizes) ||
        !single(value & kParities) || !single(value & kStops)) {
        return false;
    }
    for (int group : {kSizes, kParities, kStops}) {
        if (value & group) {
            settings = (settings & ~group) | static_cast<int>(value & group);
        }
    }
    return true;
}

void applyLineSettings(termios& t, int settings)
{
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    t.c_cflag |= (settings & SIO_CS5) ? CS5 : (settings & SIO_CS6) ? CS6 : (settings & SIO_CS7) ? CS7 : CS8;
    if (settings & SIO_PARITY_EVEN) {
        t.c_cflag |= PARENB;
    } else if (settings & SIO_PARITY_ODD) {
        t.c_cflag |= PARENB | PARODD;
    } else if (settings & SIO_PARITY_MARK) {
        t.c_cflag |= PARENB | PARODD | CMSPAR;
    } else if (settings & SIO_PARITY_SPACE) {
        t.c_cflag |= PARENB | CMSPAR;
    }
    // termios has no 1.5 stop bits; a UART gives 1.5 for CSTOPB at 5 data bits.
    if (settings & (SIO_STOP_1_5 | SIO_STOP_2)) {
        t.c_cflag |= CSTOPB;
    }
}

bool createPty(Channel& c)
{
    int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0) {
        return false;
    }
    char name[128];
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        close(master);
        return false;
    }
    int slave = open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slave < 0) {
        close(master);
        return false;
    }
    // Raw from the start: an echoing line discipline would hand the sensor its own output back.
    termios t{};
    tcgetattr(slave, &t);
    cfmakeraw(&t);
    applyLineSettings(t, c.lineSettings);
    tcsetattr(slave, TCSANOW, &t);
    // Blocking is done by poll in ttyRead/ttyWrite, where a cancel or a deletion can interrupt it.
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    c.master = master;
    c.slave = slave;
    c.slavePath = name;
    return true;
}

bool ensureDevices()
{
    std::lock_guard guard(devicesLock);
    for (Channel& c : channels) {
        if (c.master < 0 && !createPty(c)) {
            return false;
        }
    }
    return true;
}

std::string linkPath(int channel) { return volumeDataRoot() + "/tyCo" + std::to_string(channel); }

// Replaces a link left by an earlier run, whose pseudo-terminal is gone.
bool linkPeer(int channel)
{
    std::string link = linkPath(channel);
    std::string temporary = link + ".new";
    unlink(temporary.c_str());
    if (symlink(channels[channel].slavePath.c_str(), temporary.c_str()) != 0) {
        return false;
    }
    if (rename(temporary.c_str(), link.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

Channel* channelOf(int fd)
{
    std::lock_guard guard(devicesLock);
    auto it = openFds.find(fd);
    return it == openFds.end() ? nullptr : &channels[it->second];
}

uint64_t generationOf(Channel& c)
{
    std::lock_guard guard(c.lock);
    return c.generation;
}

bool readsHeld(Channel& c)
{
    std::lock_guard guard(c.lock);
    return c.readsHeld;
}

// Wakes every blocked call; the caller holds c.lock.
void wakeWaiters(Channel& c)
{
    for (int fd : c.waiters) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
    }
}

// One blocked call's registration for cancelling.
class TtyWaiter {
public:
    explicit TtyWaiter(Channel& c) : channel_(c), wake_(eventfd(0, EFD_CLOEXEC))
    {
        if (wake_ >= 0) {
            std::lock_guard guard(channel_.lock);
            channel_.waiters.push_back(wake_);
        }
    }
    ~TtyWaiter()
    {
        if (wake_ >= 0) {
            // close() is a cancellation point: a task deletion acting in a
            // destructor would end the process. It acts at the next one.
            vxk::NoCancel noCancel;
            std::lock_guard guard(channel_.lock);
            std::erase(channel_.waiters, wake_);
            close(wake_);
        }
    }
    TtyWaiter(const TtyWaiter&) = delete;
    TtyWaiter& operator=(const TtyWaiter&) = delete;

    // Waits for the events on fd; false when the call was cancelled since it began.
    bool wait(int fd, short events, uint64_t began)
    {
        if (wake_ < 0) {
            return false;
        }
        if (generationOf(channel_) != began) {
            return false;
        }
        pollfd fds[2] = {{fd, events, 0}, {wake_, POLLIN, 0}};
        vxk::pollDeletable(fds, 2, wake_);
        return generationOf(channel_) == began;
    }

    // Waits until the reads are no longer held; false when the call was cancelled since it began.
    bool waitForRelease(uint64_t began)
    {
        if (wake_ < 0 || generationOf(channel_) != began) {
            return false;
        }
        if (!readsHeld(channel_)) {
            return true;
        }
        pollfd fds[1] = {{wake_, POLLIN, 0}};
        vxk::pollDeletable(fds, 1, wake_);
        return generationOf(channel_) == began;
    }

private:
    Channel& channel_;
    int wake_;
};

// The simulated device at the outside end catches up (ttySetPeerService).
void servePeer(Channel& c)
{
    std::function<void()> service;
    {
        std::lock_guard guard(c.lock);
        service = c.peerService;
    }
    if (service) {
        service();
    }
}

// The input count of the sensor's end, with what the outside end wrote before
// now: the kernel hands a pseudo-terminal's bytes over in the background, and
// a poll lets the pending hand-over finish, where the count alone does not.
int inputCount(int fd, int& count)
{
    pollfd look{fd, POLLIN, 0};
    poll(&look, 1, 0);
    return ioctl(fd, FIONREAD, &count);
}

void cancel(Channel& c)
{
    std::lock_guard guard(c.lock);
    ++c.generation;
    wakeWaiters(c);
}

constexpr std::pair<intptr_t, speed_t> kSpeeds[] = {
    {50, B50},       {75, B75},         {110, B110},       {134, B134},       {150, B150},
    {200, B200},     {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},   {4800, B4800},     {9600, B9600},     {19200, B19200},   {38400, B38400},
    {57600, B57600}, {115200, B115200}, {230400, B230400}, {460800, B460800}, {921600, B921600},
};

speed_t speedOf(intptr_t rate)
{
    for (const auto& [bps, speed] : kSpeeds) {
        if (bps == rate) {
            return speed;
        }
    }
    return B0;
}

// A pseudo-terminal carries bytes, not frames, and recent kernels refuse
// parity and data bits other than 8 on one. The device keeps every setting
// (SIO_HW_OPTS_GET) and shows the outside end what the kernel will hold.
STATUS setLine(int fd, int settings)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        return ERROR;
    }
    applyLineSettings(t, settings);
    if (tcsetattr(fd, TCSANOW, &t) == 0) {
        return OK;
    }
    if (errno != EINVAL) {
        return ERROR;
    }
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR);
    t.c_cflag |= CS8;
    return tcsetattr(fd, TCSANOW, &t) == 0 ? OK : ERROR;
}

// The sensor's options: raw always (no echo, no line editing), XON/XOFF on request.
void applyOptions(termios& t, intptr_t options)
{
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    if (options & OPT_TANDEM) {
        t.c_iflag |= IXON | IXOFF;
    }
}

intptr_t rateOf(speed_t speed)
{
    for (const auto& [bps, each] : kSpeeds) {
        if (each == speed) {
            return bps;
        }
    }
    return 0;
}

bool setSpeed(termios& t, intptr_t rate)
{
    speed_t speed = speedOf(rate);
    return speed != B0 && cfsetispeed(&t, speed) == 0 && cfsetospeed(&t, speed) == 0;
}

int withTermios(int fd, bool (*change)(termios&, intptr_t), intptr_t arg)
{
    termios t{};
    if (tcgetattr(fd, &t) != 0) {
        return ERROR;
    }
    if (!change(t, arg)) {
        errno = EINVAL;
        return ERROR;
    }
    return tcsetattr(fd, TCSANOW, &t) == 0 ? OK : ERROR;
}

}  // namespace

STATUS ttyDevsCreate()
{
    if (!ensureDevices()) {
        return ERROR;
    }
    std::lock_guard guard(devicesLock);
    bool linked = true;
    for (int channel = 0; channel < kChannels; ++channel) {
        linked = linkPeer(channel) && linked;
    }
    return linked ? OK : ERROR;
}

std::string ttyPeerPath(int channel)
{
    if (channel < 0 || channel >= kChannels) {
        return {};
    }
    return linkPath(channel);
}

int ttyOpen(int channel)
{
    if (channel < 0 || channel >= kChannels || !ensureDevices()) {
        errno = ENODEV;
        return -1;
    }
    std::lock_guard guard(devicesLock);
    int fd = fcntl(channels[channel].master, F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) {
        openFds[fd] = channel;
    }
    return fd;
}

bool ttyOwns(int fd) { return channelOf(fd) != nullptr; }

void ttySetPeerService(int channel, std::function<void()> service)
{
    if (channel < 0 || channel >= kChannels) {
        return;
    }
    Channel& c = channels[channel];
    std::lock_guard guard(c.lock);
    c.peerService = std::move(service);
}

int ttyRead(int fd, char* buffer, size_t maxBytes)
{
    Channel* c = channelOf(fd);
    if (c == nullptr) {
        errno = EBADF;
        return -1;
    }
    servePeer(*c);
    uint64_t began = generationOf(*c);
    for (;;) {
        if (readsHeld(*c)) {
            if (!TtyWaiter(*c).waitForRelease(began)) {
                errno = ECANCELED;
                return -1;
            }
            continue;
        }
        ssize_t n = read(fd, buffer, maxBytes);
        if (n >= 0) {
            return static_cast<int>(n);
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN) {
            return -1;
        }
        if (!TtyWaiter(*c).wait(fd, POLLIN, began)) {
            errno = ECANCELED;
            return -1;
        }
    }
}

int ttyWrite(int fd, const char* buffer, size_t nBytes)
{
    Channel* c = channelOf(fd);
    if (c == nullptr) {
        errno = EBADF;
        return -1;
    }
    uint64_t began = generationOf(*c);
    size_t done = 0;
    while (done < nBytes) {
        ssize_t n = write(fd, buffer + done, nBytes - done);
        if (n >= 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (errno == EINTR) {
            continue;
        }
        if (errno != EAGAIN) {
            break;
        }
        if (!TtyWaiter(*c).wait(fd, POLLOUT, began)) {
            errno = ECANCELED;
            break;
        }
    }
    servePeer(*c);
    return done > 0 || nBytes == 0 ? static_cast<int>(done) : -1;
}

int ttyIoctl(int fd, int request, intptr_t arg)
{
    Channel* c = channelOf(fd);
    if (c == nullptr) {
        errno = EBADF;
        return ERROR;
    }
    switch (request) {
    case VX_FIONREAD: {
        int n = 0;
        servePeer(*c);
        if (arg == 0 || inputCount(fd, n) != 0) {
            return ERROR;
        }
        *reinterpret_cast<int*>(arg) = n;
        return OK;
    }
    case VX_FIOFLUSH:
        // Output not yet read by the outside end waits in the slave's input, which
        // a flush of the master leaves alone.
        return tcflush(fd, TCIOFLUSH) == 0 && tcflush(c->slave, TCIFLUSH) == 0 ? OK : ERROR;
    case VX_FIOCANCEL:
        cancel(*c);
        return OK;
    case VX_FIOOPTIONS:
        return withTermios(
            fd, [](termios& t, intptr_t options) {
                if ((options & ~OPT_TANDEM) != 0) {
                    return false;
                }
                applyOptions(t, options);
                return true;
            },
            arg);
    case VX_FIOGETOPTIONS: {
        termios t{};
        if (tcgetattr(fd, &t) != 0) {
            return ERROR;
        }
        return (t.c_iflag & IXON) ? OPT_TANDEM : OPT_RAW;
    }
    case VX_FIOBAUDRATE:
        return withTermios(fd, setSpeed, arg);
    case SIO_HW_OPTS_SET: {
        std::lock_guard guard(c->lock);
        int settings = c->lineSettings;
        if (!mergeLineSettings(settings, arg)) {
            errno = EINVAL;
            return ERROR;
        }
        if (setLine(fd, settings) != OK) {
            return ERROR;
        }
        c->lineSettings = settings;
        return OK;
    }
    case SIO_HW_OPTS_GET: {
        if (arg == 0) {
            return ERROR;
        }
        std::lock_guard guard(c->lock);
        *reinterpret_cast<int*>(arg) = c->lineSettings;
        return OK;
    }
    default:
        errno = ENOTSUP;
        return ERROR;
    }
}

int ttyClose(int fd)
{
    {
        std::lock_guard guard(devicesLock);
        if (openFds.erase(fd) == 0) {
            errno = EBADF;
            return -1;
        }
    }
    return close(fd);
}

namespace {

Channel* polledChannel(int channel)
{
    if (channel < 0 || channel >= kChannels || !ensureDevices()) {
        return nullptr;
    }
    return &channels[channel];
}

}  // namespace

int ttyPollInput(int channel, char* c)
{
    Channel* ch = polledChannel(channel);
    if (ch == nullptr || c == nullptr) {
        return -1;
    }
    servePeer(*ch);
    // Lets a pending hand-over from the outside end finish (inputCount).
    pollfd look{ch->master, POLLIN, 0};
    poll(&look, 1, 0);
    ssize_t n = read(ch->master, c, 1);
    if (n == 1) {
        return 0;
    }
    return n < 0 && errno != EAGAIN && errno != EINTR ? -1 : kTtyPollNotReady;
}

int ttyPollOutput(int channel, char c)
{
    Channel* ch = polledChannel(channel);
    if (ch == nullptr) {
        return -1;
    }
    ssize_t n = write(ch->master, &c, 1);
    if (n == 1) {
        servePeer(*ch);
        return 0;
    }
    return n < 0 && errno != EAGAIN && errno != EINTR ? -1 : kTtyPollNotReady;
}

void ttyHoldReads(int channel, bool hold)
{
    Channel* ch = polledChannel(channel);
    if (ch == nullptr) {
        return;
    }
    std::lock_guard guard(ch->lock);
    ch->readsHeld = hold;
    wakeWaiters(*ch);
}

int ttyBaudRateGet(int channel)
{
    Channel* ch = polledChannel(channel);
    termios t{};
    if (ch == nullptr || tcgetattr(ch->master, &t) != 0) {
        return 0;
    }
    return static_cast<int>(rateOf(cfgetospeed(&t)));
}

STATUS ttyBaudRateSet(int channel, int rate)
{
    Channel* ch = polledChannel(channel);
    return ch == nullptr ? ERROR : withTermios(ch->master, setSpeed, rate);
}

namespace {

std::atomic<bool> consoleCopyEnabled{false};

}  // namespace

void ttyConsoleCopyEnable(bool enable)
{
    consoleCopyEnabled.store(enable && ensureDevices());
}

void ttyConsoleCopy(const char* text, size_t length)
{
    if (!consoleCopyEnabled.load()) {
        return;
    }
    std::string line;
    line.reserve(length + length / 16);
    for (size_t i = 0; i < length; ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) {
            line += '\r';
        }
        line += text[i];
    }
    // Non-blocking: a full device drops the rest.
    [[maybe_unused]] ssize_t n = write(channels[0].master, line.data(), line.size());
}
