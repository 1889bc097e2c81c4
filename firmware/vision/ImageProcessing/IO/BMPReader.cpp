/*
 * Reads BMP files and buffers into grey, colour and Bayer images. A file is first loaded whole;
 * parseHeaders then turns the headers into a BMPLayout, and readBMPDataFromBuffer decodes the rows
 * with RowDecoder and converts each with convertRow. Reads of the buffer go through a
 * bounds-checked Reader, so truncated input ends in an error code. Most entry points decode into a
 * fresh array that the image adopts on success, while the reusing form writes into the image's own
 * pixels.
 */
#include "vision/ImageProcessing/IO/BMPReader.h"

#include <algorithm>
#include <climits>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "vision/ImageProcessing/IO/ImageIOResult.h"
#include "vision/ImageProcessing/ImageConversions.h"
#include "vision/Utility/LittleEndian.h"
#include "vxworks/console.h"
#include "vxworks/ioLib.h"

namespace lmsx {

namespace {

// The most entries an index of 8 bits can address, so a palette that passes the size check in
// readPalette fits.
constexpr int32_t kPaletteCapacity = 256;

// What the headers say about the pixel data; height < 0 means top-down rows.
struct BMPLayout {
    int32_t width = 0;
    int32_t height = 0;
    int32_t bitCount = 0;
    BMP_COMPRESSION_TYPE compression = BMP_COMPRESSION_NONE;
    uint32_t dataOffset = 0;
    // Entries the file does not supply keep their zero bytes and so give black.
    BGRQUAD palette[kPaletteCapacity];
};

// The read position keeps its remaining count as a signed 32-bit number, so a longer buffer is
// treated as INT32_MAX bytes.
int32_t clampedLength(uint32_t length) { return static_cast<int32_t>(std::min<uint32_t>(length, INT32_MAX)); }

// False, with the report every bounded read gives, when fewer than length
// bytes remain.
bool sourceHolds(int32_t length, int32_t remaining)
{
    // A negative length is refused first; with both numbers non-negative the subtraction cannot
    // overflow, whereas adding a length to a position could.
    if (length < 0 || remaining - length < 0) {
        conPrintf("copyAndAdvance detected an attempt to read past the end of the source\n");
        return false;
    }
    return true;
}

// A read position in a buffer; every read goes through copyAndAdvance.
class Reader {
public:
    // The offset must not exceed length, or length - offset would wrap to a huge count.
    // parseHeaders passes 0, and readBMPDataFromBuffer checks the offset before it builds a
    // decoder.
    Reader(const unsigned char* buffer, uint32_t length, uint32_t offset)
        : start_(buffer), cursor_(buffer + offset), remaining_(clampedLength(length - offset))
    {
    }

