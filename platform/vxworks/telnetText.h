#pragma once
// The text of a Telnet stream (RFC 854), shared by the servers whose clients
// may send Telnet commands among their lines: the target shell on port 23
// and the FTP server's control connection (the interrupt and Synch that
// clients send before ABOR). Only Telnet commands are dropped: option
// negotiations, sub-negotiations up to IAC SE (an escaped IAC inside one is
// part of it) and the other commands, IAC followed by a byte from 240 up. A
// doubled IAC stands for the byte 255; an IAC followed by a byte that names
// no command (below 240) is no command either: it stands for the byte 255,
// with that byte after it, as sent.
#include <string>

class TelnetText {
public:
    // Takes the stream's bytes from read (bool read(unsigned char* byte),
    // false at the stream's end) until a byte of text comes: true with it in
    // *c, false when the stream ended first.
    template <class Read>
    bool next(unsigned char* c, Read&& read)
    {
        if (held_ >= 0) {
            *c = static_cast<unsigned char>(held_);
            held_ = -1;
            return true;
        }
        unsigned char byte = 0;
        while (read(&byte)) {
            if (take(byte, c)) {
                return true;
            }
        }
        return false;
    }

private:
    enum class State { Text, Command, Option, Sub, SubCommand };
    // Whether byte brings text: the first byte of it in *c, a second held for the next call.
    bool take(unsigned char byte, unsigned char* c);

    State state_ = State::Text;
    int held_ = -1;
};

// The text of a whole stream, read byte by byte as the shell reads it (the
// stream begins in text; an IAC cut off at its end carries none).
std::string telnetStreamText(const std::string& stream);
// The text of one line of a stream without its line end (the line begins in
// text). The line end that followed it names no command: an IAC left last
// stands for the byte 255.
std::string telnetTextOf(const std::string& line);
