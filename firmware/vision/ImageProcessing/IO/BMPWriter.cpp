/*
 * Turns grey, colour and Bayer images into uncompressed BMP bytes and sends them to a path, an
 * open stream or a caller's buffer. The public overloads wrap the image in a RowSource, which
 * borrows the pixels and hands out rows in file byte order, so the three writers need no knowledge
 * of pixel types. The path form renders the whole file in memory through the buffer form before it
 * opens anything. The stream form writes row by row instead, so a failure part way leaves a
 * partial file. Both writers store the bottom row first.
 */
#include "vision/ImageProcessing/IO/BMPWriter.h"

#include <cstddef>
#include <cstring>
#include <vector>

#include "board/AtomicFile.h"
#include "vision/ImageProcessing/IO/BMPFormat.h"
#include "vision/ImageProcessing/IO/ImageIOResult.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// Pixel rows as bytes: bytesPerPixel 1 (grey) or 3 (colour, reversed when
// reverse is set, so red, green, blue become blue, green, red).
struct RowSource {
    // Borrowed, not owned: the image must outlive the RowSource. Rows are taken to lie back to
    // back with no gap.
    const unsigned char* pixels;
    uint32_t width;
    uint32_t height;
    uint32_t bytesPerPixel;
    bool reverse;

    // Anything but 1 byte per pixel counts as 24-bit colour, so a pixel type of another size must
    // not be passed in.
    BMPColorMode mode() const { return bytesPerPixel == 1 ? BMP_GRAY8 : BMP_COLOR24; }
    size_t rowBytes() const { return static_cast<size_t>(width) * bytesPerPixel; }
    const unsigned char* row(uint32_t y) const { return pixels + y * rowBytes(); }

    // Row y in file byte order, in scratch when it has to be rearranged.
    const unsigned char* fileRow(uint32_t y, std::vector<unsigned char>& scratch) const
    {
        // The result points either into the image or into scratch, and in the second case it holds
        // only until the next call with the same scratch.
        if (!reverse)
            return row(y);
        scratch.resize(rowBytes());
        const unsigned char* in = row(y);
        // The step of 3 relies on reverse being set only for 3-byte pixels; a grey row would be
        // read and written past its end. A pixel stored as 10, 20, 30 comes out as 30, 20, 10.
        for (size_t i = 0; i < scratch.size(); i += 3) {
            scratch[i] = in[i + 2];
            scratch[i + 1] = in[i + 1];
            scratch[i + 2] = in[i];
        }
        return scratch.data();
    }
};

template <class Pixel>
RowSource rowsOf(const Image<Pixel>& image, bool reverse)
{
    // Negative dimensions become 0 before the cast, since -1 would otherwise turn into 4294967295
    // rows or columns.
    return RowSource{reinterpret_cast<const unsigned char*>(image.pixels),
                     static_cast<uint32_t>(image.width < 0 ? 0 : image.width),
                     static_cast<uint32_t>(image.height < 0 ? 0 : image.height),
                     static_cast<uint32_t>(sizeof(Pixel)), reverse};
}

// Ends a stream write: closes it and returns code unless the close itself
// fails (buffered data that could not be written), which is a write failure.
int32_t closeStream(FILE* stream, int32_t code)
{
    // Flush and close are separate statements so that the stream is closed even when the flush
    // fails; joined by && the close would be skipped.
    const bool flushed = std::fflush(stream) == 0;
    const bool closed = std::fclose(stream) == 0;
    if (code == IMAGE_IO_OK && !(flushed && closed)) {
        conPrintf("writeBMPToFile: error while writing data to file\n");
        return IMAGE_IO_WRITE_FAILED;
    }
    return code;
}

// Closes the stream, so callers must return at once and not touch it again.
int32_t failWrite(FILE* stream, const char* message)
{
    conPrintf("%s", message);
    std::fclose(stream);
    return IMAGE_IO_WRITE_FAILED;
}

int32_t writeToStream(const RowSource& source, FILE* stream)
{
    std::vector<unsigned char> header(computeBMPHeaderSize(source.mode()));
    writeBMPHeaderToBuffer(source.width, source.height, source.mode(), header.data(),
                           static_cast<uint32_t>(header.size()));
    if (stream == nullptr) {
        conPrintf("writeBMPToFile: error, file not ready\n");
        return IMAGE_IO_OPEN_FAILED;
    }
    if (std::fwrite(header.data(), 1, header.size(), stream) != header.size())
        return failWrite(stream, "writeBMPToFile: error while writing header to file\n");

    const char* dataError = source.bytesPerPixel == 1 ? "writeBMPToFile: error while writing data to file\n"
                            : source.reverse          ? "writeBMPToFile: error while writing RGB data to file\n"
                                                      : "writeBMPToFile: error while writing BGR data to file\n";
    // BMP rows are padded to a multiple of 4 bytes, so three zeros are always enough: 5 colour
    // pixels take 15 bytes and 1 of padding, 5 grey pixels take 5 and 3.
    const size_t padding = computeBMPRowStride(static_cast<uint32_t>(source.rowBytes())) - source.rowBytes();
    const unsigned char zeros[3] = {0, 0, 0};
    std::vector<unsigned char> scratch;
    // The test comes before the decrement, which keeps the unsigned counter in range inside the
    // body: height 3 visits rows 2, 1, 0 and height 0 visits none.
    for (uint32_t y = source.height; y-- > 0;) {
        const unsigned char* row = source.fileRow(y, scratch);
        if (std::fwrite(row, 1, source.rowBytes(), stream) != source.rowBytes())
            return failWrite(stream, dataError);
        if (padding > 0 && std::fwrite(zeros, 1, padding, stream) != padding)
            return failWrite(stream, "writeBMPToFile: error while writing data padding to file\n");
    }
    return closeStream(stream, IMAGE_IO_OK);
}

