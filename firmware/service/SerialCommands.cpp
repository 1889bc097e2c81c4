/*
 * Shows, sets and tests serial channels by calling the driver functions held in each SIO_CHAN. The
 * commands look the channel up first and stop with a message when there is none; the settings and
 * status lines then go through ioctl. The two tests switch the channel to polled mode, because
 * they move characters themselves with pollInput and pollOutput, and set interrupt mode again at
 * their normal end. Results appear as console text only, since the return value is 0 on success
 * and failure alike.
 */
#include "service/SerialCommands.h"

#include <time.h>

#include <vector>

#include "board/SerialChannel.h"
#include "runtime/portstead/SystemTimer.h"
#include "runtime/portstead/SystemUptime.h"
#include "vxworks/console.h"
#include "vxworks/taskLib.h"
#include "vxworks/tickLib.h"

using namespace lmsx;

namespace {

// Buffers are made one longer than this limit and the next one, which leaves room for the closing
// null when they are full.
constexpr int kTestChars = 10;
constexpr int kEchoChars = 4000;
constexpr int32_t kShortestEcho = 1;
constexpr int32_t kLongestEcho = 50;
constexpr int32_t kBaudRates[] = {2400, 4800, 9600, 19200, 38400, 57600, 115200};
// The pause after "Ok to send!" that lets the far end see it before the
// echo loop starts: about one tick at 2001 Hz, taken here instead of
// speeding up the system clock, which every timer of the sensor counts on.
constexpr long kOkToSendPauseNs = 500'000;
// The echo loop's pause when neither direction moved a character, so that a
// quiet line does not hold a processor for the whole time-out.
constexpr long kIdleEchoPauseNs = 100'000;

constexpr const char* kInvalidChannel = "Invalid serial channel.\n";
constexpr const char* kInvalidChannelTest = "Invalid serial channel !!!\n";
constexpr const char* kReadError = "Error occurred while attempting to read data !!!\n";
constexpr const char* kSendError = "Error occurred while attempting to send data: %d = 0x%X = %c !!!\n";

// The count goes into the nanosecond field alone, so it must stay below one second
// (1,000,000,000). An interrupted sleep is not resumed; the pause is then just shorter.
void pauseNs(long ns)
{
    timespec pause{0, ns};
    nanosleep(&pause, nullptr);
}

// For requests that take a plain number: the value itself travels in the pointer argument. A get
// request needs the address of an int there instead, which is what query passes.
int control(SIO_CHAN* chan, int request, intptr_t value)
{
    return chan->pDrvFuncs->ioctl(chan, request, reinterpret_cast<void*>(value));
}

// The int a get request stores, or false when the request failed.
bool query(SIO_CHAN* chan, int request, int* value)
{
    return chan->pDrvFuncs->ioctl(chan, request, value) == OK;
}

// One line of print_serial_status: the value's name from the table, or UNKNOWN.
struct StatusLine {
    int request;
    const char* error;
    const char* format;  // takes the name
    // The position in the array is the driver's value, so the order of the names matters.
    const char* names[3];  // for the values 0, 1, 2 (null: UNKNOWN)
};

constexpr StatusLine kFlowControlLine = {
    SIO_GET_HARDWARE_FLOW_CONTROL, "Error occurred while attempting ioctl(SIO_GET_HARDWARE_FLOW_CONTROL)!!!\n",
    "The hardware flow control is %s.\n", {"DISABLED", "ENABLED", nullptr}};
constexpr StatusLine kProtocolLine = {
    SIO_GET_RECV_EQUIPMENT_TYPE, "Error occurred while attempting ioctl(SIO_GET_RECV_EQUIPMENT_TYPE)!!!\n",
    "The hardware flow control protocol is %s.\n", {"DTE_DTE", "DTE_DCE", nullptr}};
constexpr StatusLine kCtsLine = {SIO_GET_CTS_STATE, "Error occurred while attempting ioctl(SIO_GET_CTS_STATE)!!!\n",
                                 "The CTS line is %s.\n", {"NOT ASSERTED", "ASSERTED", nullptr}};
// Value 0 has no name here, so the first entry is null and the two modes sit at 1 and 2.
constexpr StatusLine kModeLine = {SIO_MODE_GET, "Error occurred while attempting ioctl(SIO_MODE_GET)!!!\n",
                                  "The current mode is %s.\n", {nullptr, "SIO_MODE_POLL", "SIO_MODE_INT"}};

void printStatusLine(SIO_CHAN* chan, const StatusLine& line)
{
    // Starts outside the table, so a request that succeeds without storing anything prints UNKNOWN
    // and not the name for 0.
    int value = -1;
    if (!query(chan, line.request, &value)) {
        conPuts(line.error);
        return;
    }
    // The range is tested before the array is indexed; a value of 3 or more, a negative one and a
    // null entry all end as UNKNOWN.
    const char* name = value >= 0 && value < 3 ? line.names[value] : nullptr;
    conPrintf(line.format, name != nullptr ? name : "UNKNOWN");
}

// Each request stands alone: one that fails prints its own error line and the remaining ones are
// still made. The baud rate has its own branch because it prints as a number, not as a name from a
// table.
void printStatus(SIO_CHAN* chan)
{
    printStatusLine(chan, kFlowControlLine);
    printStatusLine(chan, kProtocolLine);
    printStatusLine(chan, kCtsLine);
    int rate = 0;
    if (query(chan, SIO_BAUD_GET, &rate)) {
        conPrintf("The current baud rate is %d\n", rate);
    } else {
        conPuts("Error occurred while attempting ioctl(SIO_BAUD_GET)!!!\n");
    }
    printStatusLine(chan, kModeLine);
}

// A setting request of the channel commands, with its error line.
int32_t setChannel(int32_t channel, int request, int value, const char* error)
{
    SIO_CHAN* chan = sysSerialChanGet(channel);
    if (chan == nullptr) {
        conPuts(kInvalidChannel);
        return 0;
    }
    // A refused request is reported on the console only; the caller gets 0 either way.
    if (control(chan, request, value) != OK) {
        conPuts(error);
    }
    return 0;
}

int32_t setFlowControl(int32_t channel, int on)
{
    return setChannel(channel, SIO_SET_HARDWARE_FLOW_CONTROL, on,
                      "Error occurred while attempting ioctl(SIO_SET_HARDWARE_FLOW_CONTROL)!!!\n");
}

int32_t setProtocol(int32_t channel, int protocol)
{
    return setChannel(channel, SIO_SET_RECV_EQUIPMENT_TYPE, protocol,
                      "Error occurred while attempting ioctl(SIO_SET_RECV_EQUIPMENT_TYPE)!!!\n");
}

bool enterPolledMode(SIO_CHAN* chan)
{
    if (control(chan, SIO_MODE_SET, SIO_MODE_POLL) != OK) {
        conPuts("An error occurred while setting the channel mode to SIO_MODE_POLL !!!\n");
        return false;
    }
    return true;
}

void leavePolledMode(SIO_CHAN* chan)
{
    if (control(chan, SIO_MODE_SET, SIO_MODE_INT) != OK) {
        conPuts("An error occurred while setting the channel mode to SIO_MODE_INT !!!\n");
    }
}

// The byte as sent, unsigned in all three forms.
void printSendError(char c)
{
    // Where char is signed, the byte 0xE9 would otherwise be passed as -23 and print as
    // 0xFFFFFFE9; through unsigned char it prints as 233 and 0xE9.
    const unsigned int byte = static_cast<unsigned char>(c);
    conPrintf(kSendError, byte, byte, byte);
}

// sio_test_1's reading: the characters held, up to the terminator or ten.
int readTestChars(SIO_CHAN* chan, int32_t retries, char terminator, char* buffer)
{
    int held = 0;
    // Counting starts at 1, so with 3 retries and a silent line there are two waits, and the third
    // "not ready" answer gives up.
    for (int tries = 1;;) {
        int answer = chan->pDrvFuncs->pollInput(chan, &buffer[held]);
        if (answer == SIO_NOT_READY) {
            if (tries >= retries) {
                conPuts("Data read loop counter expired !!!\n");
                return held;
            }
            // sysClkRateGet gives the ticks per second, so this is a tenth of a second at whatever
            // rate the clock runs.
            taskDelay(sysClkRateGet() / 10);
            ++tries;
            continue;
        }
        if (answer != OK) {
            conPuts(kReadError);
            return held;
        }
        // A received character uses up a try as well, but the limit is checked only when nothing
        // is waiting. A steady stream is therefore never cut off by it.
        ++tries;
        // The terminator is stored and counted, so it is sent back with the rest. Testing it
        // before the length means that a terminator in tenth place ends the reading without the
        // "Too many" message.
        if (buffer[held++] == terminator) {
            return held;
        }
        if (held == kTestChars) {
            conPuts("Too many input chars.\n");
            return held;
        }
    }
}

void sendTestChars(SIO_CHAN* chan, int32_t retries, const char* buffer, int held)
{
    int tries = 1;
    for (int sent = 0; sent < held;) {
        int answer = chan->pDrvFuncs->pollOutput(chan, buffer[sent]);
        // Sent characters count as tries too. With 3 retries, two characters sent bring the count
        // to 3, and the next "not ready" answer ends the sending without a wait.
        if (answer == OK) {
            ++tries;
            ++sent;
        } else if (answer == SIO_NOT_READY) {
            if (tries >= retries) {
                conPuts("Data send loop counter expired !!!\n");
                return;
            }
            // The index stays where it is, so the same character is offered again after a full
            // second.
            taskDelay(sysClkRateGet());
            ++tries;
        } else {
            printSendError(buffer[sent]);
            return;
        }
    }
}

// Reads until nothing is left; false after a failed read.
bool drainInput(SIO_CHAN* chan)
{
    char c = 0;
    int answer = OK;
    while ((answer = chan->pDrvFuncs->pollInput(chan, &c)) == OK) {
    }
    // The loop ends on the first answer other than OK. "Not ready" means the input is empty, which
    // is the wanted end; any other answer is a read error.
    return answer == SIO_NOT_READY;
}

// The state of sio_echo_string's loop.
struct Echo {
    // The extra place keeps index `read` valid for the closing null even when 4000 characters have
    // come in.
    std::vector<char> buffer = std::vector<char>(kEchoChars + 1, '\0');
    // `read` and `sent` are both counts and next positions in the buffer, with sent <= read <=
    // kEchoChars throughout.
    int read = 0;
    int sent = 0;
    int readRetries = 0;
    int sendRetries = 0;
    // Set by the terminator or a full buffer. Sending goes on afterwards until `sent` has caught
    // up.
    bool readingDone = false;
    bool failed = false;
};

// One pass of the echo loop; true when a character moved.
bool echoPass(SIO_CHAN* chan, char terminator, Echo& echo)
{
    bool moved = false;
    if (!echo.readingDone) {
        // The character lands at the next free place but counts only once `read` moves, so a "not
        // ready" answer leaves the state as it was. The readingDone test above keeps this index
        // below kEchoChars.
        int answer = chan->pDrvFuncs->pollInput(chan, &echo.buffer[echo.read]);
        if (answer == SIO_NOT_READY) {
            ++echo.readRetries;
        } else if (answer == OK) {
            moved = true;
            // The || finishes its left side first, so `read` is already raised when it is compared
            // with the limit: storing at index 3999 makes it 4000 and ends the reading.
            echo.readingDone = echo.buffer[echo.read++] == terminator || echo.read == kEchoChars;
        } else {
            conPuts(kReadError);
            echo.failed = true;
            return false;
        }
    }
    // Placed after the read, so a character that has just arrived can go out in the same pass. At
    // most one is sent per pass, which keeps the input polled while a backlog drains.
    if (echo.sent < echo.read) {
        char c = echo.buffer[echo.sent];
        // Adding in unsigned arithmetic lets the top value wrap: 'A' goes back as 'B', and 0xFF as
        // 0x00. The buffer keeps the original, which is printed at the end.
        char out = c == terminator ? c : static_cast<char>(static_cast<unsigned char>(c) + 1);
        int answer = chan->pDrvFuncs->pollOutput(chan, out);
        if (answer == OK) {
            moved = true;
            ++echo.sent;
        } else if (answer == SIO_NOT_READY) {
            // `sent` does not move, so the next pass works out and offers the same character
            // again.
            ++echo.sendRetries;
        } else {
            printSendError(out);
            echo.failed = true;
        }
    }
    return moved;
}

void printEchoOutcome(const Echo& echo, bool timedOut, char terminator)
{
    // The time-out comes first because it can strike with any counts. The `sent > 0` test guards
    // the index below it. After a driver error usually none of the three applies, and only the
    // counts are printed.
    if (timedOut) {
        conPuts("Time out !!!    ");
    } else if (echo.sent > 0 && echo.buffer[echo.sent - 1] == terminator) {
        conPuts("Transmit successfully.    ");
    } else if (echo.read == kEchoChars) {
        conPrintf("buffer [%d] overflow !!!    ", kEchoChars);
    }
    conPrintf("length = (%d, %d), r_retry = %d, s_retry = %d\n", echo.read, echo.sent, echo.readRetries,
              echo.sendRetries);
}

}  // namespace

