// The kit's linear and postal decoder: ZXing-cpp line by line for the bar
// codes it reads, our own readers for POSTNET, the Intelligent Mail barcode
// and Pharmacode.
#include <algorithm>
#include <string>
#include <vector>

#include "barcode/BarcodeKit.h"
#include "barcode/ImbDecoder.h"
#include "barcode/KitSupport.h"
#include "barcode/LineScanner.h"
#include "barcode/OwnDecoders.h"

namespace {

struct LinearDecoder {
    // Connect_L_Decoder fills these by position, so swapping the two fields would silently swap
    // the values.
    int height;
    int width;
};

using LinearOptions = lmsx::barcode::DecodeState<TL_OptMode, TL_ImageInfo, TL_Info>;

using lmsx::barcode::clip16;
using lmsx::barcode::GreyImage;

// None stands for a symbology that ZXing-cpp is not asked for. DecodeBitsF tests for it before
// scanning, because an empty format set would mean every format to ZXing-cpp.
ZXing::BarcodeFormats formatsOf(int32_t symbology)
{
    using F = ZXing::BarcodeFormat;
    switch (symbology) {
    case TL_CODE128:
        return F::Code128;
    case TL_CODE39:
        return F::Code39;
    case TL_CODABAR:
        return F::Codabar;
    case TL_INTERLEAVED_2_OF_5:
        return F::ITF;
    case TL_EAN13:
        // A UPC-A label is an EAN-13 with a leading zero, so both formats are requested and
        // symbologyOf maps both back to TL_EAN13.
        return F::EAN13 | F::UPCA;
    case TL_EAN8:
        return F::EAN8;
    case TL_UPCE:
        return F::UPCE;
    case TL_ALL:
        return F::Code128 | F::Code39 | F::Codabar | F::ITF | F::EAN13 | F::UPCA | F::EAN8 | F::UPCE;
    default:
        return F::None;
    }
}

int32_t symbologyOf(ZXing::BarcodeFormat format)
{
    using F = ZXing::BarcodeFormat;
    switch (format) {
    case F::Code128:
        return TL_CODE128;
    case F::Code39:
        return TL_CODE39;
    case F::Codabar:
        return TL_CODABAR;
    case F::ITF:
        return TL_INTERLEAVED_2_OF_5;
    case F::EAN13:
    case F::UPCA:
        return TL_EAN13;
    case F::EAN8:
        return TL_EAN8;
    case F::UPCE:
        return TL_UPCE;
    default:
        return 0;
    }
}

// One symbol from the line scan, with one scan record per line that read it
// (each passed its check digit where the symbology has one or the options
// asked for it).
TL_Info linearDecoderSymbolOf(const lmsx::barcode::LinearSymbol& symbol, int x0, int y0)
{
    std::string text = symbol.data;
    if (symbol.format == ZXing::BarcodeFormat::UPCA) {
        // An 11-digit body plus check digit makes 12 characters; the zero brings it to the 13 that
        // callers of TL_EAN13 get for any other label.
        text.insert(text.begin(), '0');  // as the EAN-13 it is
    }
    TL_Info info = lmsx::barcode::lineSymbol(text, symbologyOf(symbol.format), symbol.lines);
    for (int i = 0; i < 4; ++i) {
        // The record stores row before column, the reverse of the x, y order of the scan. Adding
        // the origin of the search rectangle turns crop coordinates into whole-image ones.
        info.corners[i][0] = clip16(symbol.corners[i].y + y0);
        info.corners[i][1] = clip16(symbol.corners[i].x + x0);
    }
    return info;
}

// The kit's own readers, for the symbologies ZXing-cpp lacks.
lmsx::barcode::OwnRead readOwn(const TL_OptMode& o, const GreyImage& image, const lmsx::barcode::Deadline& deadline)
{
    switch (o.symbology) {
    case TL_POSTNET:
        return lmsx::barcode::readPostnet(image, o.colour, deadline);
    case TL_IMB:
        return lmsx::barcode::readImb(image, o.colour, deadline);
    // Pharmacode is the default because DecodeBitsF calls this for just the three symbologies.
    default:
        return lmsx::barcode::readPharmacode(image, o.pharmacodeDirection, o.colour, deadline);
    }
}

// The own readers give corners relative to the cropped image; linearDecoderSymbolOf does the same
// shift for the line scan.
void shiftCorners(TL_Info& info, int x0, int y0)
{
    for (auto& corner : info.corners) {
        corner[0] = clip16(corner[0] + y0);
        corner[1] = clip16(corner[1] + x0);
    }
}

}  // namespace

void* Connect_L_Decoder(int height, int width)
{
    if (width <= 0 || height <= 0) {
        return nullptr;
    }
    return new LinearDecoder{height, width};
}

void Disconnect_L_Decoder(void*& decoder)
{
    // The cast back to the allocated type is required, as deleting through void* is undefined.
    // Setting the caller's handle to null makes a second call do nothing.
    delete static_cast<LinearDecoder*>(decoder);
    decoder = nullptr;
}

