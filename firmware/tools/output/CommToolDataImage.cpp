// The image export item: header and BMP of the current image.
#include "tools/output/CommToolDataImage.h"

#include <climits>
#include <cstring>

#include "acquisition/ActiveImageManager.h"
#include "acquisition/Decimator.h"
#include "acquisition/FrameNumber.h"
#include "messaging/ByteOrder.h"
#include "tools/output/CommTool.h"
#include "tools/output/CommToolBuffer.h"
#include "vision/ImageProcessing/IO/BMPFormat.h"
#include "vision/ImageProcessing/IO/BMPWriter.h"
#include "vision/ImageProcessing/IO/ImageFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Four single characters without a terminating NUL, so sizeof gives exactly the four bytes the
// header takes.
constexpr char kMagic[4] = {'L', 'M', 'S', 'X'};
// Bounds the block so that its size and the buffer's growth stay ints.
constexpr uint32_t kLargestBmp = INT_MAX / 2;

// The header holds four fields of four bytes: BMP size, frame number, magic and file type. The
// numbers are big-endian, so a size of 1078 is stored as 00 00 04 36. The size covers the BMP
// alone, not the header.
void writeHeader(unsigned char* at, uint32_t bmpSize, uint32_t frame)
{
    // Must precede the stores: it zeroes whatever header bytes no field covers.
    std::memset(at, 0, CommToolDataImage::HEADER_SIZE);
    storeBE32(at, bmpSize);
    storeBE32(at + 4, frame);
    std::memcpy(at + 8, kMagic, sizeof kMagic);
    storeBE32(at + 12, IMAGE_FILE_BMP);
}

// Encodes straight into the buffer, which grows once when it lacks room.
template <class Pixel>
bool appendBlock(CommToolBuffer* buffer, const Image<Pixel>& image, uint32_t frame)
{
    const uint32_t bmpSize = computeBMPSize(image);
    // Checked while the size is still unsigned; past this point the sum with the header fits the
    // int it is cast to.
    if (bmpSize > kLargestBmp) {
        conPrintf("CommToolDataImage::add2buffer() ERROR - unable to get buffer \n");
        return false;
    }
    const int blockSize = static_cast<int>(bmpSize + CommToolDataImage::HEADER_SIZE);
    // The shortfall including a reserve after the block. A block of 5000 with 3000 bytes left
    // needs 2000 plus ROOM_AFTER_BLOCK; zero or less means it already fits.
    const int extra = blockSize - buffer->GetBufferRoomLeft() + CommToolDataImage::ROOM_AFTER_BLOCK;
    if (extra > 0 && !buffer->expand_buffer(extra)) {
        conPrintf("CommToolDataImage::add2buffer() ERROR - unable to get buffer \n");
        return false;
    }
    // Fetched only after the buffer has grown, so that the pointer refers to the storage as it is
    // now.
    auto* block = reinterpret_cast<unsigned char*>(buffer->binary_room(blockSize));
    if (block == nullptr) {
        return false;
    }
    writeHeader(block, bmpSize, frame);
    // Despite its name, written is a status: zero means success, anything else is the error code
    // printed below.
    const int32_t written = writeImageToBMPBuffer(image, block + CommToolDataImage::HEADER_SIZE, bmpSize);
    if (written != 0) {
        conPrintf("CommToolDataImage::add2buffer() ERROR - unable to write image to buffer (%d)  \n", written);
        return false;
    }
    // Only this call makes the block part of the output. The failures above return before it, so a
    // half-encoded image is not counted in.
    buffer->commit_binary(blockSize);
    return !buffer->is_overflowed();
}

}  // namespace

bool CommToolDataImage::add2buffer(CommToolBuffer* buffer, CommToolDataFormat*)
{
    // Without a connected tool there is nobody to send the image to; skipping it counts as
    // success.
    if (m_commTool == nullptr || !m_commTool->is_connected()) {
        return true;
    }
    switch (m_imageType) {
        case COMM_IMAGE_GRAY:
        case COMM_IMAGE_BAYER:
            return addDecimatedImage(buffer);
        case COMM_IMAGE_RGB:
            return addColourImage(buffer);
        default:
            // An unknown type appends nothing, and the result then depends only on whether the
            // buffer had already overflowed.
            conPrintf("CommToolDataImage::add2buffer() ERROR - Invalid image type (%d)  \n", m_imageType);
            return !buffer->is_overflowed();
    }
}

bool CommToolDataImage::addDecimatedImage(CommToolBuffer* buffer) const
{
    // add2buffer sends only gray and Bayer here, so whatever is not gray is Bayer.
    Decimator* pyramid = m_imageType == COMM_IMAGE_GRAY ? Decimator::getGrayInstance() : Decimator::getBayerInstance();
    // Held while encoding, so that nobody remakes the level under the encoder.
    Decimator::lockDecimator();
    uint32_t width = 0;
    uint32_t height = 0;
    // A missing pyramid and a level it cannot deliver both end as null pixels and share one error
    // path. Width and height are filled in by the call.
    const unsigned char* pixels =
        pyramid != nullptr ? pyramid->getDecimatedImage(static_cast<uint32_t>(m_decimationLevel), width, height)
                           : nullptr;
    bool appended = false;
    if (pixels == nullptr) {
        conPrintf("CommToolDataImage::add2buffer() Error - unable to get image from decimator \n");
    } else {
        // A view of the decimator's pixels, which the encoder only reads.
        const Image<unsigned char> level(static_cast<int32_t>(width), static_cast<int32_t>(height),
                                         const_cast<unsigned char*>(pixels), false);
        appended = appendBlock(buffer, level, GetFrameCount());
    }
    // Both branches reach this single unlock, and a failed append comes back through the flag. An
    // early return added above would leave the decimator locked.
    Decimator::unlockDecimator();
    return appended;
}

// Works on the active RGB image directly: the decimator, its lock and the decimation level play no
// part.
bool CommToolDataImage::addColourImage(CommToolBuffer* buffer)
{
    const Image<RGBPixel> copy(ActiveImageManager::getInstance()->getRGBImage());
    return appendBlock(buffer, copy, GetFrameCount());
}

uint32_t CommToolDataImage::GetFrameCount()
{
    // The lock-free reading the pyramid uses too, so that the number and
    // the pixels belong to the same frame.
    return static_cast<uint32_t>(currentFrameNumber());
}

// TR_NONE is dropped; any other id is appended in call order, duplicates included, with the
// directive's other fields at their defaults.
void CommToolDataImage::add_tool_data_id(TY_COMM_TOOL_TOOL_DATA_ID id)
{
    if (id != TR_NONE) {
        m_directives.push_back(TY_COMM_TOOL_TOOL_DATA{.id = id});
    }
}

// Lets a caller append an image of its own with a frame number of its choice. Neither the
// connection nor the configured image type is checked, and no decimator lock is taken, so the
// caller must keep the pixels unchanged during the call.
bool CommToolDataImage::appendImageBlock(CommToolBuffer* buffer, const Image<unsigned char>& image, uint32_t frame)
{
    return appendBlock(buffer, image, frame);
}

// The colour counterpart; appendBlock is local to this file, so each pixel type needs such an
// overload to be reachable from outside.
bool CommToolDataImage::appendImageBlock(CommToolBuffer* buffer, const Image<RGBPixel>& image, uint32_t frame)
{
    return appendBlock(buffer, image, frame);
}

}  // namespace lmsx