int32_t print_serial_status(int32_t channel)
{
    SIO_CHAN* chan = sysSerialChanGet(channel);
    if (chan == nullptr) {
        conPuts(kInvalidChannel);
        return 0;
    }
    printStatus(chan);
    return 0;
}

int32_t print_cts_state(int32_t channel)
{
    SIO_CHAN* chan = sysSerialChanGet(channel);
    if (chan == nullptr) {
        conPuts(kInvalidChannel);
        return 0;
    }
    printStatusLine(chan, kCtsLine);
    return 0;
}

int32_t enable_flow_control(int32_t channel) { return setFlowControl(channel, 1); }

int32_t disable_flow_control(int32_t channel) { return setFlowControl(channel, 0); }

int32_t set_protocol_DTE_DTE(int32_t channel) { return setProtocol(channel, SIO_RECV_DTE_DTE); }

int32_t set_protocol_DTE_DCE(int32_t channel) { return setProtocol(channel, SIO_RECV_DTE_DCE); }

// The characters are first collected and then sent, in two separate phases, unlike
// sio_echo_string, which does both in one loop. Each phase gets the full number of retries.
int32_t sio_test_1(int32_t channel, int32_t retries, int32_t terminator)
{
    SIO_CHAN* chan = sysSerialChanGet(channel);
    if (chan == nullptr) {
        conPuts(kInvalidChannelTest);
        return 0;
    }
    if (!enterPolledMode(chan)) {
        return 0;
    }
    // These two look the channel up again by number. If one is refused, its error line appears and
    // the test goes on; the status printed next shows what is really in force.
    set_protocol_DTE_DTE(channel);
    enable_flow_control(channel);
    printStatus(chan);
    conPuts("\n");
    char buffer[kTestChars + 1] = {};
    conPuts("Ok to send!\n");
    conPuts("\nReading chars...\n");
    int held = readTestChars(chan, retries, static_cast<char>(terminator), buffer);
    // `held` is at most 10 and the buffer has 11 places. The string is printed before it is sent,
    // so the length tells what was read, even if sending stops early.
    buffer[held] = '\0';
    conPrintf("String received and sent is (length = %d) : \"%s\"\n", held, buffer);
    conPuts("\nSending chars...\n");
    sendTestChars(chan, retries, buffer, held);
    leavePolledMode(chan);
    return 0;
}

