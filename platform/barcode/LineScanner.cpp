#include "barcode/LineScanner.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include <ZXing/DecodeHints.h>
#include <ZXing/ImageView.h>
#include <ZXing/ReadBarcode.h>

namespace lmsx::barcode {
namespace {

// A stretch of line shorter than this holds no symbol worth a call.
constexpr int kShortestStretch = 16;
// A stretch whose levels span less than this holds no bars.
constexpr int kLeastContrast = 12;
// Calls on one line at most: each symbol found splits its stretch in two.
constexpr int kMostCallsPerLine = 64;
constexpr int kLinesBetweenClockChecks = 16;
// Reads of one symbol on nearby lines may start this far apart at least.
constexpr int kLeastReach = 4;
// The reduced image is this many times smaller.
constexpr int kReduction = 3;
// A light stretch of this many mean element widths ends a symbol's bars:
// wider than any space inside the symbologies checked, narrower than their
// quiet zones.
constexpr double kQuietElements = 3.0;
// A whole read may fall short of its bars by this many mean element widths
// (where the reader puts its ends), less than one character of data.
constexpr double kSlackElements = 4.0;
// How far, either way, the direction across the bars is searched around the
// one the level gradient gives.
constexpr int kAxisSearchDegrees = 12;

// What one call read on one line.
struct LineRead {
    ZXing::BarcodeFormat format;
    std::string data;
    bool vertical;  // read down a column
    int line;       // the row or column
    int start;      // where the read began along the line
    int stop;       // and where it ended
};

bool forward(const LineRead& r)
{
    return r.stop >= r.start;
}

int lengthOf(const LineRead& r)
{
    return std::abs(r.stop - r.start);
}

ZXing::PointI pointAt(const LineRead& r, int along)
{
    return r.vertical ? ZXing::PointI{r.line, along} : ZXing::PointI{along, r.line};
}

// The reads of one symbol on successive lines.
struct Run {
    LineRead first;
    LineRead last;
    int lines;
};

struct Box {
    int left, top, right, bottom;