    // cursor_ and remaining_ are passed by reference and move together; a failed read moves
    // neither.
    bool read(unsigned char* destination, int32_t n) { return copyAndAdvance(destination, cursor_, n, remaining_); }
    // The next n bytes where they lie, checked as a read is; nullptr when
    // the buffer ends first.
    const unsigned char* take(int32_t n)
    {
        if (!sourceHolds(n, remaining_))
            return nullptr;
        // The result points into the caller's buffer, so it stays valid only as long as that
        // buffer does.
        const unsigned char* at = cursor_;
        cursor_ += n;
        remaining_ -= n;
        return at;
    }
    // Skips up to n bytes; fewer when the buffer ends first.
    void skip(int32_t n)
    {
        const int32_t step = std::min(n, remaining_);
        cursor_ += step;
        remaining_ -= step;
    }
    // Counted from the start of the buffer, not from the constructor's offset, so it can be
    // compared with the file's data offset.
    uint32_t position() const { return static_cast<uint32_t>(cursor_ - start_); }

private:
    const unsigned char* start_;
    const unsigned char* cursor_;
    int32_t remaining_;
};

// A negative height is allowed because it marks top-down rows. Its lower bound also keeps out
// INT32_MIN, whose std::abs would overflow in the callers.
bool dimensionsAcceptable(int32_t width, int32_t height)
{
    return width > 0 && width <= BMP_MAX_WIDTH && height != 0 && height >= -BMP_MAX_HEIGHT &&
           height <= BMP_MAX_HEIGHT;
}

bool knownBitCount(int32_t bits) { return bits == 1 || bits == 4 || bits == 8 || bits == 24; }

// Reads the palette entries of a 1-, 4- or 8-bit file into layout.palette.
int32_t readPalette(Reader& reader, uint32_t colorsUsed, uint32_t entrySize, BMPLayout& layout)
{
    // 1, 4 and 8 bits allow 2, 16 and 256 entries. A colour count of 0 means the full number, so a
    // 4-bit file with 0 reads 16 entries, while one that states 20 is refused before anything is
    // stored.
    const uint32_t allowed = 1u << layout.bitCount;
    const uint32_t entries = colorsUsed == 0 ? allowed : colorsUsed;
    if (entries > allowed) {
        conPrintf("readBMPFromBuffer: palette of %u entries is larger than %d bits per pixel allow\n", entries,
                  static_cast<int>(layout.bitCount));
        return IMAGE_IO_BAD_HEADER;
    }
    for (uint32_t i = 0; i < entries; ++i) {
        unsigned char entry[4] = {0, 0, 0, 0};
        // entrySize is 3 after the short info header and 4 after the long one; both begin with
        // blue, green, red, and a fourth byte is dropped.
        if (!reader.read(entry, static_cast<int32_t>(entrySize)))
            return IMAGE_IO_SHORT_BUFFER;
        layout.palette[i] = BGRQUAD{entry[0], entry[1], entry[2], 0};
    }
    return IMAGE_IO_OK;
}

// The header checks; on success layout describes the pixel data.
int32_t parseHeaders(const unsigned char* buffer, uint32_t length, BMPColorMode desired, BMPLayout& layout)
{
    // Checks run from the outside in, since each makes the next step possible: the file header,
    // the info header size that selects the field layout, the bit count that sizes the palette,
    // and last the position where the pixels must begin. Every refusal is reported and returns a
    // code; layout may then be partly filled and must not be used.
    if (buffer == nullptr || length <= 13) {
        conPrintf("readBMPFromBuffer: the buffer is too short to contain a BITMAPFILEHEADER\n");
        return IMAGE_IO_SHORT_BUFFER;
    }
    Reader reader(buffer, length, 0);
    unsigned char file[BMP_FILE_HEADER_SIZE];
    if (!reader.read(file, BMP_FILE_HEADER_SIZE))
        return IMAGE_IO_SHORT_BUFFER;
    if (file[0] != 'B' || file[1] != 'M') {
        conPrintf("readBMPFromBuffer: file does not begin with 'BM'\n");
        return IMAGE_IO_BAD_HEADER;
    }
    if (loadLE16(file + 6) != 0 || loadLE16(file + 8) != 0) {
        conPrintf("readBMPFromBuffer: one or more reserved fields not set to zero\n");
        return IMAGE_IO_BAD_HEADER;
    }
    layout.dataOffset = loadLE32(file + 10);
    if (layout.dataOffset <= 8) {
        conPrintf("readBMPFromBuffer: header is too short\n");
        return IMAGE_IO_BAD_HEADER;
    }

    unsigned char info[BMP_INFO_HEADER_SIZE];
    // The header's own size comes first and decides how much follows. The rest is read to info +
    // 4, so that the offsets used below count from the start of the info header.
    if (!reader.read(info, 4))
        return IMAGE_IO_SHORT_BUFFER;
    const uint32_t infoSize = loadLE32(info);
    if (infoSize != BMP_CORE_HEADER_SIZE && infoSize != BMP_INFO_HEADER_SIZE) {
        conPrintf("readBMPFromBuffer: aHeader.biSize of %d is not meaningful\n", static_cast<int>(infoSize));
        return IMAGE_IO_BAD_HEADER;
    }
    // Only 12 or 40 gets this far, so 8 or 36 more bytes are read and the 40-byte array is large
    // enough.
    if (!reader.read(info + 4, static_cast<int32_t>(infoSize) - 4))
        return IMAGE_IO_SHORT_BUFFER;
    uint32_t compression = 0;
    uint32_t colorsUsed = 0;
    uint32_t paletteEntrySize = 4;
    if (infoSize == BMP_INFO_HEADER_SIZE) {
        layout.width = static_cast<int32_t>(loadLE32(info + 4));
        layout.height = static_cast<int32_t>(loadLE32(info + 8));
        layout.bitCount = loadLE16(info + 14);
        compression = loadLE32(info + 16);
        colorsUsed = loadLE32(info + 32);
    } else {
        // The short header has unsigned 16-bit dimensions, so its rows are bottom-up. It carries
        // no compression or colour count; both stay 0, meaning uncompressed with a full palette.
        layout.width = loadLE16(info + 4);
        layout.height = loadLE16(info + 6);
        layout.bitCount = loadLE16(info + 10);
        paletteEntrySize = 3;
    }

    // Tested before the cast below, so that the enum holds only 0, 1 or 2.
    if (compression > BMP_COMPRESSION_RLE4) {
        conPrintf("readBMPFromBuffer: unknown compression type\n");
        return IMAGE_IO_BAD_HEADER;
    }
    layout.compression = static_cast<BMP_COMPRESSION_TYPE>(compression);
    // Must come before readPalette, which shifts by the bit count.
    if (!knownBitCount(layout.bitCount)) {
        conPrintf("readBMPFromBuffer: %d is not a valid number of bits per sample\n",
                  static_cast<int>(layout.bitCount));
        return IMAGE_IO_BAD_HEADER;
    }
    if (!dimensionsAcceptable(layout.width, layout.height)) {
        conPrintf("readBMPFromBuffer: an image of %d x %d pixels is not accepted (at most %d x %d)\n",
                  static_cast<int>(layout.width), static_cast<int>(layout.height), static_cast<int>(BMP_MAX_WIDTH),
                  static_cast<int>(BMP_MAX_HEIGHT));
        return IMAGE_IO_BAD_HEADER;
    }
    // Run-length data yields one index per pixel, of 8 bits for RLE8 and 4 for RLE4, so no other
    // depth is accepted with it.
    if ((layout.compression == BMP_COMPRESSION_RLE8 && layout.bitCount != 8) ||
        (layout.compression == BMP_COMPRESSION_RLE4 && layout.bitCount != 4)) {
        conPrintf("readBMPFromBuffer: compression type %d does not suit %d bits per pixel\n",
                  static_cast<int>(compression), static_cast<int>(layout.bitCount));
        return IMAGE_IO_BAD_HEADER;
    }
    // A 24-bit file has no palette read, whatever colour count it states.
    if (layout.bitCount <= 8) {
        const int32_t result = readPalette(reader, colorsUsed, paletteEntrySize, layout);
        if (result != IMAGE_IO_OK)
            return result;
    }
    // The pixels must start exactly where the headers end. An 8-bit file with the long header and
    // a full palette needs 14 + 40 + 256 * 4 = 1078, one with the short header 14 + 12 + 256 * 3 =
    // 794, and a 24-bit file 54 or 26. Gaps before the pixels are refused.
    if (reader.position() != layout.dataOffset) {
        conPrintf("readBMPFromBuffer: After reading all the header and color ");
        conPrintf("table data, the read position of %d does ", static_cast<int>(reader.position()));
        conPrintf("not line up with the bfOffBits field of %d\n", static_cast<int>(layout.dataOffset));
        return IMAGE_IO_BAD_HEADER;
    }
    if (desired != BMP_GRAY8 && desired != BMP_COLOR24) {
        conPrintf("readBMPFromBuffer: unsupported desired color model: %d\n", static_cast<int>(desired));
        return IMAGE_IO_BAD_MODE;
    }
    return IMAGE_IO_OK;
}

// Decodes the rows of one image, file row by file row, into palette indices
// (or 24-bit pixels), which are then converted into the output. 8- and
// 24-bit rows without compression are used where they lie in the buffer;
// the others are decoded into a row buffer.
class RowDecoder {
public:
    // packed_ has the size of a file row before padding: 10 pixels take (10 + 7) / 8 = 2 bytes at
    // 1 bit and (40 + 7) / 8 = 5 at 4 bits. That size also gives the padding for the 8- and 24-bit
    // rows, which are not copied into it; 5 bytes are followed by (4 - 1) % 4 = 3 pad bytes.
    RowDecoder(const unsigned char* buffer, uint32_t length, uint32_t dataOffset, int32_t bitsPerPixel,
               int32_t width)
        : reader_(buffer, length, dataOffset),
          bits_(bitsPerPixel),
          width_(width),
          row_(static_cast<size_t>(width) * (bitsPerPixel == 24 ? 3 : 1)),
          packed_((static_cast<size_t>(bitsPerPixel) * width + 7) / 8)
    {
    }

