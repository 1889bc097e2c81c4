// The comm-port handler's mapping between the camera file's port records and
// the configuration records.
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "runtime/portstead/CommPortHandler.h"
#include "storage/DottedAddress.h"
#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Users that may hold a serial or user IP port at once; a system IP port keeps 1.
constexpr int32_t kSharedRefCountMax = 512;

// The position of a rate is its TY_SER_BAUD_RATE code: populate casts the index to the enumeration
// and store indexes with the code, so 9600 at position 5 is code 5. Entries here and in the two
// tables below must keep the order of their enumerations, or saved settings change meaning.
constexpr uint32_t kFileBaudRates[] = {110, 300, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200};
constexpr uint32_t kFileDataBits[] = {5, 6, 7, 8};
// 1, 1.5 and 2 have exact binary forms, so indexOf can compare these floats with ==.
constexpr float kFileStopBits[] = {1.0f, 1.5f, 2.0f};

// A value of the camera file that could not be used as it stands.
void reportReplaced(const char* method, TY_COMM_PORT_ID id, const char* format, ...)
    __attribute__((format(printf, 3, 4)));

// Text longer than 159 characters is cut by vsnprintf, which still terminates it.
void reportReplaced(const char* method, TY_COMM_PORT_ID id, const char* format, ...) {
    char text[160];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    conPrintf("CommPortHandler::%s() WARNING - Port %d %s \n", method, static_cast<int>(id), text);
}

// A value without a counterpart becomes unknown here instead of being replaced by a default; the
// populate methods report it and keep it in the record.
TY_COMM_STRATEGY_TYPE strategyFromFile(TY_FILEIO_STRATEGY strategy) {
    switch (strategy) {
    case FILEIO_SERVER: return COMM_STRATEGY_SERVER;
    case FILEIO_PSEUDO_SERVER: return COMM_STRATEGY_PSEUDO_SERVER;
    case FILEIO_CLIENT: return COMM_STRATEGY_CLIENT;
    default: return COMM_STRATEGY_UNKNOWN;
    }
}

// Inverse of strategyFromFile for the three known strategies; anything else is written as unknown,
// so storing never turns a port without a strategy into a server or client.
TY_FILEIO_STRATEGY strategyToFile(TY_COMM_STRATEGY_TYPE strategy) {
    switch (strategy) {
    case COMM_STRATEGY_SERVER: return FILEIO_SERVER;
    case COMM_STRATEGY_PSEUDO_SERVER: return FILEIO_PSEUDO_SERVER;
    case COMM_STRATEGY_CLIENT: return FILEIO_CLIENT;
    default: return FILEIO_UNKNOWN_STRATEGY;
    }
}

