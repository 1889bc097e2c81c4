#pragma once
// Reading BMP files and buffers: 1, 4, 8 and 24 bits per pixel, RLE8 and
// RLE4, Windows info headers (40 bytes) and the older core header (12
// bytes), into grey, colour and Bayer images.
//
// A BMP comes from outside, so every header field is checked against the
// buffer before it is used: the dimensions must be positive and at most
// BMP_MAX_WIDTH x BMP_MAX_HEIGHT, a palette no larger than its depth allows,
// the pixel data where the headers end, every read inside the buffer; RLE
// runs that go past a row's end are cut there. A bad file gets its code and
// a console line, never a write outside the output. Files stored top-down
// (negative height) are read in their own row order. Results are
// ImageIOResult codes.
#include <cstdint>
#include <cstdio>

#include "vision/ImageProcessing/BayerImage.h"
#include "vision/ImageProcessing/IO/BMPFormat.h"
#include "vision/ImageProcessing/Image.h"
#include "vision/ImageProcessing/ImageDefs.h"

namespace lmsx {

// Somewhat above the largest imager (1280 x 1024), for test and reference
// images of other sources.
inline constexpr int32_t BMP_MAX_WIDTH = 2048;
inline constexpr int32_t BMP_MAX_HEIGHT = 2048;
// Files longer than this are not read (no acceptable BMP is near it).
inline constexpr uint32_t BMP_MAX_FILE_SIZE = 32u * 1024u * 1024u;

// Reads a whole file (opened through the sensor's volumes) into a new
// buffer, which the caller frees with delete[]. Both outputs are empty on
// failure: 4 when the file cannot be opened, 8 when it cannot be sized or
// read or is longer than BMP_MAX_FILE_SIZE. The stream form closes the
// stream in every case but a null one.
int32_t readBMPFileIntoBuffer(const char* path, unsigned char*& buffer, uint32_t& length);
int32_t readBMPFileIntoBuffer(FILE* stream, unsigned char*& buffer, uint32_t& length);

// Copies length bytes from cursor and advances it when that many remain
// (reducing remaining); otherwise reports the attempt and returns false.
bool copyAndAdvance(unsigned char* destination, const unsigned char*& cursor, int32_t length, int32_t& remaining);

// Decodes a BMP held in memory into a new buffer of width x height x (1 for
// BMP_GRAY8, 3 for BMP_COLOR24: blue, green, red) bytes, rows top to bottom;
// the caller frees it with delete[]. The outputs are empty on failure.
int32_t readBMPFromBuffer(const unsigned char* buffer, uint32_t length, BMPColorMode desired,
                          unsigned char*& pixels, uint32_t& size, int32_t& width, int32_t& height);

// Decodes the pixel rows starting at dataOffset into out (rows top to
// bottom, desiredBytesPerPixel 1 or 3). A negative height means the file's
// rows are stored top-down. Palette indices at or beyond paletteSize give
// black. Rows that RLE data leaves unfinished are 0 (the palette's first
// entry). 3 for an unsupported depth, output byte count or RLE delta escape;
// 6 when the data runs past the buffer or out is smaller than the image;
// 9 for dimensions outside the limits.
int32_t readBMPDataFromBuffer(const unsigned char* buffer, uint32_t length, uint32_t dataOffset,
                              int32_t bitsPerPixel, int32_t desiredBytesPerPixel, const BGRQUAD* palette,
                              int32_t paletteSize, BMP_COMPRESSION_TYPE compression, int32_t width,
                              int32_t height, unsigned char* out, uint32_t outSize);

// On success the image adopts the decoded pixels (owned); on failure it is
// unchanged and the code is returned. Colour files read into a grey image
// give the green channel; palette files read into a colour image give the
// palette's colours.
int32_t readImageFromBMPBuffer(Image<unsigned char>& image, const unsigned char* buffer, uint32_t length);
int32_t readImageFromBMPBuffer(Image<BGRPixel>& image, const unsigned char* buffer, uint32_t length);
int32_t readImageFromBMPBuffer(Image<RGBPixel>& image, const unsigned char* buffer, uint32_t length);
// The mosaic is the file's grey bytes; on failure the image becomes 1 x 1
// with pixel 0. The start colour is not changed.
int32_t readImageFromBMPBuffer(BayerImage& image, const unsigned char* buffer, uint32_t length);
// The grey form for an image decoded into again and again: the image keeps
// its buffer when that holds the file's pixels and grows it (owned) when
// not, instead of adopting a new one per file. An image that borrows its
// pixels is written only when it has the file's size (otherwise a console
// line and 6). Header failures leave the image unchanged; after a failure
// in the pixel data it has the file's size and unspecified pixels.
int32_t readImageFromBMPBufferReusing(Image<unsigned char>& image, const unsigned char* buffer, uint32_t length);

int32_t readImageFromBMPFile(Image<unsigned char>& image, const char* path);
int32_t readImageFromBMPFile(Image<BGRPixel>& image, const char* path);
int32_t readImageFromBMPFile(Image<RGBPixel>& image, const char* path);
int32_t readImageFromBMPFile(BayerImage& image, const char* path);

}  // namespace lmsx