    // The row last decoded: width indices, or width 24-bit pixels.
    const unsigned char* row() const { return decoded_; }

    // Each call consumes one file row with its padding, so the calls must follow the order of the
    // rows in the file.
    int32_t decodeUncompressed()
    {
        if (bits_ == 8 || bits_ == 24) {
            decoded_ = reader_.take(static_cast<int32_t>(row_.size()));
            if (decoded_ == nullptr)
                return IMAGE_IO_SHORT_BUFFER;
        } else {
            if (!reader_.read(packed_.data(), static_cast<int32_t>(packed_.size())))
                return IMAGE_IO_SHORT_BUFFER;
            const int32_t perByte = 8 / bits_;
            const unsigned mask = (1u << bits_) - 1;
            for (int32_t x = 0; x < width_; ++x) {
                // The leftmost pixel sits in the highest bits. At 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0; at 1 bit, x = 9 is in byte 1 and shifts by 8 - (1 + 1) = 6.
                const int32_t shift = 8 - bits_ * (x % perByte + 1);
                row_[x] = static_cast<unsigned char>((packed_[x / perByte] >> shift) & mask);
            }
            decoded_ = row_.data();
        }
        // A missing pad at the very end of the data is tolerated.
        reader_.skip(static_cast<int32_t>((4 - packed_.size() % 4) % 4));
        return IMAGE_IO_OK;
    }

