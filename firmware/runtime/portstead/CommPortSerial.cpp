// The serial transport over the I/O system's serial devices.
#include "runtime/portstead/CommPortSerial.h"

#include <fcntl.h>

#include "runtime/portstead/SystemError.h"
#include "vxworks/ioLib.h"

namespace lmsx {

namespace {

// Drives COM1 and COM2 through open, ioctl, read, write and close calls on one descriptor, m_fd.
// Connecting runs setup_port, which translates the record's codes through the tables below and
// raises a system error for each setting that fails, then resets the device and marks the port
// connected. Sending, receiving and disconnecting check that state first, so they answer
// COMM_ERR_NOT_CONNECTED until a connect has gone through. After a disconnect or a failed set-up
// m_fd is -1 again and the next connect opens the device anew.
constexpr int kDeviceMode = 0644;

// System errors of the set-up.
constexpr int32_t SE_SERIAL_OPEN = 714;
constexpr int32_t SE_SERIAL_PORT_ID = 715;
// For the settings below, a _CODE error means the record holds a value this file cannot translate,
// a _REQUEST error that the device refused the translated value.
constexpr int32_t SE_BAUD_CODE = 716;
constexpr int32_t SE_BAUD_REQUEST = 717;
constexpr int32_t SE_DATA_BITS_CODE = 718;
constexpr int32_t SE_DATA_BITS_REQUEST = 719;
constexpr int32_t SE_PARITY_CODE = 720;
constexpr int32_t SE_PARITY_REQUEST = 721;
constexpr int32_t SE_STOP_BITS_CODE = 722;
constexpr int32_t SE_STOP_BITS_REQUEST = 723;
constexpr int32_t SE_FLOW_CONTROL_CODE = 724;
constexpr int32_t SE_OPTION_WRITE = 725;
constexpr int32_t SE_RAW_MODE = 726;

// The record's codes are indexes into these tables, so the order of the entries is part of the
// configuration format: inserting or moving one changes what existing records mean.
constexpr int kBaudRates[] = {110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr int kDataBits[] = {SIO_CS5, SIO_CS6, SIO_CS7, SIO_CS8};
constexpr int kParities[] = {SIO_PARITY_EVEN, SIO_PARITY_ODD, SIO_PARITY_NONE, SIO_PARITY_MARK,
                             SIO_PARITY_SPACE};
constexpr int kStopBits[] = {SIO_STOP_1, SIO_STOP_1_5, SIO_STOP_2};

// The driver value of a code, or 0 for a code outside the table.
template <size_t N>
int driverValue(const int (&table)[N], int32_t code) {
    // In kBaudRates, code 5 gives 9600, while -1 and 10 give 0. The sign is tested before the
    // cast, which would turn a negative code into a huge index.
    return code >= 0 && static_cast<size_t>(code) < N ? table[code] : 0;
}

}  // namespace

CommPortSerial::CommPortSerial(const CommPortConfigDataSerial& config) : m_config(config) {
    // A virtual call in a constructor reaches this class's own version; here it just sets the
    // state, and the device stays closed until a connect.
    configure_port();
}

CommPortSerial::~CommPortSerial() {
    if (m_fd >= 0) {
        ioIoctl(m_fd, VX_FIOFLUSH, 0);
        ioClose(m_fd);
    }
}

int CommPortSerial::configure_port() {
    set_comm_port_state(COMM_PORT_INITIALIZED);
    return COMM_OK;
}

// A wrong port id, a failed open, an unknown flow control or a failed option write ends the set-up
// at once; other failures are only noted in failed and turn the result into 1 at the end. A
// failure can leave m_fd open: connect_blocking closes it.
int CommPortSerial::setup_port() {
    const TY_COMM_PORT_ID id = m_config.get_port_id();
    // The id indexes DEVICE_NAMES below, which has just two entries.
    if (id != COM1 && id != COM2) {
        m_system_error->set_system_error(SE_SERIAL_PORT_ID);
        return 1;
    }
    bool failed = false;
    auto fail = [&](int32_t code) {
        m_system_error->set_system_error(code);
        failed = true;
    };
    // A failed step does not stop the set-up: every wrong setting gets reported.
    auto request = [&](int req, intptr_t arg, int32_t code) {
        if (ioIoctl(m_fd, req, arg) == ERROR) {
            fail(code);
        }
    };
    // A value of 0 means the code was not in its table. The request is still sent, so one bad
    // setting can raise both of its errors.
    auto setting = [&](int value, int32_t codeError, int32_t requestError) {
        if (value == 0) {
            fail(codeError);
        }
        request(SIO_HW_OPTS_SET, value, requestError);
    };

    m_fd = ioOpen(DEVICE_NAMES[id], O_RDWR, kDeviceMode);
    if (m_fd == ERROR) {
        // Without a device every later request would fail too and only flood the error log.
        m_system_error->set_system_error(SE_SERIAL_OPEN);
        return 1;
    }
    // Drops bytes left in the device's buffers from before this connection; a failure here is
    // ignored.
    ioIoctl(m_fd, VX_FIOFLUSH, 0);
    request(VX_FIOOPTIONS, OPT_RAW, SE_RAW_MODE);

    // The baud rate has a request of its own instead of SIO_HW_OPTS_SET, so it cannot go through
    // setting.
    const int baud = driverValue(kBaudRates, m_config.get_baud_rate());
    if (baud == 0) {
        fail(SE_BAUD_CODE);
    }
    request(VX_FIOBAUDRATE, baud, SE_BAUD_REQUEST);
    setting(driverValue(kDataBits, m_config.get_data_bits()), SE_DATA_BITS_CODE, SE_DATA_BITS_REQUEST);
    setting(driverValue(kParities, m_config.get_parity()), SE_PARITY_CODE, SE_PARITY_REQUEST);
    setting(driverValue(kStopBits, m_config.get_stop_bits()), SE_STOP_BITS_CODE, SE_STOP_BITS_REQUEST);

    // The current options are read back so that only the OPT_TANDEM bit, XON/XOFF flow control,
    // changes and the others stay as they are.
    int options = ioIoctl(m_fd, VX_FIOGETOPTIONS, 0);
    switch (m_config.get_flow_control()) {
    case SER_FLOW_NONE: options &= ~OPT_TANDEM; break;
    case SER_FLOW_SOFTWARE: options |= OPT_TANDEM; break;
    default: m_system_error->set_system_error(SE_FLOW_CONTROL_CODE); return 1;
    }
    if (ioIoctl(m_fd, VX_FIOOPTIONS, options) == ERROR) {
        m_system_error->set_system_error(SE_OPTION_WRITE);
        return 1;
    }
    return failed ? 1 : 0;
}

int CommPortSerial::connect_blocking(TY_PORT_CONNECTION_TYPE) {
    if (is_connected()) {
        return COMM_ERR_ALREADY_CONNECTED;
    }
    if (setup_port() != 0) {
        // The descriptor is still -1 when the port id was wrong or the open failed, so there is
        // nothing to close then.
        if (m_fd >= 0) {
            ioClose(m_fd);
        }
        m_fd = -1;
        set_comm_port_state(COMM_PORT_INITIALIZED);
        return COMM_ERR_CONNECT;
    }
    // The port counts as connected whatever the reset answers: after COMM_ERR_RESET the device is
    // open and takes a disconnect_blocking to close.
    const int result = reset();
    set_comm_port_state(COMM_PORT_CONNECTED);
    return result;
}

int CommPortSerial::disconnect_blocking() {
    if (!is_connected()) {
        return COMM_ERR_NOT_CONNECTED;
    }
    ioClose(m_fd);
    m_fd = -1;
    set_comm_port_state(COMM_PORT_INITIALIZED);
    return COMM_OK;
}

int CommPortSerial::send_blocking(const char* buffer, int length) {
    if (!is_connected()) {
        return COMM_ERR_NOT_CONNECTED;
    }
    // A negative length would become an enormous size_t in the write below.
    if (length < 0) {
        return COMM_ERR_SEND;
    }
    const int written = ioWrite(m_fd, buffer, static_cast<size_t>(length));
    // A short write is a failure too; the rest is not retried, and the caller is not told how much
    // went out.
    return written == length ? COMM_OK : COMM_ERR_SEND;
}

int CommPortSerial::receive_blocking(char* buffer, int size, int& count) {
    if (!is_connected()) {
        return COMM_ERR_NOT_CONNECTED;
    }
    // A size of 0 or less reads nothing and ends as COMM_ERR_RECEIVE. On failure count holds the 0
    // or negative result, so it is no length to use.
    count = size > 0 ? ioRead(m_fd, buffer, static_cast<size_t>(size)) : 0;
    if (count <= 0) {
        return COMM_ERR_RECEIVE;
    }
    // With size 99 and a full read the zero byte lands at index 99, the hundredth byte of the
    // buffer.
    buffer[count] = '\0';
    return COMM_OK;
}

int CommPortSerial::receive_blocking(char* buffer, int size) {
    if (!is_connected()) {
        return COMM_ERR_NOT_CONNECTED;
    }
    // Collects exactly size bytes over as many reads as it takes: for size 10, a first read of 4
    // is followed by a request for 6 at buffer + 4. No zero byte is added, a size of 0 or less
    // succeeds without reading, and bytes that came before a failure stay in the buffer uncounted.
    for (int received = 0; received < size;) {
        const int n = ioRead(m_fd, buffer + received, static_cast<size_t>(size - received));
        if (n <= 0) {
            return COMM_ERR_RECEIVE;
        }
        received += n;
    }
    return COMM_OK;
}

// Both requests are made before the results are combined; joined directly by &&, a failed flush
// would skip the cancel and leave blocked tasks waiting.
bool CommPortSerial::flush_and_cancel() {
    const bool flushed = ioIoctl(m_fd, VX_FIOFLUSH, 0) != ERROR;
    const bool cancelled = ioIoctl(m_fd, VX_FIOCANCEL, 0) != ERROR;
    return flushed && cancelled;
}

int CommPortSerial::reset() { return flush_and_cancel() ? COMM_OK : COMM_ERR_RESET; }

int CommPortSerial::kill_port() { return flush_and_cancel() ? COMM_OK : COMM_ERR_KILL; }

int CommPortSerial::get_num_bytes_available(int& count) {
    // A local takes the driver's answer, so the caller's count stays untouched when the request
    // fails.
    int available = 0;
    if (ioIoctl(m_fd, VX_FIONREAD, reinterpret_cast<intptr_t>(&available)) == ERROR) {
        return COMM_ERR_BYTES_AVAILABLE;
    }
    count = available;
    return COMM_OK;
}

int CommPortSerial::send_nonblocking(const char*, int) { return COMM_ERR_NOT_OFFERED; }
int CommPortSerial::receive_nonblocking(char*, int, int&) { return COMM_ERR_NOT_OFFERED; }
int CommPortSerial::receive_nonblocking(char*, int) { return COMM_ERR_NOT_OFFERED; }
int CommPortSerial::connect_nonblocking(TY_PORT_CONNECTION_TYPE) { return COMM_ERR_NOT_OFFERED; }
int CommPortSerial::disconnect_nonblocking() { return COMM_ERR_NOT_OFFERED; }
int CommPortSerial::override_configuration(const CommPortConfigData*) { return COMM_ERR_NOT_OFFERED; }

}  // namespace lmsx
