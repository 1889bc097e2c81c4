// The kit's DataMatrix decoder over ZXing-cpp. A dot-peened decode first
// measures the dots of the mark and grows them until they touch, then reads
// as usual.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "barcode/BarcodeKit.h"
#include "barcode/CrossedEdges.h"
#include "barcode/DotPitch.h"
#include "barcode/KitSupport.h"

namespace {

lmsx::barcode::Connection dmConnected;

}  // namespace

int Connect_DM_Decoder(int width, int height)
{
    return dmConnected.connect(width, height);
}

void Disconnect_DM_Decoder()
{
    dmConnected.disconnect();
}

struct TDM_Options::State : lmsx::barcode::DecodeState<TDM_OptMode, TDM_ImageInfo, TDM_Info> {};

TDM_Options::TDM_Options(TDM_OptMode options) : m_state(new State)
{
    m_state->options = options;
}

TDM_Options::~TDM_Options()
{
    delete m_state;
}

namespace {

using lmsx::barcode::GreyImage;

struct Size {
    int32_t rows;
    int32_t columns;
};

// ECC200 symbol sizes by their number of data codewords; 5 and 22 name a
// square and a rectangle each.
Size sizeOf(size_t dataCodewords, bool wide)
{
    static constexpr struct {
        int codewords;
        Size size;
    } kRectangles[] = {{5, {8, 18}}, {10, {8, 32}}, {16, {12, 26}}, {22, {12, 36}}, {32, {16, 36}}, {49, {16, 48}}};
    static constexpr struct {
        int codewords;
        int side;
    } kSquares[] = {{3, 10},    {5, 12},    {8, 14},    {12, 16},   {18, 18},   {22, 20},  {30, 22},   {36, 24},
                    {44, 26},   {62, 32},   {86, 36},   {114, 40},  {144, 44},  {174, 48}, {204, 52},  {280, 64},
                    {368, 72},  {456, 80},  {576, 88},  {696, 96},  {816, 104}, {1050, 120}, {1304, 132}, {1558, 144}};
    const int n = static_cast<int>(dataCodewords);
    if (wide) {
        for (const auto& r : kRectangles) {
            if (r.codewords == n) {
                return r.size;
            }
        }
    }
    for (const auto& q : kSquares) {
        if (q.codewords == n) {
            return {q.side, q.side};
        }
    }
    for (const auto& r : kRectangles) {
        if (r.codewords == n) {
            return r.size;
        }
    }
    return {0, 0};
}

// ZXing-cpp gives the corrected data codewords only through its older
// accessor; their count fixes the symbol size.
size_t dataCodewords(const ZXing::Result& result)
{
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    return result.rawBytes().size();
#pragma GCC diagnostic pop
}

int statusOfError(ZXing::Error::Type error)
{
    switch (error) {
    case ZXing::Error::Type::Checksum:
        return 5;
    case ZXing::Error::Type::Format:
    case ZXing::Error::Type::Unsupported:
        return 3;
    default:
        return 1;
    }
}

// One symbol read from `image`, which lies at (left, top) of the decoded image.
void fillSymbol(TDM_Info& info, const ZXing::Result& result, int left, int top, bool dotPeened)
{
    const ZXing::ByteArray& bytes = result.bytes();
    const size_t n = std::min(bytes.size(), sizeof(info.data));
    std::memcpy(info.data, bytes.data(), n);
    info.length = static_cast<int32_t>(n);
    const auto& p = result.position();
    const ZXing::PointI corners[4] = {p.topRight(), p.topLeft(), p.bottomLeft(), p.bottomRight()};
    for (int i = 0; i < 4; ++i) {
        info.corners[i][0] = static_cast<float>(corners[i].y + top);
        info.corners[i][1] = static_cast<float>(corners[i].x + left);
    }
    const double across = std::hypot(p.topRight().x - p.topLeft().x, p.topRight().y - p.topLeft().y);
    const double down = std::hypot(p.bottomLeft().x - p.topLeft().x, p.bottomLeft().y - p.topLeft().y);
    const Size size = sizeOf(dataCodewords(result), across > 1.5 * down);
    info.rows = size.rows;
    info.columns = size.columns;
    info.dotPeened = dotPeened ? 1 : 0;
    std::fill(std::begin(info.quality), std::end(info.quality), -1.0f);
}

bool viewAccepted(int view, const ZXing::Result& result)
{
    return view != 1 && view != 2 ? true : result.isMirrored() == (view == 2);
}

bool alreadyRead(const std::vector<TDM_Info>& symbols, const TDM_Info& info)
{
    return std::any_of(symbols.begin(), symbols.end(), [&](const TDM_Info& s) {
        return s.length == info.length && std::memcmp(s.data, info.data, static_cast<size_t>(s.length)) == 0 &&
               std::abs(s.corners[0][0] - info.corners[0][0]) < 8.0f &&
               std::abs(s.corners[0][1] - info.corners[0][1]) < 8.0f;
    });
}

// ZXing-cpp's DataMatrix detector, as built here, follows only the image's
// centre lines. Symbols elsewhere are found by reading strips whose centre
// lines step down and then across the image.
constexpr int kStripStep = 16;

}  // namespace