    // One row of RLE8 or RLE4 pairs up to its end-of-line; pixels the runs
    // do not reach are 0, as are all rows after an end-of-bitmap.
    int32_t decodeRunLength(bool fourBit)
    {
        decoded_ = row_.data();
        std::fill(row_.begin(), row_.end(), 0);
        // After an end-of-bitmap nothing more is read, and each remaining row is returned as
        // zeros.
        if (ended_)
            return IMAGE_IO_OK;
        int32_t x = 0;
        // A row ends only at an escape, not when x reaches the width. Pairs beyond the width are
        // still consumed, which leaves the reader at the start of the next row's data.
        for (;;) {
            unsigned char pair[2];
            if (!reader_.read(pair, 2))
                return IMAGE_IO_SHORT_BUFFER;
            const int32_t count = pair[0];
            const unsigned char value = pair[1];
            if (count > 0) {
                // A run is clipped at the right edge: with width 10 and x = 8, a run of 5 writes
                // columns 8 and 9 and leaves x at 10. In RLE4 the two nibbles of the value
                // alternate, so 3 pixels of 0x3A become 3, 10, 3.
                for (int32_t k = 0; k < count && x + k < width_; ++k)
                    row_[x + k] = fourBit ? nibble(value, k) : value;
                x = std::min(x + count, width_);
                continue;
            }
            // A count of 0 makes the second byte an escape: 0 ends the row, 1 ends the bitmap, 2
            // is an offset, and 3 to 255 is the number of literal pixels that follow.
            switch (value) {
            case 0:
                return IMAGE_IO_OK;
            case 1:
                ended_ = true;
                return IMAGE_IO_OK;
            case 2:
                conPrintf("readBMPDataFromBuffer: RLE escape sequence 2 (x, y offset) not supported\n");
                return IMAGE_IO_UNSUPPORTED_DATA;
            default:
                if (!readAbsoluteRun(value, fourBit, x))
                    return IMAGE_IO_SHORT_BUFFER;
                break;
            }
        }
    }

private:
    static unsigned char nibble(unsigned char byte, int32_t k)
    {
        // Even positions take the high half of the byte, odd positions the low half.
        return static_cast<unsigned char>((k % 2 == 0) ? byte >> 4 : byte & 0x0F);
    }

    // count literal pixels (bytes, or nibbles high first), then the alignment
    // byte when the read position is odd.
    bool readAbsoluteRun(int32_t count, bool fourBit, int32_t& x)
    {
        // The count comes from a single byte, so 255 bytes are enough even at one byte per pixel.
        unsigned char literal[255];
        // Two RLE4 pixels share a byte, rounded up: 5 pixels occupy 3 bytes. The whole run is read
        // even if part of it lies beyond the width, to keep the position right.
        if (!reader_.read(literal, fourBit ? (count + 1) / 2 : count))
            return false;
        for (int32_t k = 0; k < count && x + k < width_; ++k)
            row_[x + k] = fourBit ? nibble(literal[k / 2], k) : literal[k];
        x = std::min(x + count, width_);
        if (reader_.position() % 2 != 0)
            reader_.skip(1);
        return true;
    }

