#pragma once
// The text of a Telnet stream (RFC 854), shared by the servers whose clients
// may send Telnet commands among their lines: the target shell on port 23
// and the FTP server's control connection (the interrupt and Synch that
// clients send before ABOR). Option negotiations, sub-negotiations and the
// other commands carry no text; a doubled IAC stands for the byte 255.
#include <string>

class TelnetText {
public:
    // Whether the byte, the next of the stream, is text.
    bool isText(unsigned char c);

private:
    enum class State { Text, Command, Option, Sub, SubCommand };
    State state_ = State::Text;
};

// The text of bytes that begin in text, such as one line of a stream.
std::string telnetTextOf(const std::string& bytes);
