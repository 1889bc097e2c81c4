// What the PC sends on the playback and record link, as the receive task
// reads it: the input is the byte stream of one connection, arriving in
// pieces of any size, framed by PlaybackFrame::at into a buffer of the
// link's size, complete uploads decoded as the task decodes them, into one
// image kept across them. A frame never claims bytes beyond what was
// filled, a refused one is one that cannot fit the buffer, and a decoded
// upload has its pixels.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "FuzzHarness.h"
#include "messaging/ByteOrder.h"
#include "messaging/CMF_2DVideo.h"
#include "pclink/PlaybackFrame.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"

using namespace lmsx;

namespace {

// Small enough that refusals are reached, large enough for the seeds' images.
constexpr uint32_t kBufferSize = 16 * 1024;

void checkDecoded(const uint8_t* frame, uint32_t size, Image<unsigned char>& image)
{
    if (decodePlaybackUpload(frame, size, image) == 0) {
        fuzz::check(image.pixels != nullptr && image.width > 0 && image.height > 0, "a decoded upload has pixels");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    // The first byte sets the size of the pieces the connection delivers.
    const size_t piece = 1 + data[0] % 64;
    auto buffer = std::make_unique<uint8_t[]>(kBufferSize);
    uint32_t filled = 0;
    size_t at = 1;
    uint64_t dropping = 0;
    // One image for all uploads, as the link keeps it.
    Image<unsigned char> image;
    while (at < size || filled > 0) {
        if (dropping > 0) {
            const size_t take = static_cast<size_t>(std::min<uint64_t>(dropping, size - at));
            at += take;
            dropping -= take;
            if (dropping > 0) {
                break;  // the connection ends inside a refused upload
            }
        }
        const PlaybackFrame frame = PlaybackFrame::at(buffer.get(), filled, kBufferSize);
        switch (frame.kind) {
        case PlaybackFrame::Kind::NeedMore: {
            fuzz::check(frame.size > filled && frame.size <= kBufferSize, "more is asked for within the buffer");
            if (at >= size) {
                return 0;  // the connection ends inside a frame
            }
            const size_t take = std::min({piece, size - at, static_cast<size_t>(kBufferSize - filled)});
            std::memcpy(buffer.get() + filled, data + at, take);
            filled += static_cast<uint32_t>(take);
            at += take;
            continue;
        }
        case PlaybackFrame::Kind::Refused: {
            fuzz::check(frame.size > kBufferSize, "only a frame longer than the buffer is refused");
            fuzz::check(frame.size == PlaybackFrame::kHeaderBytes + uint64_t{loadBE32(buffer.get() + 4)},
                        "a refused frame is dropped whole");
            const uint32_t held = static_cast<uint32_t>(std::min<uint64_t>(filled, frame.size));
            std::memmove(buffer.get(), buffer.get() + held, filled - held);
            filled -= held;
            dropping = frame.size - held;
            continue;
        }
        case PlaybackFrame::Kind::Control:
            fuzz::check(PlaybackFrame::isControlId(frame.type), "a control frame has a control id");
            break;
        case PlaybackFrame::Kind::Upload:
            fuzz::check(!PlaybackFrame::isControlId(frame.type), "an upload has no control id");
            checkDecoded(buffer.get(), static_cast<uint32_t>(frame.size), image);
            break;
        }
        fuzz::check(frame.size >= PlaybackFrame::kHeaderBytes && frame.size <= filled, "a frame lies in the filled bytes");
        // Bytes of the next frame stay.
        const auto used = static_cast<uint32_t>(frame.size);
        std::memmove(buffer.get(), buffer.get() + used, filled - used);
        filled -= used;
    }
    return 0;
}

void fuzz::writeSeeds(SeedFolder& seeds)
{
    auto header = [](uint32_t type, uint32_t length) {
        uint8_t bytes[8];
        storeBE32(bytes, type);
        storeBE32(bytes + 4, length);
        return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
    };
    // A BMP file inside an image message, as the PC uploads it.
    auto upload = [](const std::string& bmp) {
        uint32_t fov[6] = {0, 0, 0, 0, 3, 1};
        CMF_Variant parameter;
        parameter.tag = VT_ARRAY_UI4;
        parameter.count = 6;
        parameter.value.u32s = fov;
        std::string copy = bmp;
        CMF_Variant imagery;
        imagery.tag = VT_ARRAY_UI1;
        imagery.count = static_cast<int32_t>(copy.size());
        imagery.value.bytes = reinterpret_cast<unsigned char*>(copy.data());
        CMF_2DVideo video(0, U_LONGLONG{}, 4, 2, imagery, parameter);
        const std::unique_ptr<uint8_t[]> bytes(video.toNet());
        return std::string(reinterpret_cast<const char*>(bytes.get()), video.getMarshalSize());
    };
    // A 4x2 grey image written as a BMP file by the image writer.
    const uint8_t pixels[8] = {0x10, 0x20, 0x30, 0x40, 0x50, 0x60, 0x70, 0x80};
    const Image<unsigned char> grey(4, 2, pixels);
    std::string bmp(computeImageFileSize(grey, IMAGE_FILE_BMP), '\0');
    check(writeImageToBuffer(grey, reinterpret_cast<unsigned char*>(bmp.data()), static_cast<uint32_t>(bmp.size()),
                             IMAGE_FILE_BMP) == 0,
          "seed image written");

    const std::string image = upload(bmp);
    seeds.add("control", std::string(1, '\x07') + header(1250, 0));
    seeds.add("controls-together", std::string(1, '\x3F') + header(1251, 0) + header(1264, 0) + header(1280, 0));
    seeds.add("chunked-image-upload", std::string(1, '\x0C') + image + header(1250, 0));
    seeds.add("upload-whole", std::string(1, '\x3F') + image);
    seeds.add("upload-of-no-bmp", std::string(1, '\x05') + upload("BMnot an image"));
    seeds.add("refused-then-control", std::string(1, '\x20') + header(29, kBufferSize) + std::string(100, '\xAB'));
    seeds.add("refused-whole-range", std::string(1, '\x01') + header(29, 0xFFFFFFF8u) + header(1250, 0));
    seeds.add("cut-in-header", std::string(1, '\x02') + header(1250, 0).substr(0, 5));
}