    Reader reader_;
    int32_t bits_;
    int32_t width_;
    std::vector<unsigned char> row_;
    std::vector<unsigned char> packed_;
    // Points either into row_ or into the input buffer, and is replaced by the next decode call; a
    // caller must use the row before decoding another.
    const unsigned char* decoded_ = nullptr;
    // Set by an end-of-bitmap escape and not cleared again, so a decoder serves one image only.
    bool ended_ = false;
};

// What each of the 256 possible indices gives: its palette entry, or black
// for an index at or beyond the palette's size (or without a palette), as
// grey (the green byte) and as blue, green, red. Built once per image, so
// that a row is converted without a check per pixel.
struct IndexColours {
    IndexColours(const BGRQUAD* palette, int32_t paletteSize)
    {
        greyIsIndex = true;
        for (int32_t i = 0; i < kPaletteCapacity; ++i) {
            // A missing palette counts as one without entries, which makes each index black.
            const BGRQUAD entry = (palette != nullptr && i < paletteSize) ? palette[i] : BGRQUAD{};
            grey[i] = entry.green;
            colour[3 * i] = entry.blue;
            colour[3 * i + 1] = entry.green;
            colour[3 * i + 2] = entry.red;
            // One differing entry is enough to clear the flag. A grey ramp of only 200 entries
            // fails at i = 200, where the missing entry gives 0.
            greyIsIndex = greyIsIndex && entry.green == i;
        }
    }