    Box grown(int by) const { return {left - by, top - by, right + by, bottom + by}; }
    bool meets(const Box& o) const { return left <= o.right && o.left <= right && top <= o.bottom && o.top <= bottom; }
};

Box boxOf(const LinearSymbol& s)
{
    Box b{s.corners[0].x, s.corners[0].y, s.corners[0].x, s.corners[0].y};
    for (const ZXing::PointI& p : s.corners) {
        b = {std::min(b.left, p.x), std::min(b.top, p.y), std::max(b.right, p.x), std::max(b.bottom, p.y)};
    }
    return b;
}

ZXing::DecodeHints lineHints(const LinearScanOptions& o)
{
    ZXing::DecodeHints hints;
    hints.setFormats(o.formats & ZXing::BarcodeFormats(ZXing::BarcodeFormat::LinearCodes));
    hints.setTryHarder(true);
    hints.setTryRotate(false);
    hints.setTryDownscale(false);
    hints.setMinLineCount(1);
    // A call that may return one result only compares no results.
    hints.setMaxNumberOfSymbols(1);
    hints.setReturnErrors(true);
    hints.setValidateCode39CheckSum(o.validateCode39);
    hints.setValidateITFCheckSum(o.validateItf);
    return hints;
}

// Symbologies of no fixed length whose check digit is optional: a line
// that crosses a turned symbol and enters or leaves it through its side
// can meet a false start or stop among the bars and read a shorter value
// that is valid in itself.
bool lengthIsOpen(ZXing::BarcodeFormat format)
{
    using F = ZXing::BarcodeFormat;
    return format == F::ITF || format == F::Codabar || format == F::Code39;
}

struct Direction {
    double x;
    double y;
};

// The direction across the bars (perpendicular to them) near the pixels
// [from, to] of row `line`: the dominant direction of the level gradient.
Direction acrossBars(const GreyImage& plane, int line, int from, int to)
{
    double xx = 0.0;
    double yy = 0.0;
    double xy = 0.0;
    for (int y = std::max(1, line - 2); y <= std::min(plane.height - 2, line + 2); ++y) {
        for (int x = std::max(1, from); x <= std::min(plane.width - 2, to); ++x) {
            const double gx = plane.at(x + 1, y) - plane.at(x - 1, y);
            const double gy = plane.at(x, y + 1) - plane.at(x, y - 1);
            xx += gx * gx;
            yy += gy * gy;
            xy += gx * gy;
        }
    }
    const double angle = 0.5 * std::atan2(2.0 * xy, xx - yy);
    return {std::cos(angle), std::sin(angle)};
}

// Whether a read on row `line` of `plane`, from `start` to `stop`, covers
// the whole run of bars that its symbol shows across the bars through the
// read's middle. Along the line itself a read that left the symbol through
// its side seems to end in a quiet zone; across the bars the rest of the
// symbol shows.
bool spansItsBars(const GreyImage& plane, int line, int start, int stop)
{
    const int from = std::min(start, stop);
    const int to = std::max(start, stop);
    const uint8_t* row = plane.pixels + static_cast<size_t>(line) * plane.stride;
    const auto [darkest, lightest] = std::minmax_element(row + from, row + to + 1);
    const int threshold = (*darkest + *lightest + 1) / 2;
    int edges = 0;
    for (int x = from + 1; x <= to; ++x) {
        edges += (row[x] < threshold) != (row[x - 1] < threshold) ? 1 : 0;
    }
    const double middle = (from + to) / 2.0;
    // How far from the middle, going along `d` one way, the last dark pixel
    // before a quiet zone of `quiet` pixels lies.
    auto reach = [&](const Direction& d, double sign, double quiet) {
        double last = 0.0;
        for (double t = 0.0; t - last <= quiet; t += 0.5) {
            const auto x = static_cast<int>(std::lround(middle + sign * t * d.x));
            const auto y = static_cast<int>(std::lround(line + sign * t * d.y));
            if (x < 0 || y < 0 || x >= plane.width || y >= plane.height) {
                break;
            }
            if (plane.at(x, y) < threshold) {
                last = t;
            }
        }
        return last;
    };
    // The gradient's direction drifts on small aliased modules; the bars'
    // run is shortest straight across them.
    const Direction estimate = acrossBars(plane, line, from, to);
    const double rough = std::max(2.0, kQuietElements * (to - from) / (edges + 1));
    Direction axis = estimate;
    double shortest = reach(axis, 1.0, rough) + reach(axis, -1.0, rough);
    for (int degrees = -kAxisSearchDegrees; degrees <= kAxisSearchDegrees; ++degrees) {
        const double turn = degrees * M_PI / 180.0;
        const Direction d{estimate.x * std::cos(turn) - estimate.y * std::sin(turn),
                          estimate.x * std::sin(turn) + estimate.y * std::cos(turn)};
        const double length = reach(d, 1.0, rough) + reach(d, -1.0, rough);
        if (length < shortest) {
            shortest = length;
            axis = d;
        }
    }
    const double span = (to - from) * std::fabs(axis.x);
    const double element = span / (edges + 1);
    const double quiet = std::max(2.0, kQuietElements * element);
    const double bars = reach(axis, 1.0, quiet) + reach(axis, -1.0, quiet);
    return span + kSlackElements * element >= bars;
}

// Reads every symbol on row `line` of `plane` (a column of the image when
// `vertical`, the plane then being the transposed image).
void readLine(const GreyImage& plane, int line, bool vertical, const ZXing::DecodeHints& hints,
              std::vector<LineRead>& reads, bool& sawBars)
{
    const uint8_t* pixels = plane.pixels + static_cast<size_t>(line) * plane.stride;
    const int length = plane.width;
    struct Stretch {
        int from;
        int to;  // exclusive
    };
    std::vector<Stretch> stretches{{0, length}};
    for (int calls = 0; !stretches.empty() && calls < kMostCallsPerLine;) {
        const Stretch s = stretches.back();
        stretches.pop_back();
        if (s.to - s.from < kShortestStretch) {
            continue;
        }
        const auto [darkest, lightest] = std::minmax_element(pixels + s.from, pixels + s.to);
        if (*lightest - *darkest < kLeastContrast) {
            continue;  // ZXing-cpp finds no black point there either
        }
        ++calls;
        const ZXing::ImageView view(pixels + s.from, s.to - s.from, 1, ZXing::ImageFormat::Lum);
        const ZXing::Results found = ZXing::ReadBarcodes(view, hints);
        if (found.empty()) {
            continue;
        }
        const ZXing::Result& r = found.front();
        const int start = std::clamp(r.position().topLeft().x, 0, s.to - s.from - 1) + s.from;
        const int stop = std::clamp(r.position().topRight().x, 0, s.to - s.from - 1) + s.from;
        if (r.isValid() && (!lengthIsOpen(r.format()) || spansItsBars(plane, line, start, stop))) {
            reads.push_back({r.format(), std::string(r.bytes().begin(), r.bytes().end()), vertical, line, start, stop});
        } else {
            sawBars = true;
        }
        stretches.push_back({s.from, std::min(start, stop)});
        stretches.push_back({std::max(start, stop) + 1, s.to});
    }
}

// Rows of the image, then its columns (rows of the transposed copy). The
// reads are given in the coordinates of an image `scale` times larger.
bool readLines(const GreyImage& image, int scale, const ZXing::DecodeHints& hints, const Deadline& deadline,
               std::vector<LineRead>& reads, bool& sawBars)
{
    const size_t first = reads.size();
    bool complete = true;
    const int rowStep = std::max(1, image.height / 512);
    for (int y = 0; y < image.height && complete; y += rowStep) {
        complete = !(y % kLinesBetweenClockChecks == 0 && deadline.expired());
        if (complete) {
            readLine(image, y, false, hints, reads, sawBars);
        }
    }
    GreyImage columns = packedImage(image.height, image.width);
    for (int y = 0; y < image.height && complete; ++y) {
        for (int x = 0; x < image.width; ++x) {
            columns.owned[static_cast<size_t>(x) * image.height + y] = image.at(x, y);
        }
    }
    const int columnStep = std::max(1, image.width / 512);
    for (int x = 0; x < image.width && complete; x += columnStep) {
        complete = !(x % kLinesBetweenClockChecks == 0 && deadline.expired());
        if (complete) {
            readLine(columns, x, true, hints, reads, sawBars);
        }
    }
    for (size_t i = first; i < reads.size(); ++i) {
        LineRead& r = reads[i];
        r.line = r.line * scale + scale / 2;
        r.start = r.start * scale + scale / 2;
        r.stop = r.stop * scale + scale / 2;
    }
    return complete;
}

// The image at a third of its size, each pixel the mean of nine: noise and
// print defects that break every full-size line may average out.
GreyImage reduced(const GreyImage& image)
{
    if (image.width / kReduction < kShortestStretch || image.height / kReduction < kShortestStretch) {
        return GreyImage{};
    }
    GreyImage out = packedImage(image.width / kReduction, image.height / kReduction);
    for (int y = 0; y < out.height; ++y) {
        for (int x = 0; x < out.width; ++x) {
            int sum = 0;
            for (int dy = 0; dy < kReduction; ++dy) {
                for (int dx = 0; dx < kReduction; ++dx) {
                    sum += image.at(x * kReduction + dx, y * kReduction + dy);
                }
            }
            out.owned[static_cast<size_t>(y) * out.width + x] =
                static_cast<uint8_t>((sum + kReduction * kReduction / 2) / (kReduction * kReduction));
        }
    }
    return out;
}

// Joins the reads of successive lines that read the same data in the same
// direction and began within half a read's length of each other.
std::vector<Run> runsOf(const std::vector<LineRead>& reads)
{
    std::vector<Run> runs;
    for (const LineRead& r : reads) {
        auto joins = [&](const Run& run) {
            const LineRead& l = run.last;
            const int reach = std::max(kLeastReach, lengthOf(l) / 2);
            return l.format == r.format && l.vertical == r.vertical && forward(l) == forward(r) && l.data == r.data &&
                   std::abs(r.line - l.line) <= reach && std::abs(r.start - l.start) <= reach;
        };
        auto run = std::find_if(runs.rbegin(), runs.rend(), joins);
        if (run != runs.rend()) {
            run->last = r;
            ++run->lines;
        } else {
            runs.push_back({r, r, 1});
        }
    }
    return runs;
}

LinearSymbol symbolOf(const Run& run)
{
    // The symbol's top faces the reading direction turned a quarter turn
    // counter-clockwise: up for a read to the right, right for a read down.
    const bool lastOnTop = run.first.vertical == forward(run.first);
    const LineRead& top = lastOnTop ? run.last : run.first;
    const LineRead& bottom = lastOnTop ? run.first : run.last;
    LinearSymbol s;
    s.format = run.first.format;
    s.data = run.first.data;
    s.lines = run.lines;
    s.corners[0] = pointAt(top, top.stop);
    s.corners[1] = pointAt(top, top.start);
    s.corners[2] = pointAt(bottom, bottom.start);
    s.corners[3] = pointAt(bottom, bottom.stop);
    return s;
}

int readLength(const LinearSymbol& s)
{
    return std::max(std::abs(s.corners[0].x - s.corners[1].x), std::abs(s.corners[0].y - s.corners[1].y));
}

// Runs of one symbol that were not joined (read across and down near 45
// degrees, or apart on a damaged symbol) become one symbol with the corners
// of the run read on more lines.
void joinOverlapping(std::vector<LinearSymbol>& symbols)
{
    for (size_t i = 0; i < symbols.size(); ++i) {
        for (size_t j = i + 1; j < symbols.size();) {
            LinearSymbol& a = symbols[i];
            const LinearSymbol& b = symbols[j];
            if (a.format != b.format || a.data != b.data || !boxOf(a).meets(boxOf(b))) {
                ++j;
                continue;
            }
            const int lines = a.lines + b.lines;
            if (b.lines > a.lines) {
                a = b;
            }
            a.lines = lines;
            symbols.erase(symbols.begin() + static_cast<std::ptrdiff_t>(j));
        }
    }
}

// Drops every symbol that another one `overrides` (called as overrides(other, symbol)).
template <class Overrides>
void dropOverridden(std::vector<LinearSymbol>& symbols, Overrides overrides)
{
    std::vector<LinearSymbol> kept;
    std::copy_if(symbols.begin(), symbols.end(), std::back_inserter(kept), [&](const LinearSymbol& a) {
        return std::none_of(symbols.begin(), symbols.end(), [&](const LinearSymbol& b) { return overrides(b, a); });
    });
    symbols = std::move(kept);
}

// A read whose data is part of a longer read of the same symbology near it
// is that symbol cut short.
void dropCutShort(std::vector<LinearSymbol>& symbols)
{
    dropOverridden(symbols, [](const LinearSymbol& b, const LinearSymbol& a) {
        return b.format == a.format && b.data.size() > a.data.size() && b.data.find(a.data) != std::string::npos &&
               boxOf(b).grown(readLength(b) / 2).meets(boxOf(a));
    });
}

// Reads of one symbology where one symbol lies that still disagree on its
// length leave no telling which is right: none of them is given.
void dropDisagreeing(std::vector<LinearSymbol>& symbols)
{
    dropOverridden(symbols, [](const LinearSymbol& b, const LinearSymbol& a) {
        return b.format == a.format && b.data.size() != a.data.size() && boxOf(b).meets(boxOf(a));
    });
}

std::vector<LinearSymbol> symbolsOf(const std::vector<LineRead>& reads)
{
    std::vector<LinearSymbol> symbols;
    for (const Run& run : runsOf(reads)) {
        symbols.push_back(symbolOf(run));
    }
    joinOverlapping(symbols);
    dropCutShort(symbols);
    dropDisagreeing(symbols);
    std::stable_sort(symbols.begin(), symbols.end(), [](const LinearSymbol& a, const LinearSymbol& b) {
        const bool aConfirmed = a.lines > 1;
        const bool bConfirmed = b.lines > 1;
        if (aConfirmed != bConfirmed) {
            return aConfirmed;
        }
        const Box pa = boxOf(a);
        const Box pb = boxOf(b);
        return pa.top != pb.top ? pa.top < pb.top : pa.left < pb.left;
    });
    return symbols;
}

}  // namespace

LinearScan scanLinear(const GreyImage& image, const LinearScanOptions& options, const Deadline& deadline)
{
    LinearScan scan;
    // No format would mean every format to ZXing-cpp.
    if (image.empty() || (options.formats & ZXing::BarcodeFormats(ZXing::BarcodeFormat::LinearCodes)).empty()) {
        return scan;
    }
    const ZXing::DecodeHints hints = lineHints(options);
    const bool darkOnLight = options.colour != 2;
    const bool lightOnDark = options.colour == 2 || options.colour == 3 || options.colour <= 0;
    // Full size first, then reduced, each dark on light first; a pass runs
    // only while fewer than the wanted symbols are confirmed by two lines.
    const struct {
        int scale;
        bool lightOnDark;
    } passes[] = {{1, false}, {1, true}, {kReduction, false}, {kReduction, true}};
    GreyImage small;
    std::vector<LineRead> reads;
    for (const auto& pass : passes) {
        const auto confirmed = std::count_if(scan.symbols.begin(), scan.symbols.end(),
                                             [](const LinearSymbol& s) { return s.lines > 1; });
        if (!(pass.lightOnDark ? lightOnDark : darkOnLight) || confirmed >= std::max(options.wanted, 1)) {
            continue;
        }
        if (pass.scale != 1 && small.empty()) {
            small = reduced(image);
        }
        const GreyImage& source = pass.scale == 1 ? image : small;
        if (source.empty()) {
            continue;
        }
        const GreyImage flipped = pass.lightOnDark ? inverted(source) : GreyImage{};
        if (deadline.expired() ||
            !readLines(pass.lightOnDark ? flipped : source, pass.scale, hints, deadline, reads, scan.sawBars)) {
            scan.stoppedByTime = true;
            scan.symbols = symbolsOf(reads);
            break;
        }
        scan.symbols = symbolsOf(reads);
    }
    return scan;
}

}  // namespace lmsx::barcode
