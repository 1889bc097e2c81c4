#pragma once
// RcmdAsciiFmt: the answers of the remote command channel. An acknowledgement
// is a signed decimal code (0 done, negative refused), or the frame number in
// its place when frame tagging is on; a response carries a value whose fields
// are separated by RCMD_FIELD_SEPARATOR. Each answer is framed with the
// channel's start and stop delimiters, logged as outgoing and sent on the
// port the command came from. Nothing is kept from one answer to the next;
// the bytes are built in a buffer that is reused, so an answer allocates
// nothing once the buffer has grown. Used by one task only.
#include <cstdint>
#include <string>

#include "storage/LMSXFileIOTypes.h"

namespace lmsx {

class CommPortHandler;
class ImageBufferCamera;
class RCCHandler;

// Separates the fields of a response body; replaced by the output field delimiter.
constexpr char RCMD_FIELD_SEPARATOR = 0x1F;

// Acknowledgement codes of the channel. Terminal and PLC programs rely on them.
enum RcmdAckCode : int32_t {
    RCMD_ACK_DONE = 0,
    RCMD_ACK_INVALID = -100,
    RCMD_ACK_PC_REFUSED = -201,
    RCMD_ACK_TRIG_PC_IN_PROGRESS = -202,
    RCMD_ACK_TRIG_NOT_RUNNING = -203,
    RCMD_ACK_PC_INVALID_INSPECTION = -204,
    RCMD_ACK_TRIG_REFUSED = -205,
    RCMD_ACK_PC_IN_PROGRESS = -206,
    RCMD_ACK_PC_TEACH_MODE = -207,
    RCMD_ACK_PC_BLOCKED = -208,
    RCMD_ACK_TOOL_NOT_RUNNING = -301,
    RCMD_ACK_NO_OUTPUT_STORED = -302,
    RCMD_ACK_TOOL_REFUSED = -303,
    RCMD_ACK_TOOL_PC_IN_PROGRESS = -304,
    RCMD_ACK_TOOL_NOT_FOUND = -305,
    RCMD_ACK_NO_TOOL_OUTPUT = -306,
    RCMD_ACK_TOOL_RESULT_INVALID = -307,
    RCMD_ACK_VALUE_NOT_ACCESSIBLE = -308,
    RCMD_ACK_RESET_REFUSED = -401,
    RCMD_ACK_RESET_PC_IN_PROGRESS = -402,
    RCMD_ACK_PLAYBACK_ACTIVE = -500,
    RCMD_ACK_PC_TIMED_OUT = -600,
    RCMD_ACK_INSPECTION_TIMED_OUT = -601,
    RCMD_ACK_OUT_OF_RANGE = -700,
    RCMD_ACK_GAIN_REFUSED = -701,
    RCMD_ACK_EXPOSURE_REFUSED = -702,
    RCMD_ACK_AFTER_TIMEOUT = -800,
};

class RcmdAsciiFmt {
public:
    // The channel configuration, the frame number's source and the ports.
    // None may be null; all outlive the formatter.
    RcmdAsciiFmt(RCCHandler* rccHandler, ImageBufferCamera* camera, CommPortHandler* commPortHandler);

    // Sends one acknowledgement to the port. With frameTag exactly 1 a code of
    // 0 is replaced by the current frame number. A port without a usable proxy
    // gets nothing; the answer is logged all the same.
    void sendCommandAck(int32_t code, TY_COMM_PORT_ID port, int32_t frameTag);
    // Sends one response whose body is length bytes (zero bytes included).
    void sendCommandResponse(const char* body, int length, TY_COMM_PORT_ID port);
    // The acknowledgement and then the response, each framed and logged as
    // above, sent in one write: the same bytes as the two calls above.
    void sendCommandAckAndResponse(int32_t code, int32_t frameTag, const char* body, int length,
                                   TY_COMM_PORT_ID port);

    // The same three under a configuration the caller has read for the port
    // with configurationOf: a command's answers read it once.
    void sendCommandAck(const TY_FILEIO_RCC_CONFIG& config, int32_t code, TY_COMM_PORT_ID port, int32_t frameTag);
    void sendCommandResponse(const TY_FILEIO_RCC_CONFIG& config, const char* body, int length, TY_COMM_PORT_ID port);
    void sendCommandAckAndResponse(const TY_FILEIO_RCC_CONFIG& config, int32_t code, int32_t frameTag,
                                   const char* body, int length, TY_COMM_PORT_ID port);

    // The configuration of the channel on the port; all texts empty when it has none.
    TY_FILEIO_RCC_CONFIG configurationOf(TY_COMM_PORT_ID port);

    // The framed bytes of an acknowledgement and of a response under a channel
    // configuration. The frame number prints unsigned: it counts on past 2^31.
    static std::string frameAck(const TY_FILEIO_RCC_CONFIG& config, int32_t code, int32_t frameTag, uint32_t frame);
    static std::string frameResponse(const TY_FILEIO_RCC_CONFIG& config, const char* body, int length);

private:
    // The frame number an acknowledgement shows, read only when it shows one.
    uint32_t frameFor(int32_t code, int32_t frameTag);
    // m_bytes as one entry of the RCC log, then to the port.
    void logAndSend(TY_COMM_PORT_ID port);
    void send(TY_COMM_PORT_ID port);

    RCCHandler* m_rccHandler;
    ImageBufferCamera* m_camera;
    CommPortHandler* m_commPortHandler;
    std::string m_bytes;
};

}  // namespace lmsx