int TDM_Options::DecodeBitsF(int height, int width, unsigned char** rows)
{
    State& s = *m_state;
    s.begin();
    TDM_Info failure;
    std::fill(std::begin(failure.quality), std::end(failure.quality), -1.0f);
    if (!dmConnected.connected()) {
        s.info.status = 200;
        s.symbols.push_back(failure);
        return 0;
    }
    const lmsx::barcode::Deadline deadline(s.options.timeLimitMs);
    const GreyImage image = lmsx::barcode::viewRows(rows, width, height);
    const int wanted = std::max(s.options.symbolsToRead, 1);
    int error = 1;
    bool stoppedByTime = false;
    auto readPass = [&](const GreyImage& pass, int left, int top, bool dotPeened,
                        lmsx::barcode::Negative& negative) {
        const int colour = s.options.colour == 1 || s.options.colour == 2 ? s.options.colour : 3;
        // Grown dots are black on white whatever their colour was.
        const int passColour = dotPeened ? 1 : colour;
        lmsx::barcode::ZxingRead read = lmsx::barcode::readZxing(
            pass, lmsx::barcode::makeHints(ZXing::BarcodeFormat::DataMatrix, wanted, s.options.fast == 0),
            passColour, wanted - static_cast<int>(s.symbols.size()), deadline, &negative);
        stoppedByTime = stoppedByTime || read.stoppedByTime;
        if (read.firstError != ZXing::Error::Type::None && error == 1) {
            error = statusOfError(read.firstError);
        }
        for (const ZXing::Result& result : read.results) {
            if (!viewAccepted(s.options.view, result) || static_cast<int>(s.symbols.size()) >= wanted) {
                continue;
            }
            TDM_Info info;
            fillSymbol(info, result, left, top, dotPeened);
            if (!alreadyRead(s.symbols, info)) {
                s.symbols.push_back(info);
            }
        }
    };
    auto readSwept = [&](const GreyImage& pass, bool dotPeened) {
        // The strips overlap: the image is inverted once for all of them.
        lmsx::barcode::Negative negative(pass);
        readPass(pass, 0, 0, dotPeened, negative);
        if (static_cast<int>(s.symbols.size()) >= wanted) {
            return;
        }
        // Only strips over a place where edges cross can hold a symbol the
        // whole image did not show.
        lmsx::barcode::CrossedEdges candidates(pass);
        if (candidates.markedCells() > 0 && !dotPeened) {
            // The rows of a PDF417 cross like a DataMatrix's modules.
            for (const ZXing::Result& pdf : lmsx::barcode::readZxing(
                     pass, lmsx::barcode::makeHints(ZXing::BarcodeFormat::PDF417, 255, false), 3, 255, deadline,
                     &negative)
                     .results) {
                candidates.clearAround(pdf.position());
            }
        }
        for (bool across : {false, true}) {
            const int length = across ? pass.width : pass.height;
            for (int c = kStripStep / 2; c < length && static_cast<int>(s.symbols.size()) < wanted;
                 c += kStripStep) {
                if (deadline.expired()) {
                    stoppedByTime = true;
                    return;
                }
                const int reach = std::min({c, length - 1 - c, length / 4});
                if (reach < kStripStep / 2 ||
                    !(across ? candidates.inColumns(c - reach, c + reach) : candidates.inRows(c - reach, c + reach))) {
                    continue;
                }
                if (across) {
                    readPass(lmsx::barcode::crop(pass, c - reach, 0, c + reach, pass.height - 1), c - reach, 0,
                             dotPeened, negative);
                } else {
                    readPass(lmsx::barcode::crop(pass, 0, c - reach, pass.width - 1, c + reach), 0, c - reach,
                             dotPeened, negative);
                }
            }
        }
    };
    if (!image.empty()) {
        if (s.options.dotPeened == 0) {
            readSwept(image, false);
        } else {
            // Dark dots on light ground, then light dots on dark ground, each
            // grown by their measured gap.
            for (bool dark : {true, false}) {
                const bool colourFits =
                    s.options.colour == 3 || s.options.colour == (dark ? 1 : 2) || s.options.colour <= 0;
                if (!colourFits || static_cast<int>(s.symbols.size()) >= wanted) {
                    continue;
                }
                if (deadline.expired()) {
                    stoppedByTime = true;
                    continue;
                }
                const lmsx::barcode::DotPitch dots = lmsx::barcode::measureDots(image, dark);
                if (dots.found) {
                    readSwept(lmsx::barcode::grownDots(image, dots, dark), true);
                }
            }
        }
    }
    s.info.count = static_cast<int32_t>(s.symbols.size());
    s.info.status = s.info.count > 0 ? 0 : error;
    const bool short_ = s.info.count < wanted;
    s.info.timedOut = short_ && (stoppedByTime || deadline.expired()) ? 1 : 0;
    if (s.symbols.empty()) {
        s.symbols.push_back(failure);
    }
    return s.info.count;
}

const TDM_ImageInfo* TDM_Options::GetDM_ImageInfo()
{
    return m_state->imageInfo();
}

const TDM_Info* TDM_Options::GetDM_Info(int i)
{
    return m_state->symbol(i);
}
