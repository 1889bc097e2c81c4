// SegSpanREGION: turned segment ends and the pixels under segments.
#include <cstring>
#include <utility>
#include <vector>

#include "acquisition/SegSpanREGION.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// One segment's record at position: its pixels, the separator over the last
// but one, the next record starting on the last. A one-pixel segment leaves
// nothing, and at position 0 its separator is not written (it would fall
// before the output).
void putRecord(unsigned char* out, int32_t& position, const unsigned char* pixels, int32_t length,
               unsigned char separator)
{
    std::memcpy(out + position, pixels, static_cast<size_t>(length));
    if (position + length - 2 >= 0)
        out[position + length - 2] = separator;
    position += length - 1;
}

}  // namespace

bool SegSpanREGION::segmentInImage(const RasterBLOCK& image, int32_t index, int32_t& x0, int32_t& row,
                                   int32_t& length) const
{
    int32_t x1 = 0;
    length = getSegInfo(index, true, x0, x1, row);
    return length > 0 && image.isValid() && row >= 0 && row < image.getNumRows() && x0 >= 0 &&
           int64_t{x0} + length <= image.getNumCols();
}

double SegSpanREGION::getSegments(int32_t first, int32_t count, double c, double s, double dx, double dy,
                                  double* leftX, double* rightX, double* leftY, double* rightY) const
{
    const double cx = tiles_[0].get_MidX();
    const double cy = tiles_[0].get_MidY();
    double total = 0.0;
    for (int32_t k = 0, i = first; k < count && isValidSegIndex(i); ++k, ++i) {
        double xl = 0.0;
        double xr = 0.0;
        double y = 0.0;
        getSegInfo(i, xl, xr, y);
        total += xr - xl;
        PlanarPOINT p(xl - cx, y - cy);
        PlanarPOINT q(xr - cx, y - cy);
        p.rotate(c, s);
        q.rotate(c, s);
        p.slide(cx, cy);
        q.slide(cx, cy);
        if (pixRows_ > 1) {
            p.set_Y((pixRows_ - 1) - p.get_Y());
            q.set_Y((pixRows_ - 1) - q.get_Y());
            if (q.get_Y() < p.get_Y())
                std::swap(p, q);
        }
        leftX[k] = p.get_X() + dx;
        rightX[k] = q.get_X() + dx;
        leftY[k] = p.get_Y() + dy;
        rightY[k] = q.get_Y() + dy;
    }
    return total;
}

int32_t SegSpanREGION::getSegPixels(const RasterBLOCK& image, int32_t first, int32_t count, double c, double s,
                                    double dx, double dy, unsigned char* out, unsigned char fill) const
{
    int32_t total = 0;
    for (int32_t k = 0, i = first; k < count && isValidSegIndex(i); ++k, ++i) {
        double leftX = 0.0;
        double rightX = 0.0;
        double leftY = 0.0;
        double rightY = 0.0;
        const double length = getSegments(i, 1, c, s, dx, dy, &leftX, &rightX, &leftY, &rightY);
        // A one-pixel segment has no direction: one sample, at its end.
        double stepX = 1.0;
        double stepY = 0.0;
        if (length != 0.0) {
            stepX = (rightX - leftX) / length;
            stepY = (rightY - leftY) / length;
        }
        total += image.calcPixels(out + total, length + 1.0, leftX, leftY, stepX, stepY, fill);
    }
    return total;
}

int32_t SegSpanREGION::getSegPixels(const RasterBLOCK& image, int32_t first, int32_t count, unsigned char* out,
                                    unsigned char separator) const
{
    int32_t position = 0;
    for (int32_t k = 0, i = first; k < count && isValidSegIndex(i); ++k, ++i) {
        int32_t x0 = 0;
        int32_t row = 0;
        int32_t length = 0;
        if (!segmentInImage(image, i, x0, row, length))
            break;
        putRecord(out, position, image.getPixPtr(x0, row), length, separator);
    }
    return position;
}

int32_t SegSpanREGION::getSegPixels2(const RasterBLOCK& image, int32_t first, int32_t last, unsigned char* out,
                                     unsigned char separator) const
{
    // The members of the current row's group: the first in a buffer kept for
    // the whole walk (grown for a longer segment), the others each in its own.
    std::vector<unsigned char> firstMember(kGroupBufferBytes);
    int32_t firstLength = 0;
    std::vector<std::vector<unsigned char>> furtherMembers;
    int32_t members = 0;
    int32_t groupRow = 0;
    int32_t groupStart = 0;
    int32_t position = 0;

    for (int64_t i = int64_t{last} - first; i >= 1; --i) {
        int32_t x0 = 0;
        int32_t row = 0;
        int32_t length = 0;
        if (i > count_ || !isValidSegIndex(static_cast<int32_t>(i)) ||
            !segmentInImage(image, static_cast<int32_t>(i), x0, row, length))
            break;
        if (members > 0 && row != groupRow) {
            // The finished row again, in the reverse of the visiting order.
            int32_t rewrite = groupStart;
            for (int32_t m = members - 1; m >= 1; --m) {
                const std::vector<unsigned char>& member = furtherMembers[static_cast<size_t>(m - 1)];
                putRecord(out, rewrite, member.data(), static_cast<int32_t>(member.size()), separator);
            }
            putRecord(out, rewrite, firstMember.data(), firstLength, separator);
            for (int32_t m = 1; m < members; ++m)
                conPrintf("dellocating %ld\n", static_cast<long>(m));
            furtherMembers.clear();
            members = 0;
        }
        const unsigned char* pixels = image.getPixPtr(x0, row);
        if (members == 0) {
            groupStart = position;
            groupRow = row;
            if (static_cast<size_t>(length) > firstMember.size())
                firstMember.resize(static_cast<size_t>(length));
            std::memcpy(firstMember.data(), pixels, static_cast<size_t>(length));
            firstLength = length;
        } else {
            conPrintf("allocating %ld\n", static_cast<long>(members));
            furtherMembers.emplace_back(pixels, pixels + length);
        }
        ++members;
        putRecord(out, position, pixels, length, separator);
    }
    return position;
}

}  // namespace lmsx
