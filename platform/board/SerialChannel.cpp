/*
 * Presents two serial channels through the SIO driver interface and passes their input, output and
 * baud rate to the tty layer. A caller gets a channel from sysSerialChanGet and calls through its
 * function table; each function turns the pointer back into a channel number with numberOf. Mode,
 * flow control, equipment type and CTS are kept here, under a lock for each channel.
 */
#include "board/SerialChannel.h"

#include <cstdint>
#include <mutex>

#include "vxworks/ttyDevIo.h"

namespace {

constexpr int kChannels = 2;
// The poll functions return the tty layer's result unchanged, so both codes must have the same
// value.
static_assert(SIO_NOT_READY == kTtyPollNotReady);

// What the driver keeps per channel; the channel's number is its place.
struct ChannelState {
    SIO_CHAN sio;
    std::mutex lock;  // guards the members below
    int mode = SIO_MODE_INT;
    bool flowControl = false;
    int equipment = SIO_RECV_DTE_DTE;
    bool cts = true;
};

int ioctlOf(SIO_CHAN* channel, int request, void* arg);
int txStartupOf(SIO_CHAN*) { return OK; }
int callbackInstallOf(SIO_CHAN*, int, STATUS (*)(void*, char), void*) { return OK; }
int pollInputOf(SIO_CHAN* channel, char* c);
int pollOutputOf(SIO_CHAN* channel, char c);

const SIO_DRV_FUNCS kDriver = {ioctlOf, txStartupOf, callbackInstallOf, pollInputOf, pollOutputOf};

ChannelState channels[kChannels] = {{{&kDriver}, {}}, {{&kDriver}, {}}};

// Matches by address, so a channel that did not come from this table gives -1, which the callers
// turn into ERROR.
int numberOf(SIO_CHAN* channel)
{
    for (int i = 0; i < kChannels; ++i) {
        if (channel == &channels[i].sio) {
            return i;
        }
    }
    return -1;
}

// Set requests carry the number in the pointer itself; get requests pass the address of an int,
// which store fills.
int valueOf(void* arg) { return static_cast<int>(reinterpret_cast<intptr_t>(arg)); }

STATUS store(void* arg, int value)
{
    if (arg == nullptr) {
        return ERROR;
    }
    *static_cast<int*>(arg) = value;
    return OK;
}

// The caller holds the channel's lock. A refused mode changes nothing; an accepted one also tells
// the tty layer to hold its reads while the channel is polled.
STATUS setMode(int number, ChannelState& c, int mode)
{
    if (mode != SIO_MODE_POLL && mode != SIO_MODE_INT) {
        return ERROR;
    }
    c.mode = mode;
    ttyHoldReads(number, mode == SIO_MODE_POLL);
    return OK;
}

int ioctlOf(SIO_CHAN* channel, int request, void* arg)
{
    int number = numberOf(channel);
    if (number < 0) {
        return ERROR;
    }
    ChannelState& c = channels[number];
    std::lock_guard guard(c.lock);
    switch (request) {
    case SIO_BAUD_SET:
        return ttyBaudRateSet(number, valueOf(arg));
    case SIO_BAUD_GET: {
        int rate = ttyBaudRateGet(number);
        // A rate of 0 is reported as an error and leaves the caller's int unwritten.
        return rate == 0 ? ERROR : store(arg, rate);
    }
    case SIO_MODE_SET:
        return setMode(number, c, valueOf(arg));
    case SIO_MODE_GET:
        return store(arg, c.mode);
    case SIO_SET_RECV_EQUIPMENT_TYPE:
        if (valueOf(arg) != SIO_RECV_DTE_DTE && valueOf(arg) != SIO_RECV_DTE_DCE) {
            return ERROR;
        }
        c.equipment = valueOf(arg);
        return OK;
    case SIO_GET_RECV_EQUIPMENT_TYPE:
        return store(arg, c.equipment);
    case SIO_GET_CTS_STATE:
        return store(arg, c.cts ? 1 : 0);
    case SIO_SET_HARDWARE_FLOW_CONTROL:
        if (valueOf(arg) != 0 && valueOf(arg) != 1) {
            return ERROR;
        }
        c.flowControl = valueOf(arg) == 1;
        return OK;
    case SIO_GET_HARDWARE_FLOW_CONTROL:
        return store(arg, c.flowControl ? 1 : 0);
    default:
        return ERROR;
    }
}

int pollInputOf(SIO_CHAN* channel, char* c)
{
    int number = numberOf(channel);
    if (number < 0 || c == nullptr) {
        return ERROR;
    }
    // No lock is needed: nothing kept in ChannelState is read here.
    return ttyPollInput(number, c);
}

int pollOutputOf(SIO_CHAN* channel, char c)
{
    int number = numberOf(channel);
    if (number < 0) {
        return ERROR;
    }
    {
        std::lock_guard guard(channels[number].lock);
        // With flow control on and CTS off, the character is not sent and the caller has to offer
        // it again.
        if (channels[number].flowControl && !channels[number].cts) {
            return SIO_NOT_READY;
        }
    }
    // Called after the lock is released, so output that takes time does not hold up an ioctl or a
    // CTS change.
    return ttyPollOutput(number, c);
}

}  // namespace

SIO_CHAN* sysSerialChanGet(int channel)
{
    if (channel < 0 || channel >= kChannels) {
        return nullptr;
    }
    return &channels[channel].sio;
}

void serialChannelSetCts(int channel, bool asserted)
{
    if (channel < 0 || channel >= kChannels) {
        return;
    }
    std::lock_guard guard(channels[channel].lock);
    channels[channel].cts = asserted;
}

void serialChannelReset(int channel)
{
    if (channel < 0 || channel >= kChannels) {
        return;
    }
    ChannelState& c = channels[channel];
    std::lock_guard guard(c.lock);
    // Goes through setMode rather than setting the member, so that reads held for polling are
    // released too. The baud rate is left as it is.
    setMode(channel, c, SIO_MODE_INT);
    c.flowControl = false;
    c.equipment = SIO_RECV_DTE_DTE;
    c.cts = true;
}