int32_t writeToBuffer(const RowSource& source, unsigned char* buffer, uint32_t bufferSize)
{
    const int32_t result = writeBMPHeaderToBuffer(source.width, source.height, source.mode(), buffer, bufferSize);
    if (result != IMAGE_IO_OK)
        return result;
    const uint32_t headerSize = computeBMPHeaderSize(source.mode());
    // The sum can wrap in 32 bits; a total below headerSize reveals that, and the message then
    // gives UINT32_MAX as the size. The header call has already run by this point, so the start of
    // the buffer may have changed even when the size is refused.
    const uint32_t total = headerSize + computeBMPDataSize(source.width, source.height, source.mode());
    if (total < headerSize || bufferSize < total) {
        conPrintf("writeImageToBMPBuffer: buffer is %u bytes, which is too small for the %u byte BMP image\n",
                  bufferSize, total < headerSize ? UINT32_MAX : total);
        return IMAGE_IO_SHORT_BUFFER;
    }
    const size_t stride = computeBMPRowStride(static_cast<uint32_t>(source.rowBytes()));
    unsigned char* out = buffer + headerSize;
    std::vector<unsigned char> scratch;
    for (uint32_t y = source.height; y-- > 0; out += stride) {
        std::memcpy(out, source.fileRow(y, scratch), source.rowBytes());
        std::memset(out + source.rowBytes(), 0, stride - source.rowBytes());
    }
    return IMAGE_IO_OK;
}

// The file is written beside its name and renamed over it only when whole,
// so that a failed write leaves what was there (a reference image, say).
// The caller's pixels are read into the file's bytes first: a bad pointer
// faults before a save is under way, which would hold up the stop.
int32_t writeToPath(const RowSource& source, const char* path)
{
    const uint32_t headerSize = computeBMPHeaderSize(source.mode());
    // Sized with the same sum that writeToBuffer checks against.
    std::vector<unsigned char> bytes(headerSize + computeBMPDataSize(source.width, source.height, source.mode()));
    const int32_t rendered = writeToBuffer(source, bytes.data(), static_cast<uint32_t>(bytes.size()));
    if (rendered != IMAGE_IO_OK)
        return rendered;
    AtomicFile file(path, "wb");
    if (!file.isOpen()) {
        conPrintf("writeBMPToFile: error while attempting to open file '%s'\n", path == nullptr ? "" : path);
        return IMAGE_IO_OPEN_FAILED;
    }
    // The order matters: commit is reached only after a full write, so a short one never replaces
    // the existing file.
    if (std::fwrite(bytes.data(), 1, bytes.size(), file.stream()) != bytes.size() || !file.commit()) {
        conPrintf("writeBMPToFile: error while writing data to file\n");
        return IMAGE_IO_WRITE_FAILED;
    }
    return IMAGE_IO_OK;
}

}  // namespace

int32_t writeImageToBMPFile(const Image<unsigned char>& image, const char* path)
{
    return writeToPath(rowsOf(image, false), path);
}

// The stream is closed on success and on failure alike, so the caller must not close it again.
int32_t writeImageToBMPFile(const Image<unsigned char>& image, FILE* stream)
{
    return writeToStream(rowsOf(image, false), stream);
}

// With swap set, the first and third bytes of each pixel trade places in the file; the image
// itself is not modified.
int32_t writeImageToBMPFile(const Image<BGRPixel>& image, const char* path, bool swap)
{
    return writeToPath(rowsOf(image, swap), path);
}

int32_t writeImageToBMPFile(const Image<BGRPixel>& image, FILE* stream, bool swap)
{
    return writeToStream(rowsOf(image, swap), stream);
}

// Red comes first in these pixels and blue first in the file, hence the fixed reversal.
int32_t writeImageToBMPFile(const Image<RGBPixel>& image, const char* path)
{
    return writeToPath(rowsOf(image, true), path);
}

// Naming the pixel type lets the Bayer image convert to its Image<unsigned char> form. The mosaic
// goes out as plain grey, and the start colour is not stored, so a reader has to know it from
// elsewhere.
int32_t writeImageToBMPFile(const BayerImage& image, const char* path)
{
    return writeToPath(rowsOf<unsigned char>(image, false), path);
}

int32_t writeImageToBMPBuffer(const Image<unsigned char>& image, unsigned char* buffer, uint32_t bufferSize)
{
    return writeToBuffer(rowsOf(image, false), buffer, bufferSize);
}

int32_t writeImageToBMPBuffer(const Image<BGRPixel>& image, unsigned char* buffer, uint32_t bufferSize, bool swap)
{
    return writeToBuffer(rowsOf(image, swap), buffer, bufferSize);
}

int32_t writeImageToBMPBuffer(const Image<RGBPixel>& image, unsigned char* buffer, uint32_t bufferSize)
{
    return writeToBuffer(rowsOf(image, true), buffer, bufferSize);
}

int32_t writeImageToBMPBuffer(const BayerImage& image, unsigned char* buffer, uint32_t bufferSize)
{
    return writeToBuffer(rowsOf<unsigned char>(image, false), buffer, bufferSize);
}

}  // namespace lmsx