// The record is copied into the new object, so later changes to the caller's own record have no
// effect. The decoder is only checked for null and is not kept.
void* Create_L_Options(void* decoder, TL_OptMode options)
{
    if (decoder == nullptr) {
        return nullptr;
    }
    auto* created = new LinearOptions;
    created->options = options;
    return created;
}

void Delete_L_Options(void*& options)
{
    // This also frees the records that GetL_ImageInfo and GetL_Info point to.
    delete static_cast<LinearOptions*>(options);
    options = nullptr;
}

int DecodeBitsF(void* handle, int height, int width, unsigned char** rows)
{
    auto* s = static_cast<LinearOptions*>(handle);
    if (s == nullptr) {
        return 0;
    }
    const TL_OptMode& o = s->options;
    // Clears the last result first, so pointers from an earlier GetL_Info no longer hold after
    // this call.
    s->begin();
    // Started before the rows are viewed, so the time of a packed copy counts towards the limit.
    const lmsx::barcode::Deadline deadline(o.timeLimitMs);
    const GreyImage whole = lmsx::barcode::viewRows(rows, width, height);
    // The search rectangle of the options, when it names one.
    GreyImage image = whole;
    int x0 = 0;
    int y0 = 0;
    // Both ranges must be more than one pixel long; all zeros therefore means the whole image.
    if (o.lastColumn > o.firstColumn && o.lastRow > o.firstRow) {
        image = lmsx::barcode::crop(whole, o.firstColumn, o.firstRow, o.lastColumn, o.lastRow);
        // Clamped as crop clamps: a first column of -5 starts the crop at column 0, so the shift
        // must be 0 and not -5.
        x0 = std::max(o.firstColumn, 0);
        y0 = std::max(o.firstRow, 0);
    }
    const int wanted = std::max(o.symbolsToRead, 1);
    bool sawBars = false;
    bool stoppedByTime = false;
    std::vector<TL_Info> read;
    if (o.symbology == TL_POSTNET || o.symbology == TL_IMB || o.symbology == TL_PHARMACODE) {
        lmsx::barcode::OwnRead own = readOwn(o, image, deadline);
        for (TL_Info& info : own.symbols) {
            shiftCorners(info, x0, y0);
        }
        read = std::move(own.symbols);
        sawBars = own.sawBars;
        stoppedByTime = own.stoppedByTime;
    } else if (formatsOf(o.symbology) != ZXing::BarcodeFormat::None) {
        lmsx::barcode::LinearScanOptions scanOptions;
        scanOptions.formats = formatsOf(o.symbology);
        // One option switches on the check digit test for both Code 39 and Interleaved 2 of 5.
        scanOptions.validateCode39 = o.checksumVerify != 0;
        scanOptions.validateItf = o.checksumVerify != 0;
        scanOptions.colour = o.colour;
        scanOptions.wanted = wanted;
        const lmsx::barcode::LinearScan scan = lmsx::barcode::scanLinear(image, scanOptions, deadline);
        for (const lmsx::barcode::LinearSymbol& symbol : scan.symbols) {
            read.push_back(linearDecoderSymbolOf(symbol, x0, y0));
        }
        sawBars = scan.sawBars;
        stoppedByTime = scan.stoppedByTime;
    }
    // The line scan puts symbols confirmed by two or more lines first, so the ones cut off there
    // are the least certain.
    if (static_cast<int>(read.size()) > wanted) {
        read.resize(static_cast<size_t>(wanted));
    }
    s->symbols = std::move(read);
    s->info.count = static_cast<int32_t>(s->symbols.size());
    // 0 means something was read, 1 that bars were seen but not decoded, 2 that nothing was found.
    s->info.status = s->info.count > 0 ? 0 : sawBars ? 1 : 2;
    // Running out of time counts only when symbols are short: with 3 wanted, 2 read and the limit
    // passed this is 1, but with 3 read it is 0.
    s->info.timedOut = s->info.count < wanted && (stoppedByTime || deadline.expired()) ? 1 : 0;
    // An empty record keeps GetL_Info(handle, 0) from returning null after a decode without
    // result. It is added after the count is taken, so the count stays 0.
    if (s->symbols.empty()) {
        s->symbols.emplace_back();
    }
    return s->info.count;
}

// Null until the first decode, and for a null handle.
const TL_ImageInfo* GetL_ImageInfo(void* handle)
{
    auto* s = static_cast<LinearOptions*>(handle);
    return s != nullptr ? s->imageInfo() : nullptr;
}

// The pointer leads into the options object's own list, so it lasts until the next decode or
// Delete_L_Options. An index outside the list gives null.
const TL_Info* GetL_Info(void* handle, int i)
{
    auto* s = static_cast<LinearOptions*>(handle);
    return s != nullptr ? s->symbol(i) : nullptr;
}
