#pragma once
// Framing and parsing of what the PC sends on the playback and record link:
// a byte stream of 8-byte big-endian headers (type, payload length), each
// followed by its payload. Control messages (1250-1280) are acted on by id;
// any other complete frame is an upload, an image message carrying a BMP
// file. The receive task and the fuzz harness share these steps.
#include <cstdint>

#include "vision/ImageProcessing/Image.h"

namespace lmsx {

struct PlaybackFrame {
    static constexpr uint32_t kHeaderBytes = 8;
    static constexpr uint32_t kFirstControlId = 1250;
    static constexpr uint32_t kLastControlId = 1280;

    enum class Kind : uint8_t {
        NeedMore,  // size: the bytes the frame needs in all (at least the header)
        Control,   // a complete control message of id type
        Upload,    // a complete upload of size bytes
        Refused,   // longer than the buffer: size bytes are to be read and dropped
    };
    Kind kind = Kind::NeedMore;
    uint32_t type = 0;
    // Header and payload; 64-bit, as a refused length may fill 32 bits.
    uint64_t size = kHeaderBytes;

    // What the filled bytes at the start of the receive buffer hold, for a
    // buffer of bufferSize bytes (at least the header).
    static PlaybackFrame at(const uint8_t* bytes, uint32_t filled, uint32_t bufferSize);
    static bool isControlId(uint32_t id) { return id >= kFirstControlId && id <= kLastControlId; }
};

// Decodes a complete upload frame (header included) into a grey image of
// one byte per pixel. 0 on success; 1 when the frame is no image message,
// 2 when its imagery is no BMP file the image reader takes. The image keeps
// its buffer from one upload to the next while that holds the pixels
// (readImageFromBMPBufferReusing); after a 2 its pixels are unspecified.
int32_t decodePlaybackUpload(const uint8_t* frame, uint32_t size, Image<unsigned char>& image);

}  // namespace lmsx
