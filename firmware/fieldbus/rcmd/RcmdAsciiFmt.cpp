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

void RcmdAsciiFmt::sendCommandAck(int32_t code, TY_COMM_PORT_ID port, int32_t frameTag) {
    uint32_t frame = 0;
    if (code == RCMD_ACK_DONE && frameTag == 1) {
        m_camera->get_frame_number(frame);
    }
    logAndSend(frameAck(configurationOf(port), code, frameTag, frame), port);
}

void RcmdAsciiFmt::sendCommandResponse(const char* body, int length, TY_COMM_PORT_ID port) {
    logAndSend(frameResponse(configurationOf(port), body, length < 0 ? 0 : length), port);
}

TY_FILEIO_RCC_CONFIG RcmdAsciiFmt::configurationOf(TY_COMM_PORT_ID port) {
    TY_FILEIO_RCC_CONFIG config{};
    const int id = m_rccHandler->get_rcc_id_by_port(port);
    if (id < 0 || m_rccHandler->get_rcc_configuration(static_cast<TY_FILEIO_RCC_ID>(id), config) == 0) {
        return TY_FILEIO_RCC_CONFIG{};
    }
    return config;
}

void RcmdAsciiFmt::logAndSend(const std::string& bytes, TY_COMM_PORT_ID port) {
    const int length = static_cast<int>(bytes.size());
    RCCLog::getInstance()->addEntry(RCC_LOG_OUT, bytes.data(), length);
    CommPortProxy* proxy = nullptr;
    if (m_commPortHandler->get_port_proxy(port, proxy) != 0 || proxy == nullptr) {
        return;
    }
    proxy->send(bytes.data(), length);
    m_commPortHandler->release_port_proxy(port);
}

}  // namespace lmsx
