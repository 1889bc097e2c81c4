// Framing of remote-command texts out of the received bytes.
#include "runtime/portstead/RCCFrameRing.h"

#include <cstring>

namespace lmsx {

// Holds received bytes in a circular array, with m_head at the oldest byte and m_count bytes in
// use, and cuts command texts out of it. frameOne first searches with find and only then removes
// with consume, so a failed search leaves the bytes in place for a later call. No lock is taken
// here.
void RCCFrameRing::clear() {
    std::memset(m_bytes, 0, sizeof m_bytes);
    m_head = 0;
    m_count = 0;
}

bool RCCFrameRing::store(char byte) {
    if (byte == '\0') {
        return false;
    }
    if (m_count < SIZE) {
        m_bytes[at(m_count)] = byte;
        ++m_count;
    } else {
        // Full: the newest byte replaces the oldest.
        m_bytes[m_head] = byte;
        // With m_head 0 the new byte lands in index 0 and the head moves to 1, so index 0 is now
        // the newest position.
        m_head = at(1);
    }
    return true;
}

int RCCFrameRing::find(const char* delimiter, int length, int from) const {
    for (int offset = from; offset + length <= m_count; ++offset) {
        int matched = 0;
        while (matched < length && m_bytes[at(offset + matched)] == delimiter[matched]) {
            ++matched;
        }
        if (matched == length) {
            return offset;
        }
    }
    return -1;
}

void RCCFrameRing::consume(int n) {
    for (int i = 0; i < n; ++i) {
        m_bytes[m_head] = '\0';
        m_head = at(1);
        --m_count;
    }
}

RCCFrameRing::Frame RCCFrameRing::frameOne(const char* start, int startLength, const char* end, int endLength,
                                           char* text) {
    // An empty end delimiter would match at once without consuming anything.
    if (endLength <= 0) {
        return Frame::None;
    }
    if (startLength < 0) {
        startLength = 0;
    }
    const int first = startLength > 0 ? find(start, startLength, 0) : 0;
    if (first < 0) {
        return Frame::None;
    }
    const int textBegin = first + startLength;
    // Searching behind the start delimiter keeps identical start and end delimiters from matching
    // the same bytes.
    const int last = find(end, endLength, textBegin);
    if (last < 0) {
        return Frame::None;
    }
    // With delimiters "<" and ">" and "ab<cd>e" held, textBegin is 3 and last is 5: "ab<" is
    // dropped, "cd" copied, ">" dropped, and "e" stays.
    consume(textBegin);
    const int textLength = last - textBegin;
    for (int i = 0; i < textLength; ++i) {
        text[i] = m_bytes[m_head];
        consume(1);
    }
    text[textLength] = '\0';
    consume(endLength);
    return textLength > 0 ? Frame::Text : Frame::Empty;
}

}  // namespace lmsx
