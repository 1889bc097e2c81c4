#include "fieldbus/rcmd/RcmdAsciiFmt.h"

#include <cstdio>

#include "acquisition/ImageBuffer.h"
#include "runtime/portstead/CommPortHandler.h"
#include "runtime/portstead/CommPortProxy.h"
#include "runtime/portstead/RCCEscape.h"
#include "runtime/portstead/RCCHandler.h"
#include "runtime/portstead/RCCLog.h"

namespace lmsx {

namespace {

// A stored delimiter, escaped, as raw bytes. Decoding never makes it longer.
std::string decodedDelimiter(const char (&text)[RCC_TEXT_SIZE]) {
    char raw[RCC_TEXT_SIZE + 1];
    const int length = rccDelimRemoveEscChar(text, RCC_TEXT_SIZE, raw, RCC_TEXT_SIZE);
    return std::string(raw, static_cast<size_t>(length));
}

std::string framed(const TY_FILEIO_RCC_CONFIG& config, const std::string& content) {
    return decodedDelimiter(config.startText) + content + decodedDelimiter(config.endText);
}

}  // namespace

RcmdAsciiFmt::RcmdAsciiFmt(RCCHandler* rccHandler, ImageBufferCamera* camera, CommPortHandler* commPortHandler)
    : m_rccHandler(rccHandler), m_camera(camera), m_commPortHandler(commPortHandler) {}

std::string RcmdAsciiFmt::frameAck(const TY_FILEIO_RCC_CONFIG& config, int32_t code, int32_t frameTag,
                                   uint32_t frame) {
    char text[16];
    if (code == RCMD_ACK_DONE && frameTag == 1) {
        // Unsigned: the counter passes 2^31 on a sensor that runs long enough,
        // and a signed print would then send a negative number, which every
        // client reads as a refusal code instead of this success.
        std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(frame));
    } else {
        std::snprintf(text, sizeof text, "%d", static_cast<int>(code));
    }
    return framed(config, text);
}

std::string RcmdAsciiFmt::frameResponse(const TY_FILEIO_RCC_CONFIG& config, const char* body, int length) {
    const std::string separator = decodedDelimiter(config.responseDelimiter);
    std::string content;
    for (int i = 0; i < length; ++i) {
        if (body[i] == RCMD_FIELD_SEPARATOR) {
            content += separator;
        } else {
            content += body[i];
        }
    }
    return framed(config, content);
}

std::string RcmdAsciiFmt::ackFor(const TY_FILEIO_RCC_CONFIG& config, int32_t code, int32_t frameTag) {
    uint32_t frame = 0;
    if (code == RCMD_ACK_DONE && frameTag == 1) {
        m_camera->get_frame_number(frame);
    }
    return frameAck(config, code, frameTag, frame);
}

void RcmdAsciiFmt::sendCommandAck(int32_t code, TY_COMM_PORT_ID port, int32_t frameTag) {
    logAndSend(ackFor(configurationOf(port), code, frameTag), port);
}

void RcmdAsciiFmt::sendCommandResponse(const char* body, int length, TY_COMM_PORT_ID port) {
    logAndSend(frameResponse(configurationOf(port), body, length < 0 ? 0 : length), port);
}

void RcmdAsciiFmt::sendCommandAckAndResponse(int32_t code, int32_t frameTag, const char* body, int length,
                                             TY_COMM_PORT_ID port) {
    const TY_FILEIO_RCC_CONFIG config = configurationOf(port);
    const std::string ack = ackFor(config, code, frameTag);
    const std::string response = frameResponse(config, body, length < 0 ? 0 : length);
    RCCLog* log = RCCLog::getInstance();
    log->addEntry(RCC_LOG_OUT, ack.data(), static_cast<int>(ack.size()));
    log->addEntry(RCC_LOG_OUT, response.data(), static_cast<int>(response.size()));
    // One write: on a stream the two frames follow each other all the same,
    // and the client is woken once.
    send(ack + response, port);
}

TY_FILEIO_RCC_CONFIG RcmdAsciiFmt::configurationOf(TY_COMM_PORT_ID port) {
    TY_FILEIO_RCC_CONFIG config{};
    if (!m_rccHandler->get_rcc_configuration_of_port(port, config)) {
        return TY_FILEIO_RCC_CONFIG{};
    }
    return config;
}

void RcmdAsciiFmt::logAndSend(const std::string& bytes, TY_COMM_PORT_ID port) {
    RCCLog::getInstance()->addEntry(RCC_LOG_OUT, bytes.data(), static_cast<int>(bytes.size()));
    send(bytes, port);
}

void RcmdAsciiFmt::send(const std::string& bytes, TY_COMM_PORT_ID port) {
    CommPortProxy* proxy = nullptr;
    if (m_commPortHandler->get_port_proxy(port, proxy) != 0 || proxy == nullptr) {
        return;
    }
    proxy->send(bytes.data(), static_cast<int>(bytes.size()));
    m_commPortHandler->release_port_proxy(port);
}

}  // namespace lmsx
