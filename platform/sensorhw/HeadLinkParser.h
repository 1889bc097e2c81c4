#pragma once
// Splits the byte stream the sensor sends on the Kestrel head link into its
// frames. Most frames are four bytes; the queries are two (0x25 and 0x35
// with one argument byte) and the start of a white-balance table load is
// three (0x05, 12 + table, 0x00), followed by 64 four-byte frames of table
// data. The low-speed CCD head board knows only its register writes: in
// board mode every frame is four bytes (register, 0x00, high, low). The
// parser holds at most one frame: any byte stream is taken.
#include <cstddef>
#include <cstdint>
#include <optional>

namespace sensorhw {

struct HeadLinkFrame {
    enum Kind : uint8_t {
        Query,        // 0x25 what: identification (0x08) or table byte (0xFF)
        ImagerRead,   // 0x35 register
        TableStart,   // 0x05 12+table 0x00
        TableData,    // four table bytes
        FpgaWrite,    // 0x05 register high low
        ImagerWrite,  // 0x15 register high low
        Lattice,      // 0xF5 0x01 byte byte, or the end 0xF5 0x00 0x00 0x00
        BoardWrite,   // register 0x00 high low
    };
    Kind kind;
    uint8_t length;
    uint8_t bytes[4];
};

class HeadLinkParser {
public:
    static constexpr uint8_t kQuery = 0x25;
    static constexpr uint8_t kImagerRead = 0x35;
    static constexpr uint8_t kFpgaWrite = 0x05;
    static constexpr uint8_t kImagerWrite = 0x15;
    static constexpr uint8_t kLattice = 0xF5;
    static constexpr uint8_t kFirstTable = 12;
    static constexpr int kTableFrames = 64;

    // Takes one byte; a frame once its last byte is in.
    std::optional<HeadLinkFrame> feed(uint8_t byte);
    // Forgets a partial frame and a table load in progress.
    void reset();
    // Board mode on or off (a partial frame is forgotten).
    void setBoardMode(bool on);

private:
    // The length of the frame that starts with bytes_[0] and bytes_[1], as far as
    // they are in.
    size_t expectedLength() const;

    uint8_t bytes_[4] = {};
    size_t count_ = 0;
    int tableFramesLeft_ = 0;
    bool boardMode_ = false;
};

}  // namespace sensorhw
