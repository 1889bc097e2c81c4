// Framing and parsing of the playback link's byte stream.
#include "pclink/PlaybackFrame.h"

#include "messaging/ByteOrder.h"
#include "messaging/CMF_2DVideo.h"
#include "vision/ImageProcessing/IO/BMPReader.h"

namespace lmsx {

PlaybackFrame PlaybackFrame::at(const uint8_t* bytes, uint32_t filled, uint32_t bufferSize)
{
    PlaybackFrame frame;
    if (filled < kHeaderBytes) {
        return frame;
    }
    frame.type = loadBE32(bytes);
    const uint32_t length = loadBE32(bytes + 4);
    frame.size = uint64_t{kHeaderBytes} + length;
    // The header's length bounds the upload: a frame that cannot fit the
    // buffer is read and dropped without being written anywhere.
    if (frame.size > bufferSize) {
        frame.kind = Kind::Refused;
    } else if (filled >= frame.size) {
        frame.kind = isControlId(frame.type) ? Kind::Control : Kind::Upload;
    }
    return frame;
}

int32_t decodePlaybackUpload(const uint8_t* frame, uint32_t size, Image<unsigned char>& image)
{
    CMF_2DVideo upload;
    if (upload.toHost(frame, size) == CMF_Variant::kRefused) {
        return 1;
    }
    const CMF_Variant& bmp = upload.getImagery();
    if (bmp.tag != VT_ARRAY_UI1 || bmp.value.bytes == nullptr || bmp.count <= 0 ||
        readImageFromBMPBufferReusing(image, bmp.value.bytes, static_cast<uint32_t>(bmp.count)) != 0 ||
        image.pixels == nullptr) {
        return 2;
    }
    return 0;
}

}  // namespace lmsx
