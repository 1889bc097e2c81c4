#pragma once
// Records and value sets of the camera-file settings.
#include <cstdint>

#include "storage/CommPortId.h"

namespace lmsx {

// Serial ports of the camera file.
enum TY_FILEIO_SER_PORT_ID : int32_t {
    FILEIO_COM1 = 0,
    FILEIO_COM2 = 1,
    FILEIO_NUM_SER_PORTS = 2,
};

// IP ports of the camera file: user ports IP1-IP10, then system ports SIP1-SIP5.
enum TY_FILEIO_IP_PORT_ID : int32_t {
    FILEIO_IP1 = 0,
    FILEIO_IP10 = 9,
    FILEIO_SIP1 = 10,
    FILEIO_SIP5 = 14,
    FILEIO_NUM_IP_PORTS = 15,
};

// Remote command channels; only channel 0 exists.
enum TY_FILEIO_RCC_ID : int32_t {
    FILEIO_RCC0 = 0,
    FILEIO_NUM_RCC = 1,
};

enum TY_FILEIO_STRATEGY : int32_t {
    FILEIO_SERVER = 0,
    FILEIO_PSEUDO_SERVER = 1,
    FILEIO_CLIENT = 2,
    FILEIO_UNKNOWN_STRATEGY = 3,  // any other word in the file
};

enum TY_FILEIO_PARITY : int32_t {
    FILEIO_PARITY_EVEN = 0,
    FILEIO_PARITY_ODD = 1,
    FILEIO_PARITY_NONE = 2,
    FILEIO_PARITY_MARK = 3,
    FILEIO_PARITY_SPACE = 4,
};

enum TY_FILEIO_FLOW_CONTROL : int32_t {
    FILEIO_FLOW_HARDWARE = 0,
    FILEIO_FLOW_SOFTWARE = 1,
    FILEIO_FLOW_NONE = 2,
};

enum TY_FILEIO_IP_PROTOCOL : int32_t {
    FILEIO_TCP_IP = 0,
    FILEIO_UDP_IP = 1,
};

enum TY_FILEIO_RCC_PROTOCOL : int32_t {
    FILEIO_RCC_ASCII = 0,
    FILEIO_RCC_BIN = 1,
};

struct TY_FILEIO_SER_PORT_CONFIG {
    TY_FILEIO_STRATEGY strategy;
    uint32_t baudRate;
    uint8_t dataBits;
    TY_FILEIO_PARITY parity;
    float stopBits;  // 1.0, 1.5 or 2.0
    TY_FILEIO_FLOW_CONTROL flowControl;
};

struct TY_FILEIO_IP_PORT_CONFIG {
    TY_FILEIO_STRATEGY strategy;
    TY_FILEIO_IP_PROTOCOL protocol;
    uint32_t address;  // first dotted part in the most significant byte
    uint32_t mask;     // the same form
    uint32_t port;
};

// Texts of the channel record: at most RCC_TEXT_SIZE - 1 characters, always
// terminated. The delimiters hold escaped notation ("\x0D\x0A").
constexpr int RCC_TEXT_SIZE = 128;

struct TY_FILEIO_RCC_CONFIG {
    int32_t id;
    int32_t enabled;  // 1 enabled
    TY_COMM_PORT_ID port;
    char protocolName[RCC_TEXT_SIZE];
    TY_FILEIO_RCC_PROTOCOL protocolType;
    char startText[RCC_TEXT_SIZE];          // response start
    char endText[RCC_TEXT_SIZE];            // response end
    char commandDelimiter[RCC_TEXT_SIZE];   // command field delimiter
    char responseDelimiter[RCC_TEXT_SIZE];  // response field delimiter
};

// Values of the _OutputSettings fields.
enum TY_OUTPUT_CONTACT : uint16_t {
    OUTPUT_NORMALLYOPEN = 2010,
    OUTPUT_NORMALLYCLOSED = 2011,
};

// Delay types use TIME and ENCODER; duration types all four.
enum TY_OUTPUT_TIMING : uint16_t {
    OUTPUT_LATCHED = 2000,
    OUTPUT_TIME = 2001,
    OUTPUT_ENCODER = 2002,
    OUTPUT_TRIGGERGATED = 2003,
};

struct _OutputSettings {
    uint16_t contact;       // TY_OUTPUT_CONTACT
    uint16_t delayType;     // TY_OUTPUT_TIMING: TIME or ENCODER
    uint16_t delay;         // ms
    uint16_t durationType;  // TY_OUTPUT_TIMING
    uint16_t duration;      // ms
};

// Output index of GetOutputProperty and SetOutputProperty (not the order of
// the camera file's OutputSettings section).
enum TY_OUTPUT_INDEX : uint16_t {
    OUTPUT_INDEX_OUTPUT1 = 0,  // .. OUTPUT_INDEX_OUTPUT1 + 5 for Output6
    OUTPUT_INDEX_PASS = 6,
    OUTPUT_INDEX_FAIL = 7,
    OUTPUT_INDEX_ERROR = 8,
    OUTPUT_INDEX_READY = 9,
    OUTPUT_INDEX_TRIGGER = 10,
    OUTPUT_INDEX_STROBE = 11,
    OUTPUT_INDEX_MISSEDTRIGGER = 12,
    OUTPUT_INDEX_ONLINE = 13,
    OUTPUT_INDEX_COUNT = 14,
};

enum IO_PHYSICAL_TYPE : int32_t {
    IO_NPN = 0,
    IO_PNP = 1,
};

enum IO_TYPE : int32_t {
    IO_PRODUCT_SELECT_LINE = 0,  // system-line operations only
    IO_TRIGGER_LINE = 1,         // system-line operations only
    IO_INPUT = 4,
    IO_OUTPUT = 5,
    IO_PASS = 6,
    IO_FAIL = 7,
    IO_SYSERR = 8,
    IO_READY = 9,
    IO_PRODUCTSELECT = 10,
    IO_REMOTETEACH = 11,
    IO_MISSEDTRIGGER = 12,
    IO_ONLINE = 13,
};

constexpr int NUM_IO_PINS = 6;

struct IO_CONFIG_STRUCT {
    int32_t pinId;  // 0-5
    IO_PHYSICAL_TYPE physicalType;
    IO_TYPE ioType;
};

enum TY_FILEIO_INSP_LOG_MODE : int32_t {
    LOGNONE = 0,
    LOGPASS = 1,
    LOGFAIL = 2,
    LOGALL = 3,
    LOGREMOTEALL = 4,
    LOGREMOTEPASS = 5,
    LOGREMOTEFAIL = 6,
};

enum TY_FILEIO_INSP_LOG_STRATEGY : int32_t {
    LOGFIFO = 0,
    LOGRing = 1,
    LOGFIFORing = 2,
};

enum EXTERNAL_STROBE_FUNCTION : int32_t {
    STROBE_DISABLED = 0,
    STROBE_ALWAYS_ACTIVE = 1,
    STROBE_IMAGE_DEPENDENT = 2,
    STROBE_USER_DEFINED = 3,
};

enum TY_TRIGGER_MODE : int32_t {
    TRIGGER_IMMEDIATE = 0,
    TRIGGER_TRIGGERED = 1,
    TRIGGER_SOFT_TRIGGERED = 2,
};

enum TY_TRIGGER_POLARITY : int32_t {
    TRIGGER_POSITIVE = 0,
    TRIGGER_NEGATIVE = 1,
};

// Video zoom level -2..2; NTSC_ZOOM_LEVEL_NONE when none is set.
using TY_NTSC_ZOOM_LEVEL = int32_t;
constexpr TY_NTSC_ZOOM_LEVEL NTSC_ZOOM_LEVEL_NONE = -99;

// Values of the plain 32-bit settings that the camera file writes as words.
enum TY_FILEIO_CAMERA_MODE : int32_t {
    FILEIO_CAMERA_IDLE = 4,
    FILEIO_CAMERA_INSPECT = 8,
    FILEIO_CAMERA_TEACH = 15,
    FILEIO_CAMERA_EVAL = 16,
};

enum TY_FILEIO_VIDEO_SOURCE : int32_t {
    FILEIO_VIDEO_REAL = 1004,
    FILEIO_VIDEO_SIMULATED = 1005,
};

enum TY_FILEIO_LOG_LEVEL : int32_t {
    FILEIO_LOG_NONE = 2400,
    FILEIO_LOG_INFO = 2401,
    FILEIO_LOG_WARNING = 2402,
    FILEIO_LOG_ERROR = 2403,
    FILEIO_LOG_ALL = 2404,
};

enum TY_FILEIO_LOG_LOCATION : int32_t {
    FILEIO_LOG_LOCATION_NONE = 2400,
    FILEIO_LOG_SCREEN = 2410,
    FILEIO_LOG_FILE = 2411,
};

enum TY_FILEIO_COMPRESS_TYPE : int32_t {
    FILEIO_COMPRESS_NONE = 2500,
    FILEIO_COMPRESS_JPG = 2501,
    FILEIO_COMPRESS_ZIP = 2502,
};

}  // namespace lmsx
