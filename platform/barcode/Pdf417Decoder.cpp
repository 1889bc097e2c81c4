// The kit's PDF417 decoder over ZXing-cpp.
#include <algorithm>
#include <cstring>
#include <vector>

#include "barcode/BarcodeKit.h"
#include "barcode/KitSupport.h"

namespace {

lmsx::barcode::Connection pdfConnected;

}  // namespace

int Connect_PDF417_Decoder(int width, int height)
{
    return pdfConnected.connect(width, height);
}

void Disconnect_PDF417_Decoder()
{
    pdfConnected.disconnect();
}

struct TPDF417_Options::State : lmsx::barcode::DecodeState<TPDF417_OptMode, TPDF417_ImageInfo, TPDF417_Info> {};

TPDF417_Options::TPDF417_Options() : TPDF417_Options(TPDF417_OptMode{}) {}

TPDF417_Options::TPDF417_Options(TPDF417_OptMode options) : m_state(new State)
{
    m_state->options = options;
}

TPDF417_Options::~TPDF417_Options()
{
    delete m_state;
}

namespace {

TPDF417_Info blankSymbol(int32_t status)
{
    TPDF417_Info info;
    info.status = status;
    std::fill(std::begin(info.quality), std::end(info.quality), -1.0f);
    return info;
}

int32_t statusOfError(ZXing::Error::Type error)
{
    switch (error) {
    case ZXing::Error::Type::Checksum:
        return -8;
    case ZXing::Error::Type::Format:
    case ZXing::Error::Type::Unsupported:
        return -9;
    default:
        return -1;
    }
}

}  // namespace

int TPDF417_Options::DecodeBitsF(int height, int width, unsigned char** rows)
{
    State& s = *m_state;
    s.begin();
    if (!pdfConnected.connected()) {
        s.info.status = -200;
        s.symbols.push_back(blankSymbol(-1));
        return 0;
    }
    const lmsx::barcode::Deadline deadline(s.options.timeLimitMs);
    const lmsx::barcode::GreyImage image = lmsx::barcode::viewRows(rows, width, height);
    const int wanted = std::max(s.options.symbolsToRead, 1);
    const lmsx::barcode::ZxingRead read = lmsx::barcode::readZxing(
        image, lmsx::barcode::makeHints(ZXing::BarcodeFormat::PDF417, wanted, s.options.fast == 0),
        s.options.colour, wanted, deadline);
    for (const ZXing::Result& result : read.results) {
        if (static_cast<int>(s.symbols.size()) >= wanted) {
            break;
        }
        TPDF417_Info info = blankSymbol(0);
        const ZXing::ByteArray& bytes = result.bytes();
        const size_t n = std::min(bytes.size(), sizeof(info.data));
        std::memcpy(info.data, bytes.data(), n);
        info.length = static_cast<int32_t>(n);
        const auto& p = result.position();
        const ZXing::PointI corners[4] = {p.topRight(), p.topLeft(), p.bottomLeft(), p.bottomRight()};
        for (int i = 0; i < 4; ++i) {
            info.corners[i][0] = corners[i].y;
            info.corners[i][1] = corners[i].x;
        }
        s.symbols.push_back(info);
    }
    s.info.count = static_cast<int32_t>(s.symbols.size());
    s.info.timedOut = s.info.count < wanted && (read.stoppedByTime || deadline.expired()) ? 1 : 0;
    if (s.symbols.empty()) {
        s.symbols.push_back(blankSymbol(statusOfError(read.firstError)));
    }
    return s.info.count;
}

const TPDF417_ImageInfo* TPDF417_Options::GetPDF417_ImageInfo()
{
    return m_state->imageInfo();
}

const TPDF417_Info* TPDF417_Options::GetPDF417_Info(int i)
{
    return m_state->symbol(i);
}