    unsigned char grey[kPaletteCapacity];
    unsigned char colour[3 * kPaletteCapacity];
    // Every index's grey is the index itself (a grey palette in order): a
    // grey row is its indices.
    bool greyIsIndex;
};

// One decoded row of width pixels into the output row: palette colours or
// 24-bit pixels, as grey (the green byte) or as blue, green, red.
void convertRow(const unsigned char* row, int32_t bits, int32_t desiredBytes, const IndexColours& colours,
                int32_t width, unsigned char* out)
{
    // Palette rows hold one byte per pixel, so an index cannot pass the end of the 256-entry
    // tables.
    const auto count = static_cast<size_t>(width);
    if (bits == 24) {
        if (desiredBytes == 3) {
            std::memcpy(out, row, count * 3);
        } else {
            // Bytes lie in the order blue, green, red, so green is at 3 * x + 1.
            for (size_t x = 0; x < count; ++x)
                out[x] = row[3 * x + 1];
        }
    } else if (desiredBytes == 1) {
        if (colours.greyIsIndex) {
            std::memcpy(out, row, count);
        } else {
            for (size_t x = 0; x < count; ++x)
                out[x] = colours.grey[row[x]];
        }
    } else {
        for (size_t x = 0; x < count; ++x)
            std::memcpy(out + 3 * x, colours.colour + 3 * row[x], 3);
    }
}

// Gives 3 for anything but BMP_GRAY8; parseHeaders has refused other modes before this is used.
int32_t bytesPerPixel(BMPColorMode desired) { return desired == BMP_GRAY8 ? 1 : 3; }

// The pixel data of a buffer whose headers gave layout, into out (bytes long).
int32_t decodeRows(const unsigned char* buffer, uint32_t length, const BMPLayout& layout, BMPColorMode desired,
                   unsigned char* out, size_t bytes)
{
    // The full capacity is passed as the palette size because entries not read from the file are
    // black already.
    return readBMPDataFromBuffer(buffer, length, layout.dataOffset, layout.bitCount, bytesPerPixel(desired),
                                 layout.palette, kPaletteCapacity, layout.compression, layout.width, layout.height,
                                 out, static_cast<uint32_t>(bytes));
}

// Decodes a buffer into a new array of Element holding width x height
// pixels of 1 (BMP_GRAY8) or 3 bytes; nothing is handed out on failure.
template <class Element>
int32_t decodeToArray(const unsigned char* buffer, uint32_t length, BMPColorMode desired, Element*& out,
                      int32_t& width, int32_t& height)
{
    BMPLayout layout;
    const int32_t parsed = parseHeaders(buffer, length, desired, layout);
    if (parsed != IMAGE_IO_OK)
        return parsed;
    const int32_t rows = std::abs(layout.height);
    // The product is formed in size_t. A 10 x 4 colour image takes 120 bytes, which is 120
    // elements of unsigned char or 40 of a three-byte pixel.
    const size_t bytes = static_cast<size_t>(layout.width) * rows * bytesPerPixel(desired);
    Element* data = new Element[bytes / sizeof(Element)];
    const int32_t result = decodeRows(buffer, length, layout, desired, reinterpret_cast<unsigned char*>(data), bytes);
    if (result != IMAGE_IO_OK) {
        delete[] data;
        return result;
    }
    // From here the caller owns the array and must release it with delete[]. The height handed out
    // is positive, for top-down files too.
    out = data;
    width = layout.width;
    height = rows;
    return IMAGE_IO_OK;
}

// The image adopts the decoded pixels; it is untouched on failure.
template <class Pixel>
int32_t decodeInto(Image<Pixel>& image, const unsigned char* buffer, uint32_t length, BMPColorMode desired)
{
    Pixel* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    const int32_t result = decodeToArray(buffer, length, desired, pixels, width, height);
    if (result == IMAGE_IO_OK)
        image.replaceInternals(width, height, pixels, true);
    return result;
}

// Reads a file into memory and decodes it with the buffer form of the reader.
template <class Target>
int32_t readFile(Target& image, const char* path, int32_t (*fromBuffer)(Target&, const unsigned char*, uint32_t),
                 const char* kind)
{
    unsigned char* buffer = nullptr;
    uint32_t length = 0;
    int32_t result = readBMPFileIntoBuffer(path, buffer, length);
    if (result == IMAGE_IO_OK) {
        // The file's bytes are needed only during this call, since the decoded pixels are stored
        // apart from them. buffer is still null if loading failed, and deleting null does nothing.
        result = fromBuffer(image, buffer, length);
        if (result != IMAGE_IO_OK)
            conPrintf("Unknown error while reading %s from file %s\n", kind, path);
    }
    delete[] buffer;
    return result;
}

// Moves a grey image's buffer into a Bayer image (owned), keeping its start colour.
void handOver(Image<unsigned char>& grey, BayerImage& bayer)
{
    // Clearing the owner flag first leaves a single owner; otherwise the destructor of grey would
    // free pixels that the Bayer image now uses.
    unsigned char* pixels = grey.pixels;
    grey.ownsPixels = false;
    bayer.replaceInternals(grey.width, grey.height, pixels, true);
}

}  // namespace

int32_t readBMPFileIntoBuffer(const char* path, unsigned char*& buffer, uint32_t& length)
{
    buffer = nullptr;
    length = 0;
    FILE* stream = path == nullptr ? nullptr : ioFopen(path, "rb");
    if (stream == nullptr) {
        conPrintf("readBMPFileIntoBuffer: error while attempting to open file '%s'\n", path == nullptr ? "" : path);
        return IMAGE_IO_OPEN_FAILED;
    }
    return readBMPFileIntoBuffer(stream, buffer, length);
}

// Takes over the stream: once it is known to be non-null, every return closes it, on success as on
// failure, so the caller must not close it again. On success the caller owns buffer and frees it
// with delete[]; on failure buffer is null and length 0.
int32_t readBMPFileIntoBuffer(FILE* stream, unsigned char*& buffer, uint32_t& length)
{
    buffer = nullptr;
    length = 0;
    if (stream == nullptr) {
        conPrintf("readBMPFileIntoBuffer: error, file not inited\n");
        return IMAGE_IO_OPEN_FAILED;
    }
    if (std::fseek(stream, 0, SEEK_END) != 0) {
        conPrintf("readBMPFileIntoBuffer: error while seeking to end of file\n");
        std::fclose(stream);
        return IMAGE_IO_READ_FAILED;
    }
    const long end = std::ftell(stream);
    if (end < 0) {
        conPrintf("readBMPFileIntoBuffer: error getting file length\n");
        std::fclose(stream);
        return IMAGE_IO_READ_FAILED;
    }
    // Checked before the allocation, so an oversized file does not cost memory of its size.
    if (static_cast<unsigned long>(end) > BMP_MAX_FILE_SIZE) {
        conPrintf("readBMPFileIntoBuffer: a file of %ld bytes is too long for a BMP image\n", end);
        std::fclose(stream);
        return IMAGE_IO_READ_FAILED;
    }
    std::rewind(stream);
    const size_t expected = static_cast<size_t>(end);
    // An empty file succeeds with length 0; parseHeaders then refuses it as too short.
    unsigned char* data = new unsigned char[expected == 0 ? 1 : expected];
    const size_t got = std::fread(data, 1, expected, stream);
    if (got != expected) {
        conPrintf("readBMPFileIntoBuffer: error while reading BMP file into buffer.\n");
        conPrintf("    Expected a read length of %d, got %d\n", static_cast<int>(expected), static_cast<int>(got));
        conPrintf("feof == %d\n", std::feof(stream));
        conPrintf("ferror == %d\n", std::ferror(stream));
        delete[] data;
        std::fclose(stream);
        return IMAGE_IO_READ_FAILED;
    }
    std::fclose(stream);
    buffer = data;
    length = static_cast<uint32_t>(expected);
    return IMAGE_IO_OK;
}

// Nothing is copied and neither cursor nor remaining moves when the source is too short. The
// destination must have room for length bytes, which is not checked here.
bool copyAndAdvance(unsigned char* destination, const unsigned char*& cursor, int32_t length, int32_t& remaining)
{
    if (!sourceHolds(length, remaining))
        return false;
    std::memcpy(destination, cursor, static_cast<size_t>(length));
    cursor += length;
    remaining -= length;
    return true;
}

int32_t readBMPFromBuffer(const unsigned char* buffer, uint32_t length, BMPColorMode desired,
                          unsigned char*& pixels, uint32_t& size, int32_t& width, int32_t& height)
{
    // The outputs are cleared first, so a failure leaves a null array and zero sizes.
    pixels = nullptr;
    size = 0;
    width = 0;
    height = 0;
    const int32_t result = decodeToArray(buffer, length, desired, pixels, width, height);
    // Output rows carry no padding: 10 x 4 pixels give 40 bytes in grey and 120 in colour.
    if (result == IMAGE_IO_OK)
        size = static_cast<uint32_t>(width) * static_cast<uint32_t>(height) * (desired == BMP_GRAY8 ? 1u : 3u);
    return result;
}

int32_t readBMPDataFromBuffer(const unsigned char* buffer, uint32_t length, uint32_t dataOffset,
                              int32_t bitsPerPixel, int32_t desiredBytesPerPixel, const BGRQUAD* palette,
                              int32_t paletteSize, BMP_COMPRESSION_TYPE compression, int32_t width,
                              int32_t height, unsigned char* out, uint32_t outSize)
{
    // The values are checked here again because this function can be called without parseHeaders.
    // A bit count of 0, for instance, would divide by zero in the row decoder.
    if (!knownBitCount(bitsPerPixel)) {
        conPrintf("readBMPDataFromBuffer: unsupported number of bits per pixel.\n");
        return IMAGE_IO_UNSUPPORTED_DATA;
    }
    if (desiredBytesPerPixel != 1 && desiredBytesPerPixel != 3) {
        conPrintf("readBMPDataFromBuffer: unsupported number of desired bytes per pixel.\n");
        return IMAGE_IO_UNSUPPORTED_DATA;
    }
    if (!dimensionsAcceptable(width, height)) {
        conPrintf("readBMPDataFromBuffer: an image of %d x %d pixels is not accepted\n", static_cast<int>(width),
                  static_cast<int>(height));
        return IMAGE_IO_BAD_HEADER;
    }
    const bool topDown = height < 0;
    const int32_t rows = std::abs(height);
    const size_t outRow = static_cast<size_t>(width) * desiredBytesPerPixel;
    // The offset test protects the subtraction in the Reader constructor. An offset equal to
    // length passes and fails at the first row read instead.
    if (buffer == nullptr || out == nullptr || outSize < outRow * rows || dataOffset > length) {
        conPrintf("readBMPDataFromBuffer: the buffers do not hold the image's data\n");
        return IMAGE_IO_SHORT_BUFFER;
    }
    RowDecoder decoder(buffer, length, dataOffset, bitsPerPixel, width);
    const IndexColours colours(palette, paletteSize);
    for (int32_t fileRow = 0; fileRow < rows; ++fileRow) {
        int32_t result = IMAGE_IO_OK;
        if (compression == BMP_COMPRESSION_RLE8)
            result = decoder.decodeRunLength(false);
        else if (compression == BMP_COMPRESSION_RLE4)
            result = decoder.decodeRunLength(true);
        else
            result = decoder.decodeUncompressed();
        // Rows converted before the failure stay in out, so its contents are not to be used after
        // an error.
        if (result != IMAGE_IO_OK)
            return result;
        // Bottom-up files store the last image row first: with 4 rows, file row 0 goes to image
        // row 3 and file row 3 to image row 0.
        const int32_t imageRow = topDown ? fileRow : rows - 1 - fileRow;
        convertRow(decoder.row(), bitsPerPixel, desiredBytesPerPixel, colours, width,
                   out + static_cast<size_t>(imageRow) * outRow);
    }
    return IMAGE_IO_OK;
}

int32_t readImageFromBMPBuffer(Image<unsigned char>& image, const unsigned char* buffer, uint32_t length)
{
    const int32_t result = decodeInto(image, buffer, length, BMP_GRAY8);
    if (result != IMAGE_IO_OK)
        conPrintf("Unknown error while reading GrayImage from buffer\n");
    return result;
}

int32_t readImageFromBMPBufferReusing(Image<unsigned char>& image, const unsigned char* buffer, uint32_t length)
{
    // Headers are parsed before the image is touched, so a refused header leaves it as it was. The
    // rows are then decoded straight into its pixels, and an error in the pixel data can leave
    // them partly overwritten.
    BMPLayout layout;
    int32_t result = parseHeaders(buffer, length, BMP_GRAY8, layout);
    if (result == IMAGE_IO_OK) {
        const int32_t rows = std::abs(layout.height);
        if (prepareTargetImage(image, layout.width, rows)) {
            result = decodeRows(buffer, length, layout, BMP_GRAY8, image.pixels,
                                static_cast<size_t>(layout.width) * rows);
        } else {
            conPrintf("readImageFromBMPBufferReusing: the image borrows its pixels and is not %d x %d\n",
                      static_cast<int>(layout.width), static_cast<int>(rows));
            result = IMAGE_IO_SHORT_BUFFER;
        }
    }
    if (result != IMAGE_IO_OK)
        conPrintf("Unknown error while reading GrayImage from buffer\n");
    return result;
}

int32_t readImageFromBMPBuffer(Image<BGRPixel>& image, const unsigned char* buffer, uint32_t length)
{
    const int32_t result = decodeInto(image, buffer, length, BMP_COLOR24);
    if (result != IMAGE_IO_OK)
        conPrintf("Unknown error while reading BGRImage from buffer\n");
    return result;
}

int32_t readImageFromBMPBuffer(Image<RGBPixel>& image, const unsigned char* buffer, uint32_t length)
{
    // Decoded as blue, green, red into the target's own pixel type, then swapped.
    Image<RGBPixel> decoded;
    const int32_t result = decodeInto(decoded, buffer, length, BMP_COLOR24);
    if (result != IMAGE_IO_OK) {
        conPrintf("Unknown error while reading BGRImage from buffer\n");
        return result;
    }
    swapRedAndBlue(decoded);
    // The target takes the array over, and decoded then gives up ownership so that its destructor
    // does not free it. A failed read returned earlier, with the target unchanged.
    image.replaceInternals(decoded.width, decoded.height, decoded.pixels, true);
    decoded.ownsPixels = false;
    return IMAGE_IO_OK;
}

int32_t readImageFromBMPBuffer(BayerImage& image, const unsigned char* buffer, uint32_t length)
{
    Image<unsigned char> grey;
    const int32_t result = readImageFromBMPBuffer(grey, buffer, length);
    // Done whatever the result, so a failed read also replaces what the Bayer image held.
    handOver(grey, image);
    return result;
}

int32_t readImageFromBMPFile(Image<unsigned char>& image, const char* path)
{
    // The explicit target type decides which readImageFromBMPBuffer overload the function pointer
    // refers to.
    return readFile<Image<unsigned char>>(image, path, readImageFromBMPBuffer, "GrayImage");
}

int32_t readImageFromBMPFile(Image<BGRPixel>& image, const char* path)
{
    return readFile<Image<BGRPixel>>(image, path, readImageFromBMPBuffer, "BGRImage");
}

int32_t readImageFromBMPFile(Image<RGBPixel>& image, const char* path)
{
    return readFile<Image<RGBPixel>>(image, path, readImageFromBMPBuffer, "BGRImage");
}

int32_t readImageFromBMPFile(BayerImage& image, const char* path)
{
    // The Bayer samples are read as a grey image, one byte per pixel, and the buffer is then moved
    // rather than copied.
    Image<unsigned char> grey;
    const int32_t result = readImageFromBMPFile(grey, path);
    handOver(grey, image);
    return result;
}

}  // namespace lmsx
