#pragma once
// Result codes of the image file and buffer functions.
#include <cstdint>

namespace lmsx {

enum ImageIOResult : int32_t {
    IMAGE_IO_OK = 0,
    IMAGE_IO_NO_FORMAT = 1,           // no format chosen (none given, or no known extension)
    IMAGE_IO_UNSUPPORTED_FORMAT = 2,  // a format other than BMP
    IMAGE_IO_UNSUPPORTED_DATA = 3,    // bit depth, RLE delta escape or output byte count not supported
    IMAGE_IO_OPEN_FAILED = 4,         // a file failed to open, or no stream was given
    IMAGE_IO_WRITE_FAILED = 5,
    IMAGE_IO_SHORT_BUFFER = 6,        // buffer shorter than a header or than the data it announces
    IMAGE_IO_BAD_MODE = 7,            // unsupported BMPColorMode
    IMAGE_IO_READ_FAILED = 8,         // seeking, sizing or reading a file failed
    IMAGE_IO_BAD_HEADER = 9,          // malformed or unacceptable BMP headers
};

}  // namespace lmsx
