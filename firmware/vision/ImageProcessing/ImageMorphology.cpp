#include "vision/ImageProcessing/ImageMorphology.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "vision/ImageProcessing/ImageDefs.h"
#include "vision/ImageProcessing/MorphologyRows.h"

namespace lmsx {

namespace {

using detail::kCellOutside;

// What one dilation step works with: the growing value e, the opposite
// value o, and a source whose pixels are not the target's (a copy when
// they are).
class Dilation {
public:
    Dilation(const Image<unsigned char>& source, const Image<unsigned char>& target, unsigned char value)
        : e(value != 0 ? GRAY_TRUE : GRAY_FALSE), o(value != 0 ? GRAY_FALSE : GRAY_TRUE),
          rows(detail::morphologyRows())
    {
        if (source.pixels == target.pixels)
            copy_.emplace(source);
        input_ = copy_ ? &*copy_ : &source;
    }

    const Image<unsigned char>& input() const { return *input_; }

    const unsigned char e;
    const unsigned char o;
    const detail::MorphologyRowKernels& rows;

private:
    std::optional<Image<unsigned char>> copy_;
    const Image<unsigned char>* input_ = nullptr;
};

// Target row y where the pixels a..b of the row and of the rows above and
// below (those inside the image) are all the region's, and no others within
// reach: the whole image, or the inner rows of a rectangle. The inner
// pixels come straight from the source; a and b lack their outer
// neighbour; the pixels just outside grow from a and b or keep their value.
void dilateSpanRow(const Dilation& step, Image<unsigned char>& target, int32_t y, int32_t a, int32_t b)
{
    const Image<unsigned char>& input = step.input();
    const int32_t w = input.width;
    const unsigned char* row = input.pixels + static_cast<size_t>(y) * w;
    // A missing row above or below is stood in for by the row itself.
    const unsigned char* up = y > 0 ? row - w : row;
    const unsigned char* down = y < input.height - 1 ? row + w : row;
    unsigned char* out = target.pixels + static_cast<size_t>(y) * w;
    const unsigned char e = step.e;
    if (b - a >= 2)
        step.rows.cross(up + a + 1, row + a + 1, down + a + 1, out + a + 1, b - a - 1, e);
    const auto end = [&](int32_t x, int32_t inner) {
        const bool hit = row[x] == e || (inner >= a && inner <= b && row[inner] == e) || up[x] == e || down[x] == e;
        out[x] = hit ? e : step.o;
    };
    end(a, a + 1);
    if (b != a)
        end(b, b - 1);
    if (a > 0 && row[a] == e)
        out[a - 1] = e;
    if (b < w - 1 && row[b] == e)
        out[b + 1] = e;
}

// The region's runs inside the image, row by row: how many there are, the
// index of the first, and the columns of the run when there is one.
class RegionRows {
public:
    RegionRows(const std::vector<ROISegment>& runs, int32_t width, int32_t height) : runs_(runs), width_(width)
    {
        if (runs.empty())
            return;
        // Runs are kept in row order (see AreaROI).
        top_ = std::max(runs.front().row, 0);
        const int32_t bottom = std::min(runs.back().row, height - 1);
        if (top_ > bottom)
            return;
        rows_.resize(static_cast<size_t>(bottom - top_ + 1));
        for (size_t k = 0; k < runs.size(); ++k) {
            const Clipped c = clip(runs[k]);
            if (runs[k].row < top_ || runs[k].row > bottom || c.from > c.to)
                continue;
            Row& r = rows_[static_cast<size_t>(runs[k].row - top_)];
            if (r.count++ == 0) {
                r.first = k;
                r.from = c.from;
                r.to = c.to;
            }
        }
    }

    bool empty() const { return rows_.empty(); }
    int32_t top() const { return top_; }
    int32_t bottom() const { return top_ + static_cast<int32_t>(rows_.size()) - 1; }

    // True when row y holds one run and the rows above and below that lie
    // in the image hold the same one.
    bool sameSingleRun(int32_t y, int32_t height) const
    {
        const Row& r = at(y);
        if (r.count != 1)
            return false;
        for (const int32_t n : {y - 1, y + 1}) {
            const Row& other = at(n);
            if (n >= 0 && n < height && (other.count != 1 || other.from != r.from || other.to != r.to))
                return false;
        }
        return true;
    }

    int32_t singleFrom(int32_t y) const { return at(y).from; }
    int32_t singleTo(int32_t y) const { return at(y).to; }

    // visit(from, to) for the runs of row y clipped to the image.
    template <class Visit>
    void forEachRun(int32_t y, Visit visit) const
    {
        const Row& r = at(y);
        if (r.count == 0)
            return;
        for (size_t k = r.first; k < runs_.size() && runs_[k].row == y; ++k) {
            const Clipped c = clip(runs_[k]);
            if (c.from <= c.to)
                visit(c.from, c.to);
        }
    }

private:
    struct Row {
        int32_t count = 0;
        size_t first = 0;
        int32_t from = 0;
        int32_t to = -1;
    };
    struct Clipped {
        int32_t from;
        int32_t to;
    };

