#pragma once
// The image export item: the current camera image as a 32-byte header and
// a BMP file, so that a receiver gets the picture the inspection ran on
// with its frame number. The script binding puts it first in the item list
// of a communication tool whose image export format is "bmp".
//
// Header (a wire format, fields big-endian): BMP file size, frame number,
// the characters "LMSX", the file format 1 (BMP), 16 zero bytes. The BMP is
// an 8-bit grey file of a decimated grey or Bayer pyramid level, encoded in
// place, or a 24-bit file of the full-size colour image.
#include <cstdint>

#include "tools/output/CommToolData.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"

namespace lmsx {

class CommTool;

enum CommToolImageType : int32_t {
    COMM_IMAGE_GRAY = 0,   // "grayscale"
    COMM_IMAGE_RGB = 1,    // "rgb24bit"
    COMM_IMAGE_BAYER = 2,  // "bayer"
};

class CommToolDataImage : public CommToolData {
public:
    static constexpr uint32_t HEADER_SIZE = 32;
    // Room the buffer keeps after a block it had to grow for.
    static constexpr int ROOM_AFTER_BLOCK = 10;

    CommToolDataImage() = default;

    // The owning tool (not owned), asked whether its ports are connected
    // before each rendering.
    void SetCommToolPtr(CommTool* tool) { m_commTool = tool; }
    // Pyramid level 0 to 3 (1:1, 4:1, 16:1, 64:1); grey and Bayer only.
    void SetDecimationLevel(int level) { m_decimationLevel = level; }
    void SetImageType(int type) { m_imageType = type; }

    // Nothing (true) without a tool or while its ports are not connected.
    // Otherwise appends the image block, growing the buffer once when it
    // lacks room, so that it keeps ROOM_AFTER_BLOCK bytes after the block.
    // False, with a console line and nothing written, when there is no
    // image or the block cannot be made.
    bool add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format) override;
    // The image never goes to the PLC table.
    void StorePlcData() override {}

    // The camera task's current frame number.
    static uint32_t GetFrameCount();
    // Appends a directive that carries only the id; id 0 adds nothing.
    void add_tool_data_id(TY_COMM_TOOL_TOOL_DATA_ID id);

    // The block of one image (header and BMP file) appended to the buffer as
    // add2buffer appends it; false with a console line when it cannot be.
    static bool appendImageBlock(CommToolBuffer* buffer, const Image<unsigned char>& image, uint32_t frame);
    static bool appendImageBlock(CommToolBuffer* buffer, const Image<RGBPixel>& image, uint32_t frame);

private:
    bool addDecimatedImage(CommToolBuffer* buffer) const;
    static bool addColourImage(CommToolBuffer* buffer);

    int m_decimationLevel = 0;
    int m_imageType = COMM_IMAGE_GRAY;
    CommTool* m_commTool = nullptr;
};

}  // namespace lmsx