int32_t sio_echo_string(int32_t channel, int32_t seconds, int32_t terminator)
{
    SystemUptime* uptime = SystemUptime::Instance();
    SIO_CHAN* chan = sysSerialChanGet(channel);
    if (chan == nullptr) {
        conPuts(kInvalidChannelTest);
        return 0;
    }
    if (seconds < kShortestEcho || seconds > kLongestEcho) {
        conPuts("time out should be (1 ~ 50) seconds !!!\n");
        return 0;
    }
    const uint32_t timeout = static_cast<uint32_t>(seconds) * 1000u * SystemTimer::COUNTS_PER_MILLISECOND;
    if (!enterPolledMode(chan)) {
        return 0;
    }
    // Characters left over from before are thrown away here, ahead of the prompt, so that they are
    // not echoed as part of the new string.
    if (!drainInput(chan)) {
        conPuts(kReadError);
        return 0;
    }
    const char stop = static_cast<char>(terminator);
    Echo echo;
    echo.buffer[0] = static_cast<char>(~stop);
    conPuts("Ok to send!\n");
    pauseNs(kOkToSendPauseNs);
    uint32_t start = 0;
    // Taken after the pause, so the far end has the whole time-out.
    uptime->get_hardware_timestamp(start);
    bool timedOut = false;
    // Reading being done is not enough: the loop goes on until every stored character has been
    // sent back.
    while (!echo.failed && !(echo.readingDone && echo.sent == echo.read)) {
        uint32_t now = 0;
        uptime->get_hardware_timestamp(now);
        // The unsigned difference stays right when the counter wraps between the two readings:
        // from 0xFFFFFFF0 to 0x10 is 0x20 counts.
        if (now - start >= timeout) {
            timedOut = true;
            break;
        }
        if (!echoPass(chan, stop, echo) && !echo.failed) {
            pauseNs(kIdleEchoPauseNs);
        }
    }
    printEchoOutcome(echo, timedOut, stop);
    echo.buffer[echo.read] = '\0';
    conPrintf("String received is \"%s\"\n", echo.buffer.data());
    // Input that came in after the reading ended is dropped while the channel is still in polled
    // mode, as pollInput is used for it.
    if (!drainInput(chan)) {
        conPuts(kReadError);
    }
    leavePolledMode(chan);
    return 0;
}

int32_t sio_baud_rate(int32_t channel, int32_t rate)
{
    SIO_CHAN* chan = sysSerialChanGet(channel);
    if (chan == nullptr) {
        conPuts(kInvalidChannelTest);
        return 0;
    }
    // Only an exact match is accepted: 9600 passes, while 14400 lies within the range and is still
    // refused.
    bool listed = false;
    for (int32_t each : kBaudRates) {
        listed = listed || each == rate;
    }
    if (!listed) {
        conPuts("Invalid baud rate !!!\n");
        return 0;
    }
    // The status that follows asks the driver for its rate, so it shows what the channel now uses
    // and not just the number typed.
    control(chan, SIO_BAUD_SET, rate);
    printStatus(chan);
    return 0;
}