// Index of value in table, or -1.
template <typename T, size_t N>
int indexOf(const T (&table)[N], T value) {
    for (size_t i = 0; i < N; ++i) {
        if (table[i] == value) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// The table entry of a code, or fallback for a code outside the table.
template <typename T, size_t N>
T entryOf(const T (&table)[N], int32_t code, T fallback) {
    // With the baud table, code 5 gives 9600, while -1 or 10 gives the fallback.
    return code >= 0 && static_cast<size_t>(code) < N ? table[code] : fallback;
}

// "a.b.c.d" with each part read as a decimal number and a missing part as 0; the first
// part lands in the top byte.
uint32_t dottedToWord(const char* text) {
    uint32_t word = 0;
    const char* part = text;
    for (int i = 0; i < 4; ++i) {
        uint32_t value = 0;
        if (part != nullptr) {
            // strtol stops at the dot by itself, and a part without digits reads as 0.
            value = static_cast<uint32_t>(std::strtol(part, nullptr, 10));  // atoi without its overflow
            const char* dot = std::strchr(part, '.');
            part = dot != nullptr ? dot + 1 : nullptr;
        }
        word = (word << 8) + value;  // wraps as the sensor's 32-bit arithmetic did
    }
    return word;
}

// Taking the array by reference keeps its size in the type; with a plain pointer, sizeof text
// would be the size of the pointer.
void wordToDotted(uint32_t word, char (&text)[CommPortConfigDataIP::IP_TEXT_SIZE]) {
    formatDottedAddress(word, text, sizeof text);
}

}  // namespace

// Only a null record or a failed read of the camera file gives an error, and then the record is
// untouched. An unusable value is reported and the result is still 0, so a caller cannot tell from
// it that something was replaced.
int CommPortHandler::populate_serial_config_data(TY_COMM_PORT_ID id, CommPortConfigDataSerial* config) {
    constexpr const char* method = "populate_serial_config_data";
    TY_FILEIO_SER_PORT_CONFIG file{};
    // The null test comes first, so the camera file is not read without a record to fill. The id
    // is used as the file's serial id without an offset, unlike the IP ports.
    if (config == nullptr || !m_camera_file->get_ser_comm_port_config(static_cast<TY_FILEIO_SER_PORT_ID>(id), file)) {
        return COMM_ERR_NO_PORT;
    }
    config->set_port_id(id);
    config->set_comm_protocol(COMM_PROTOCOL_SERIAL);
    config->set_ref_count_max(kSharedRefCountMax);
    config->set_strategy_type(strategyFromFile(file.strategy));
    if (config->get_strategy_type() == COMM_STRATEGY_UNKNOWN) {
        reportReplaced(method, id, "strategy unknown, the port gets no proxy");
    }

    int baud = indexOf(kFileBaudRates, file.baudRate);
    if (baud < 0) {
        reportReplaced(method, id, "baud rate %u not offered, 115200 used", static_cast<unsigned>(file.baudRate));
        // Replaces the -1 of indexOf before the cast below would store it as a code.
        baud = SER_BAUD_115200;
    }
    config->set_baud_rate(static_cast<TY_SER_BAUD_RATE>(baud));

    // The cast gives the value the table's element type, because indexOf deduces a single T from
    // both arguments.
    int bits = indexOf(kFileDataBits, static_cast<uint32_t>(file.dataBits));
    if (bits < 0) {
        reportReplaced(method, id, "data bits %u not offered, 8 used", static_cast<unsigned>(file.dataBits));
        bits = SER_DATA_BITS_8;
    }
    config->set_data_bits(static_cast<TY_SER_DATA_BITS>(bits));

    // Parity has no table: the file's number is taken over as the code, so both enumerations must
    // number the parities alike from even to space.
    TY_SER_PARITY parity = static_cast<TY_SER_PARITY>(file.parity);
    if (parity < SER_PARITY_EVEN || parity > SER_PARITY_SPACE) {
        reportReplaced(method, id, "parity %d unknown, none used", static_cast<int>(file.parity));
        parity = SER_PARITY_NONE;
    }
    config->set_parity(parity);

    int stop = indexOf(kFileStopBits, file.stopBits);
    if (stop < 0) {
        reportReplaced(method, id, "stop bits %g not offered, 1 used", static_cast<double>(file.stopBits));
        stop = SER_STOP_BITS_1;
    }
    config->set_stop_bits(static_cast<TY_SER_STOP_BITS>(stop));

    switch (file.flowControl) {
    case FILEIO_FLOW_SOFTWARE: config->set_flow_control(SER_FLOW_SOFTWARE); break;
    case FILEIO_FLOW_NONE: config->set_flow_control(SER_FLOW_NONE); break;
    case FILEIO_FLOW_HARDWARE:
        // The setter refuses it; the record keeps none, which a later store writes back.
        config->set_flow_control(SER_FLOW_HARDWARE);
        reportReplaced(method, id, "hardware flow control not offered, none used");
        break;
    default:
        config->set_flow_control(SER_FLOW_NONE);
        reportReplaced(method, id, "flow control %d unknown, none used", static_cast<int>(file.flowControl));
        break;
    }
    return COMM_OK;
}

// The id is checked here because the shared method below subtracts IP1 without a range test.
int CommPortHandler::populate_user_ip_config_data(TY_COMM_PORT_ID id, CommPortConfigDataIP* config) {
    if (id < IP1 || id > IP10) {
        return COMM_ERR_NO_PORT;
    }
    const int result = populate_ip_config_data(id, config);
    // The maximum is raised only once the record has been filled, so a failed read leaves it as it
    // was.
    if (result == COMM_OK) {
        config->set_ref_count_max(kSharedRefCountMax);
    }
    return result;
}

// Leaves the record's own user maximum in place, which is the difference from a user IP port.
int CommPortHandler::populate_system_ip_config_data(TY_COMM_PORT_ID id, CommPortConfigDataIP* config) {
    if (id < SIP1 || id > SIP5) {
        return COMM_ERR_NO_PORT;
    }
    return populate_ip_config_data(id, config);
}

// Shared by user and system ports, whose ids must have been checked by the caller. The file
// numbers both kinds in one sequence counted from IP1, so IP1 itself reads entry 0.
int CommPortHandler::populate_ip_config_data(TY_COMM_PORT_ID id, CommPortConfigDataIP* config) {
    constexpr const char* method = "populate_ip_config_data";
    TY_FILEIO_IP_PORT_CONFIG file{};
    const auto fileId = static_cast<TY_FILEIO_IP_PORT_ID>(id - IP1);
    if (config == nullptr || !m_camera_file->get_ip_comm_port_config(fileId, file)) {
        return COMM_ERR_NO_PORT;
    }
    config->set_port_id(id);
    config->set_strategy_type(strategyFromFile(file.strategy));
    if (config->get_strategy_type() == COMM_STRATEGY_UNKNOWN) {
        reportReplaced(method, id, "strategy unknown, the port gets no proxy");
    }
    // An unknown protocol falls back to TCP, whereas an unknown strategy above stays unknown.
    if (file.protocol == FILEIO_TCP_IP || file.protocol == FILEIO_UDP_IP) {
        config->set_comm_protocol(file.protocol == FILEIO_TCP_IP ? COMM_PROTOCOL_TCP : COMM_PROTOCOL_UDP);
    } else {
        reportReplaced(method, id, "protocol %d unknown, TCP used", static_cast<int>(file.protocol));
        config->set_comm_protocol(COMM_PROTOCOL_TCP);
    }
    // One buffer serves address and mask in turn and ends with this call, so the record needs its
    // own copy of each text.
    char text[CommPortConfigDataIP::IP_TEXT_SIZE];
    wordToDotted(file.address, text);
    config->set_ip_address(text);
    wordToDotted(file.mask, text);
    config->set_net_mask(text);
    // The upper limit is tested while the number is still unsigned: 4294967295 would turn into -1
    // in the cast to int. The setter judges the rest, and is not called when the first test
    // already failed.
    if (file.port > static_cast<uint32_t>(CommPortConfigDataIP::MAX_PORT_NUMBER) ||
        config->set_port_number(static_cast<int>(file.port)) != COMM_OK) {
        // The number printed as used is read back from the record, which still holds the one it
        // had before.
        reportReplaced(method, id, "port number %u outside %d-%d, %d used", static_cast<unsigned>(file.port),
                       CommPortConfigDataIP::MIN_PORT_NUMBER, CommPortConfigDataIP::MAX_PORT_NUMBER,
                       config->get_port_number());
    }
    return COMM_OK;
}

// Reverse of populate_serial_config_data. Codes outside the tables are written as the same
// defaults that populate uses: 115200 baud, 8 data bits, no parity, 1 stop bit and no flow
// control.
void CommPortHandler::store_serial_config(TY_COMM_PORT_ID id, const CommPortConfigDataSerial& config) {
    TY_FILEIO_SER_PORT_CONFIG file{};
    file.strategy = strategyToFile(config.get_strategy_type());
    file.baudRate = entryOf(kFileBaudRates, config.get_baud_rate(), 115200u);
    file.dataBits = static_cast<uint8_t>(entryOf(kFileDataBits, config.get_data_bits(), 8u));
    const TY_SER_PARITY parity = config.get_parity();
    file.parity = parity >= SER_PARITY_EVEN && parity <= SER_PARITY_SPACE ? static_cast<TY_FILEIO_PARITY>(parity)
                                                                           : FILEIO_PARITY_NONE;
    file.stopBits = entryOf(kFileStopBits, config.get_stop_bits(), 1.0f);
    switch (config.get_flow_control()) {
    case SER_FLOW_SOFTWARE: file.flowControl = FILEIO_FLOW_SOFTWARE; break;
    case SER_FLOW_HARDWARE: file.flowControl = FILEIO_FLOW_HARDWARE; break;
    default: file.flowControl = FILEIO_FLOW_NONE; break;
    }
    // A failed save is only printed, as the method returns nothing; the caller's result does not
    // show it.
    if (!m_camera_file->set_ser_comm_port_config(static_cast<TY_FILEIO_SER_PORT_ID>(id), &file)) {
        conPrintf("CommPortHandler::set_port_configuration() ERROR  - Port %d settings not saved \n",
                  static_cast<int>(id));
    }
}

// Address and mask go back from text to words through dottedToWord, and every protocol other than
// UDP is written as TCP. The id must be that of an IP port, since IP1 is subtracted unchecked.
void CommPortHandler::store_ip_config(TY_COMM_PORT_ID id, const CommPortConfigDataIP& config) {
    TY_FILEIO_IP_PORT_CONFIG file{};
    file.strategy = strategyToFile(config.get_strategy_type());
    file.protocol = config.get_comm_protocol() == COMM_PROTOCOL_UDP ? FILEIO_UDP_IP : FILEIO_TCP_IP;
    file.address = dottedToWord(config.get_ip_address());
    file.mask = dottedToWord(config.get_net_mask());
    file.port = static_cast<uint32_t>(config.get_port_number());
    if (!m_camera_file->set_ip_comm_port_config(static_cast<TY_FILEIO_IP_PORT_ID>(id - IP1), &file)) {
        conPrintf("CommPortHandler::set_port_configuration() ERROR  - Port %d settings not saved \n",
                  static_cast<int>(id));
    }
    CameraFileIO::m_system_init_complete_flag1 = 1;
}

}  // namespace lmsx
