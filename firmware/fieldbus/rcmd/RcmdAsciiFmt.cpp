/*
 * Builds the bytes of each answer and passes them first to the log and then to the port's proxy.
 * appendAck and appendResponse do the framing for the static frame functions and for the sends
 * alike, so both give the same bytes. A send decodes the stored delimiters, fills m_bytes, logs it
 * and writes it out. The sends share m_bytes and clear it first, so one must finish before the
 * next begins. The overloads without a configuration look it up by port on every call.
 */
#include "fieldbus/rcmd/RcmdAsciiFmt.h"

#include <charconv>
#include <string_view>

#include "acquisition/ImageBuffer.h"
#include "runtime/portstead/CommPortHandler.h"
#include "runtime/portstead/CommPortProxy.h"
#include "runtime/portstead/RCCEscape.h"
#include "runtime/portstead/RCCHandler.h"
#include "runtime/portstead/RCCLog.h"

namespace lmsx {

namespace {

// A stored delimiter, escaped, as raw bytes. Decoding never makes it longer.
class Delimiter {
public:
    // The decoder's return value is kept as the length, so the delimiter's size never depends on
    // finding a terminator.
    explicit Delimiter(const char (&text)[RCC_TEXT_SIZE])
        : m_length(static_cast<size_t>(rccDelimRemoveEscChar(text, RCC_TEXT_SIZE, m_bytes, RCC_TEXT_SIZE))) {}
    // The view points into this object, so it must not outlive the Delimiter. Temporaries passed
    // to the append functions last until the call has returned.
    std::string_view bytes() const { return {m_bytes, m_length}; }

private:
    char m_bytes[RCC_TEXT_SIZE + 1];
    size_t m_length;
};

template <typename Number>
void appendDecimal(std::string& out, Number number) {
    // The longest 32-bit number, -2147483648, takes 11 characters, so the conversion cannot run
    // out of room. to_chars writes no terminator, which is why the text is appended up to end.ptr.
    char text[16];
    const std::to_chars_result end = std::to_chars(text, text + sizeof text, number);
    out.append(text, end.ptr);
}

void appendAck(std::string& out, const Delimiter& start, const Delimiter& end, int32_t code, int32_t frameTag,
               uint32_t frame) {
    out.append(start.bytes());
    // With code 0, tag 1 and frame 1234 the client gets 1234. With tag 0 it gets 0, and code -100
    // goes out as -100 whatever the tag is.
    if (code == RCMD_ACK_DONE && frameTag == 1) {
        // Unsigned: the counter passes 2^31 on a sensor that runs long enough,
        // and a signed print would then send a negative number, which every
        // client reads as a refusal code instead of this success.
        appendDecimal(out, frame);
    } else {
        appendDecimal(out, code);
    }
    out.append(end.bytes());
}

void appendResponse(std::string& out, const Delimiter& start, const Delimiter& end, const Delimiter& separator,
                    const char* body, int length) {
    out.append(start.bytes());
    // A negative length counts as 0; cast directly to size_t it would become a huge size.
    const std::string_view rest(body, static_cast<size_t>(length < 0 ? 0 : length));
    size_t from = 0;
    // Empty fields are kept: two separators in a row give two output delimiters in a row. Fields a
    // and b with a comma as delimiter go out as a,b.
    for (size_t at = rest.find(RCMD_FIELD_SEPARATOR); at != std::string_view::npos;
         from = at + 1, at = rest.find(RCMD_FIELD_SEPARATOR, from)) {
        out.append(rest.substr(from, at - from)).append(separator.bytes());
    }
    // The last field has no separator after it; a body without separators is copied whole here.
    out.append(rest.substr(from));
    out.append(end.bytes());
}

}  // namespace

RcmdAsciiFmt::RcmdAsciiFmt(RCCHandler* rccHandler, ImageBufferCamera* camera, CommPortHandler* commPortHandler)
    : m_rccHandler(rccHandler), m_camera(camera), m_commPortHandler(commPortHandler) {}

std::string RcmdAsciiFmt::frameAck(const TY_FILEIO_RCC_CONFIG& config, int32_t code, int32_t frameTag,
                                   uint32_t frame) {
    std::string bytes;
    appendAck(bytes, Delimiter(config.startText), Delimiter(config.endText), code, frameTag, frame);
    return bytes;
}

std::string RcmdAsciiFmt::frameResponse(const TY_FILEIO_RCC_CONFIG& config, const char* body, int length) {
    std::string bytes;
    appendResponse(bytes, Delimiter(config.startText), Delimiter(config.endText), Delimiter(config.responseDelimiter),
                   body, length);
    return bytes;
}

uint32_t RcmdAsciiFmt::frameFor(int32_t code, int32_t frameTag) {
    uint32_t frame = 0;
    // This must stay the same condition as in appendAck; if only that one were widened, a 0 would
    // be sent as the frame number.
    if (code == RCMD_ACK_DONE && frameTag == 1) {
        m_camera->get_frame_number(frame);
    }
    return frame;
}

void RcmdAsciiFmt::sendCommandAck(int32_t code, TY_COMM_PORT_ID port, int32_t frameTag) {
    sendCommandAck(configurationOf(port), code, port, frameTag);
}

void RcmdAsciiFmt::sendCommandResponse(const char* body, int length, TY_COMM_PORT_ID port) {
    sendCommandResponse(configurationOf(port), body, length, port);
}

void RcmdAsciiFmt::sendCommandAckAndResponse(int32_t code, int32_t frameTag, const char* body, int length,
                                             TY_COMM_PORT_ID port) {
    sendCommandAckAndResponse(configurationOf(port), code, frameTag, body, length, port);
}

void RcmdAsciiFmt::sendCommandAck(const TY_FILEIO_RCC_CONFIG& config, int32_t code, TY_COMM_PORT_ID port,
                                  int32_t frameTag) {
    m_bytes.clear();
    appendAck(m_bytes, Delimiter(config.startText), Delimiter(config.endText), code, frameTag,
              frameFor(code, frameTag));
    logAndSend(port);
}

void RcmdAsciiFmt::sendCommandResponse(const TY_FILEIO_RCC_CONFIG& config, const char* body, int length,
                                       TY_COMM_PORT_ID port) {
    m_bytes.clear();
    appendResponse(m_bytes, Delimiter(config.startText), Delimiter(config.endText),
                   Delimiter(config.responseDelimiter), body, length);
    logAndSend(port);
}

void RcmdAsciiFmt::sendCommandAckAndResponse(const TY_FILEIO_RCC_CONFIG& config, int32_t code, int32_t frameTag,
                                             const char* body, int length, TY_COMM_PORT_ID port) {
    // Decoded once here and used for both frames.
    const Delimiter start(config.startText);
    const Delimiter end(config.endText);
    m_bytes.clear();
    appendAck(m_bytes, start, end, code, frameTag, frameFor(code, frameTag));
    // Marks where the acknowledgement ends, so that the log gets two entries from the one buffer.
    // The views are taken only after the second append, which may move the buffer's storage.
    const size_t ackLength = m_bytes.size();
    appendResponse(m_bytes, start, end, Delimiter(config.responseDelimiter), body, length);
    const std::string_view bytes(m_bytes);
    RCCLog::getInstance()->addEntries(RCC_LOG_OUT, {bytes.substr(0, ackLength), bytes.substr(ackLength)});
    // One write: on a stream the two frames follow each other all the same,
    // and the client is woken once.
    send(port);
}

TY_FILEIO_RCC_CONFIG RcmdAsciiFmt::configurationOf(TY_COMM_PORT_ID port) {
    TY_FILEIO_RCC_CONFIG config{};
    if (!m_rccHandler->get_rcc_configuration_of_port(port, config)) {
        // A fresh configuration is returned, so nothing that a failed lookup wrote into config
        // gets out.
        return TY_FILEIO_RCC_CONFIG{};
    }
    return config;
}

void RcmdAsciiFmt::logAndSend(TY_COMM_PORT_ID port) {
    // Logging comes before the proxy is looked up, so the entry does not depend on the port.
    RCCLog::getInstance()->addEntry(RCC_LOG_OUT, m_bytes.data(), static_cast<int>(m_bytes.size()));
    send(port);
}

void RcmdAsciiFmt::send(TY_COMM_PORT_ID port) {
    CommPortProxy* proxy = nullptr;
    if (m_commPortHandler->get_port_proxy(port, proxy) != 0 || proxy == nullptr) {
        return;
    }
    // Past the check above the proxy is held, so any new exit added here must also release it.
    proxy->send(m_bytes.data(), static_cast<int>(m_bytes.size()));
    m_commPortHandler->release_port_proxy(port);
}

}  // namespace lmsx
