#pragma once
// RCCFrameRing: the bytes a server port's reading task has received on the
// remote command channel, and the framing of command texts out of them by the
// channel's start and end delimiters.
//
// The ring keeps the newest 400 nonzero bytes. A command is the text between
// a start delimiter (or the oldest byte, when the start delimiter is empty)
// and the next end delimiter; everything up to the end delimiter is consumed
// with it. Without an end delimiter nothing is framed.
#include <cstdint>

namespace lmsx {

class RCCFrameRing {
public:
    static constexpr int SIZE = 400;
    // Longest text a command can have, terminator excluded.
    static constexpr int MAX_TEXT = SIZE;

    enum class Frame {
        None,   // no command can be framed from what is held now
        Empty,  // two delimiters back to back: consumed, no text
        Text,   // a command text was framed
    };

    RCCFrameRing() { clear(); }

    void clear();
    // Stores one byte at the newest position; a zero byte is not stored.
    // Returns whether the byte was stored.
    bool store(char byte);
    int count() const { return m_count; }

    // Frames the oldest command with the raw delimiters (start may be empty).
    // On Text, text (MAX_TEXT + 1 bytes) holds the zero-terminated command.
    Frame frameOne(const char* start, int startLength, const char* end, int endLength, char* text);

private:
    // Index of the byte offset bytes after the head.
    int at(int offset) const { return (m_head + offset) % SIZE; }
    // Offset of the first full match of the delimiter at or after from whose
    // last byte lies before the newest byte, or -1.
    int find(const char* delimiter, int length, int from) const;
    // Clears the oldest n bytes.
    void consume(int n);

    char m_bytes[SIZE];
    int m_head;
    int m_count;
};

}  // namespace lmsx
