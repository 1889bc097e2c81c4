#include "barcode/OwnReads.h"

#include <algorithm>
#include <cstring>

namespace lmsx::barcode {

namespace {

// Reads belong to a place when they overlap it along the lines (give or
// take a few pixels) and lie within a few scanned lines of it across them,
// so that lines that missed in between do not split a symbol.
constexpr int kAlongMargin = 3;
constexpr int kAcrossMargin = 24;
// Lines across a symbol turned a little see it shifted by up to one pixel
// in this many.
constexpr int kTurnAcross = 20;

}  // namespace

TL_Info lineSymbol(const std::string& text, int32_t symbology, int lines)
{
    TL_Info info;
    const size_t n = std::min(text.size(), sizeof(info.data) - 1);
    std::memcpy(info.data, text.data(), n);
    info.length = static_cast<int32_t>(n);
    info.symbology = symbology;
    for (int i = 0; i < std::clamp(lines, 1, kLinearScans); ++i) {
        TL_Scan& scan = info.scans[i];
        std::memcpy(scan.data, info.data, n);
        scan.length = info.length;
        scan.checksumPassed = 1;
        scan.quietZonePassed = 1;
    }
    return info;
}

int16_t clip16(int v)
{
    return static_cast<int16_t>(std::clamp(v, -32768, 32767));
}

void ReadTally::add(const std::string& text, const BarView& view, const LineBox& box, int minAcross)
{
    // The symbol's corners in kit order (top-right, top-left, bottom-left,
    // bottom-right), in the image.
    const int corners[4][2] = {
        {box.last, box.top}, {box.first, box.top}, {box.first, box.bottom}, {box.last, box.bottom}};
    Place read{};
    read.x0 = read.y0 = 1 << 30;
    read.x1 = read.y1 = -(1 << 30);
    int xs[4];
    int ys[4];
    for (int i = 0; i < 4; ++i) {
        xs[i] = view.imageX(corners[i][0], corners[i][1]);
        ys[i] = view.imageY(corners[i][0], corners[i][1]);
        read.x0 = std::min(read.x0, xs[i]);
        read.x1 = std::max(read.x1, xs[i]);
        read.y0 = std::min(read.y0, ys[i]);
        read.y1 = std::max(read.y1, ys[i]);
    }
    read.transposed = view.transposed;
    read.longest = std::abs(box.last - box.first) + 1;
    for (int i = 0; i < 4; ++i) {
        read.cornerAtMax[i][0] = ys[i] == read.y1 && read.y1 != read.y0;
        read.cornerAtMax[i][1] = xs[i] == read.x1 && read.x1 != read.x0;
    }
    for (Place& place : m_places) {
        const int mx = view.transposed ? kAcrossMargin : kAlongMargin;
        const int my = view.transposed ? kAlongMargin : kAcrossMargin;
        const bool near = read.x0 <= place.x1 + mx && read.x1 >= place.x0 - mx && read.y0 <= place.y1 + my &&
                          read.y1 >= place.y0 - my;
        if (!near || place.transposed != read.transposed ||
            std::memcmp(place.cornerAtMax, read.cornerAtMax, sizeof read.cornerAtMax) != 0) {
            continue;
        }
        place.x0 = std::min(place.x0, read.x0);
        place.y0 = std::min(place.y0, read.y0);
        place.x1 = std::max(place.x1, read.x1);
        place.y1 = std::max(place.y1, read.y1);
        place.longest = std::max(place.longest, read.longest);
        auto it = std::find_if(place.reads.begin(), place.reads.end(), [&](const Read& r) { return r.text == text; });
        if (it == place.reads.end()) {
            place.reads.push_back({text, 1, minAcross});
        } else {
            ++it->lines;
            it->minAcross = std::max(it->minAcross, minAcross);
        }
        return;
    }
    read.reads.push_back({text, 1, minAcross});
    m_places.push_back(read);
}

std::vector<TL_Info> ReadTally::symbols(int32_t symbology, int minLines) const
{
    std::vector<TL_Info> symbols;
    for (const Place& place : m_places) {
        int all = 0;
        const Read* best = nullptr;
        for (const Read& r : place.reads) {
            all += r.lines;
            if (best == nullptr || r.lines > best->lines) {
                best = &r;
            }
        }
        const int across = place.transposed ? place.x1 - place.x0 + 1 : place.y1 - place.y0 + 1;
        const int along = place.transposed ? place.y1 - place.y0 + 1 : place.x1 - place.x0 + 1;
        if (best == nullptr || best->lines < minLines || best->lines < 2 * (all - best->lines) ||
            across < best->minAcross || along > place.longest + 2 * kAlongMargin + across / kTurnAcross) {
            continue;
        }
        TL_Info info = lineSymbol(best->text, symbology, best->lines);
        for (int i = 0; i < 4; ++i) {
            info.corners[i][0] = clip16(place.cornerAtMax[i][0] ? place.y1 : place.y0);
            info.corners[i][1] = clip16(place.cornerAtMax[i][1] ? place.x1 : place.x0);
        }
        symbols.push_back(info);
    }
    return symbols;
}

}  // namespace lmsx::barcode