    Clipped clip(const ROISegment& s) const { return {std::max(s.fromColumn, 0), std::min(s.toColumn, width_ - 1)}; }

    const Row& at(int32_t y) const
    {
        static const Row none;
        return y >= top_ && y <= bottom() ? rows_[static_cast<size_t>(y - top_)] : none;
    }

    const std::vector<ROISegment>& runs_;
    const int32_t width_;
    int32_t top_ = 0;
    std::vector<Row> rows_;
};

// The cells of one image row (see MorphologyRows.h), with an outside cell
// on each side; outside cells everywhere but the columns first..last.
class CellRow {
public:
    explicit CellRow(int32_t width) : cells_(static_cast<size_t>(width) + 2, kCellOutside) {}

    int32_t row() const { return row_; }
    int32_t first() const { return first_; }
    int32_t last() const { return last_; }
    // The cell of column x (x = -1 and x = width are the side cells).
    const unsigned char* at(int32_t x) const { return cells_.data() + 1 + x; }

    // Marks the runs of row y (none for a row outside the image). Cells the
    // last marking set and these runs do not cover become outside cells.
    void mark(const Dilation& step, const RegionRows& region, int32_t y)
    {
        const Image<unsigned char>& input = step.input();
        const int32_t oldLast = last_;
        int32_t cursor = first_;  // cells before it are cleared or marked
        row_ = y;
        first_ = kNone;
        last_ = -kNone;
        if (y >= 0 && y < input.height) {
            const unsigned char* sourceRow = input.pixels + static_cast<size_t>(y) * input.width;
            region.forEachRun(y, [&](int32_t from, int32_t to) {
                clear(cursor, std::min(from - 1, oldLast));
                step.rows.mark(sourceRow + from, cells_.data() + 1 + from, to - from + 1, step.e);
                cursor = std::max(cursor, to + 1);
                first_ = std::min(first_, from);
                last_ = std::max(last_, to);
            });
        }
        clear(cursor, oldLast);
    }

private:
    void clear(int32_t from, int32_t to)
    {
        if (from <= to)
            std::fill(cells_.begin() + 1 + from, cells_.begin() + 2 + to, kCellOutside);
    }

    static constexpr int32_t kNone = 1 << 30;
    std::vector<unsigned char> cells_;
    int32_t row_ = -kNone;
    int32_t first_ = kNone;
    int32_t last_ = -kNone;
};

// Target row y from the cells of rows y - 1, y and y + 1, marked when a
// row's cells are first needed and kept while they may be needed again.
class CellRows {
public:
    explicit CellRows(int32_t width) : rows_{CellRow(width), CellRow(width), CellRow(width)} {}

    void dilateRow(const Dilation& step, const RegionRows& region, Image<unsigned char>& target, int32_t y)
    {
        const CellRow& up = cells(step, region, y - 1);
        const CellRow& here = cells(step, region, y);
        const CellRow& down = cells(step, region, y + 1);
        // The columns these cells can change.
        const int32_t from = std::max(std::min({up.first(), here.first() - 1, down.first()}), 0);
        const int32_t to = std::min(std::max({up.last(), here.last() + 1, down.last()}), target.width - 1);
        if (from <= to)
            step.rows.grow(up.at(from), here.at(from), down.at(from),
                           target.pixels + static_cast<size_t>(y) * target.width + from, to - from + 1, step.e);
    }

private:
    const CellRow& cells(const Dilation& step, const RegionRows& region, int32_t y)
    {
        CellRow& row = rows_[static_cast<size_t>((y % 3 + 3) % 3)];
        if (row.row() != y)
            row.mark(step, region, y);
        return row;
    }

    CellRow rows_[3];
};

}  // namespace

int dilate(const Image<unsigned char>& source, Image<unsigned char>& target, unsigned char value)
{
    if (source.width != target.width || source.height != target.height)
        return 1;
    const Dilation step(source, target, value);
    for (int32_t y = 0; y < source.height; ++y)
        dilateSpanRow(step, target, y, 0, source.width - 1);
    return 0;
}

int dilate(const Image<unsigned char>& source, Image<unsigned char>& target, const AreaROI& roi, unsigned char value)
{
    if (source.width != target.width || source.height != target.height)
        return 1;
    const int32_t w = source.width;
    const int32_t h = source.height;
    const RegionRows region(roi.getMaskedSegments(), w, h);
    if (region.empty() || w <= 0)
        return 0;
    const Dilation step(source, target, value);
    CellRows cells(w);
    // The region's rows and the rows just above and below it.
    for (int32_t y = std::max(region.top() - 1, 0); y <= std::min(region.bottom() + 1, h - 1); ++y) {
        if (region.sameSingleRun(y, h))
            dilateSpanRow(step, target, y, region.singleFrom(y), region.singleTo(y));
        else
            cells.dilateRow(step, region, target, y);
    }
    return 0;
}

}  // namespace lmsx
