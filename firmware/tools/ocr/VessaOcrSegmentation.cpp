// Segmentation of a character line by ink profiles, and the read loop.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "tools/ocr/VessaOcr.h"

namespace lmsx {

namespace {

constexpr int kNone = 9999;

int widthOf(const _srect& r) { return r.right - r.left + 1; }
int heightOf(const _srect& r) { return r.bottom - r.top + 1; }

_srect upright(_srect r)
{
    if (r.top > r.bottom) {
        std::swap(r.top, r.bottom);
    }
    return r;
}

int stepFor(int dimension) { return dimension >= 1000 || dimension < 1 ? 1 : (1000 + dimension - 1) / dimension; }

}  // namespace

int VessaOcr::columnInk(const void* image, int x, int y0, int y1, int lo, int hi)
{
    int inkLo = 0;
    int inkHi = 0;
    columnBounds(x, lo, hi, &inkLo, &inkHi);
    int count = 0;
    for (int y = y0; y <= y1; ++y) {
        const int v = lImageVal(image, x, y);
        count += (v >= inkLo && v <= inkHi) ? 1 : 0;
    }
    return count;
}

int VessaOcr::rowInk(const void* image, int y, int x0, int x1, int lo, int hi)
{
    int count = 0;
    for (int x = x0; x <= x1; ++x) {
        int inkLo = 0;
        int inkHi = 0;
        columnBounds(x, lo, hi, &inkLo, &inkHi);
        const int v = lImageVal(image, x, y);
        count += (v >= inkLo && v <= inkHi) ? 1 : 0;
    }
    return count;
}

bool VessaOcr::columnHasAnyInk(const void* image, int x, int y0, int y1, int lo, int hi)
{
    int inkLo = 0;
    int inkHi = 0;
    columnBounds(x, lo, hi, &inkLo, &inkHi);
    for (int y = y0; y <= y1; ++y) {
        const int v = lImageVal(image, x, y);
        if (v >= inkLo && v <= inkHi) {
            return true;
        }
    }
    return false;
}

bool VessaOcr::rowHasAnyInk(const void* image, int y, int x0, int x1, int lo, int hi)
{
    for (int x = x0; x <= x1; ++x) {
        int inkLo = 0;
        int inkHi = 0;
        columnBounds(x, lo, hi, &inkLo, &inkHi);
        const int v = lImageVal(image, x, y);
        if (v >= inkLo && v <= inkHi) {
            return true;
        }
    }
    return false;
}

void VessaOcr::CalcTimePoints(_srect rect)
{
    abort_ = false;
    columnStep_ = stepFor(std::abs(rect.bottom - rect.top) + 1);
    rowStep_ = stepFor(widthOf(rect));
    columnTicks_ = 0;
    rowTicks_ = 0;
}

_srect VessaOcr::extentPass(const void* image, _srect rect, int lo, int hi, bool firstPass)
{
    const VessaOcrSettings& s = *settings_;
    const _srect timedOut{kNone, -1, -1, kNone};
    const int r0 = std::min(rect.top, rect.bottom);
    const int r1 = std::max(rect.top, rect.bottom);

    int start = kNone;
    for (int x = rect.left; x <= rect.right; ++x) {
        if (columnInk(image, x, r0, r1, lo, hi) >= s.lineWidth) {
            start = x;
            break;
        }
        if (tickColumn()) return timedOut;
    }
    if (start == kNone) {
        return _srect{kNone, kNone, r1, r0};
    }

    int end = rect.right;
    int lastInk = start;
    for (int x = start; x <= rect.right; ++x) {
        const bool ink = columnInk(image, x, r0, r1, lo, hi) >= s.lineWidth;
        if (tickColumn()) return timedOut;
        bool found = false;
        if (x - start > s.maxWidth && s.discardOversize == 0) {
            found = true;
        } else if (ink) {
            lastInk = x;
        } else if (x - lastInk >= s.spacing && s.spacing > 0) {
            found = true;
        }
        if (found) {
            end = lastInk;
            if (s.discardUndersize == 0 && s.minWidth > 0 && end - start < s.minWidth) {
                end = std::min(start + s.minWidth, rect.right);
            }
            break;
        }
    }

    if (s.splitWide && s.discardOversize == 0 && end - start + 1 >= s.maxWidth) {
        const int k = std::max(s.maxWidth / 8 + 1, 2);
        int best = end;
        int fewest = -1;
        for (int x = std::max(end - k + 1, start); x <= end; ++x) {
            const int ink = columnInk(image, x, r0, r1, lo, hi);
            if (fewest < 0 || ink < fewest) {
                fewest = ink;
                best = x;
            }
        }
        end = best;
    }

    int top = r1;
    for (int y = r0; y <= r1; ++y) {
        if (rowInk(image, y, start, end, lo, hi) >= s.lineWidth) {
            top = y;
            break;
        }
        if (tickRow()) return timedOut;
    }
    int bottom = top == r1 ? r1 : top + 1;
    for (int y = r1; y > top; --y) {
        if (rowInk(image, y, start, end, lo, hi) >= s.lineWidth) {
            bottom = y;
            break;
        }
        if (tickRow()) return timedOut;
    }

    if (firstPass && s.verticalSpace >= 1) {
        const int d = (bottom - top) / 2 - (bottom - top) / 8;
        bool gapNoted = false;
        bool foundDown = false;
        int least = kNone;
        int greatest = -1;
        int since = 0;
        bool afterGap = false;
        for (int y = top; y <= bottom - d; ++y) {
            if (rowHasAnyInk(image, y, start, end, lo, hi)) {
                if (afterGap) {
                    foundDown = true;
                    least = std::min(least, y);
                    greatest = std::max(greatest, y);
                }
                since = 0;
            } else if (++since > s.verticalSpace) {
                afterGap = gapNoted = true;
            }
            if (tickRow()) return timedOut;
        }
        const int newTop = foundDown ? (top + least) / 2 + std::abs(least - top) / 4 : top;
        bool foundUp = false;
        since = 0;
        afterGap = false;
        for (int y = bottom; y >= newTop; --y) {
            if (rowHasAnyInk(image, y, start, end, lo, hi)) {
                if (afterGap) {
                    foundUp = true;
                    greatest = std::max(greatest, y);
                }
                since = 0;
            } else if (++since > s.verticalSpace) {
                afterGap = gapNoted = true;
            }
            if (tickRow()) return timedOut;
        }
        const int newBottom = foundUp ? (bottom + greatest) / 2 - std::abs(greatest - bottom) / 4 : bottom;
        if (gapNoted && newTop <= newBottom) {
            return extentPass(image, _srect{rect.left, rect.right, newBottom, newTop}, lo, hi, false);
        }
    }
    return _srect{start, end, bottom, top};
}

_srect VessaOcr::Vessa_FindCharExtent(const void* image, _srect rect, int lo, int hi)
{
    return extentPass(image, rect, lo, hi, true);
}

void VessaOcr::Vessa_GetSegmentRect(_srect* box, const void* image, _srect rect, int lo, int hi)
{
    CalcTimePoints(rect);
    *box = Vessa_FindCharExtent(image, rect, lo, hi);
}

_srect VessaOcr::Vessa_Split(const void* image, _srect rect, int lo, int hi, int rows)
{
    rect = upright(rect);
    if (heightOf(rect) < rows || rows < 1) {
        return rect;
    }
    int counts[256] = {};
    for (int y = rect.top; y <= rect.bottom && y - rect.top < 256; ++y) {
        counts[y - rect.top] = rowInk(image, y, rect.left, rect.right, lo, hi);
        if (tickRow()) return rect;
    }
    int bestSum = 0;
    int bestTop = -1;
    for (int first = rect.top; first + rows - 1 < rect.bottom; ++first) {
        int sum = 0;
        for (int y = first; y < first + rows; ++y) {
            sum += y - rect.top < 256 ? counts[y - rect.top] : 0;
        }
        if (sum > bestSum) {
            bestSum = sum;
            bestTop = first;
        }
    }
    if (bestTop < 0) {
        return rect;
    }
    return _srect{rect.left, rect.right, bestTop + rows - 1, bestTop};
}

void VessaOcr::SetHeight(int n, _srect* boxes, const void* image, _srect rect)
{
    const VessaOcrSettings& s = *settings_;
    if (s.maxHeight < s.minHeight || s.minHeight < 0 || s.maxHeight < 1) {
        return;
    }
    rect = upright(rect);
    const int reference = s.maxHeight < 999 ? s.maxHeight - s.maxHeight / 4
                          : s.minHeight >= 1 ? s.minHeight - s.minHeight / 2
                                             : 3;
    long topSum = 0;
    long bottomSum = 0;
    int referenceCount = 0;
    int tallWithReference = 0;
    int shortWithReference = 0;
    for (int k = 0; k < n; ++k) {
        const int h = heightOf(boxes[k]);
        if (h <= 2) continue;
        const bool tall = h > s.maxHeight;
        const bool shortBox = h < s.minHeight;
        if (h >= reference) {
            topSum += boxes[k].top;
            bottomSum += boxes[k].bottom;
            ++referenceCount;
            tallWithReference += tall ? 1 : 0;
            shortWithReference += shortBox ? 1 : 0;
        }
    }
    // Without adaptive levels there are no band levels: the read's own bounds serve.
    int lo = readLo_;
    int hi = readHi_;
    if (s.adaptMode != 0 && bandsInUse_ > 0) {
        if (s.darkInk != 0) {
            lo = VessaOcrSettings::VALUE_LOW;
            hi = bandLevel_[0];
        } else {
            lo = bandLevel_[0];
            hi = VessaOcrSettings::VALUE_HIGH;
        }
    }
    const int averageTop = referenceCount > 0 ? static_cast<int>(topSum / referenceCount) : rect.top;
    const int averageBottom = referenceCount > 0 ? static_cast<int>(bottomSum / referenceCount) : rect.bottom;
    const bool wasSingle = single_;
    single_ = true;  // the correction uses one level for the whole box
    for (int k = 0; k < n; ++k) {
        const int h = heightOf(boxes[k]);
        if (h <= 2) continue;
        _srect search{boxes[k].left, boxes[k].right, rect.bottom, rect.top};
        int window = 0;
        if (h > s.maxHeight) {
            if (tallWithReference != 0) {
                search.top = std::min(boxes[k].top, averageTop);
                search.bottom = std::max(boxes[k].bottom, averageBottom);
            }
            window = s.maxHeight;
        } else if (h < s.minHeight && h > reference) {
            if (shortWithReference != 0) {
                search.top = std::min(boxes[k].top, averageTop);
                search.bottom = std::max(boxes[k].bottom, averageBottom);
            }
            window = shortWithReference == 0 ? s.minHeight : s.maxHeight;
        } else {
            continue;
        }
        const _srect cut = Vessa_Split(image, search, lo, hi, window);
        boxes[k].top = cut.top;
        boxes[k].bottom = cut.bottom;
    }
    single_ = wasSingle;
}

void VessaOcr::Vessa_Centroids(const void* image, _srect& rect, int lo, int hi, int* cx, int* cy)
{
    if (rect.top < 0) {
        rect.top = 0;
    }
    const _srect r = upright(rect);
    double sumX = 0.0;
    double sumY = 0.0;
    long n = 0;
    for (int y = r.top; y <= r.bottom; ++y) {
        for (int x = r.left; x <= r.right; ++x) {
            const int v = lImageVal(image, x, y);
            if (v >= lo && v <= hi) {
                sumX += x;
                sumY += y;
                ++n;
            }
        }
    }
    if (sumX == 0.0 || sumY == 0.0 || n == 0) {
        *cx = 0;
        *cy = 0;
        return;
    }
    *cx = static_cast<int>(std::ceil(sumX / n));
    *cy = static_cast<int>(std::ceil(sumY / n));
}

int VessaOcr::Read_Segmented(const void* image, _srect rect, int lo, int hi, char* out, int spacing, int,
                             int maxChars)
{
    VessaOcrSettings& s = *settings_;
    CalcTimePoints(rect);
    bimodalLo_ = VessaOcrSettings::VALUE_LOW;
    bimodalHi_ = VessaOcrSettings::VALUE_HIGH;
    readLo_ = lo;
    readHi_ = hi;
    s.spacing = spacing;
    maxChars = std::min(std::max(maxChars, 1), MAX_POSITIONS - 1);
    out[0] = '\0';
    single_ = false;

    _srect R = rect;
    if (s.flipOrigin != 0) {
        std::swap(R.bottom, R.top);
    }
    const bool undersize = s.discardUndersize != 0;
    const bool oversize = s.discardOversize != 0;
    _srect segments[MAX_POSITIONS];
    int count = 0;
    auto fail = [&] {
        markUnread();
        return 0;
    };

    for (int pass = 0; pass < 2; ++pass) {
        out[0] = '\0';
        count = 0;
        if (s.adaptMode != 0) {
            if (Vessa_FindAdaptLevels(image, R) < 1) {
                return 0;
            }
            if (abort_) return fail();
        }
        const int rowFrom = std::min(R.top, R.bottom);
        const int rowTo = std::max(R.top, R.bottom);
        while (R.left < rect.right && count <= maxChars && count < MAX_POSITIONS) {
            const _srect extent = Vessa_FindCharExtent(image, R, lo, hi);
            if (abort_) return fail();
            bool skip = extent.left > R.right;
            if (!skip) {
                const int w = widthOf(extent);
                const int h = heightOf(extent);
                const bool withinMaximum = w <= s.maxWidth && h <= s.maxHeight;
                const bool withinMinimum = w >= s.minWidth && h >= s.minHeight;
                const bool keep = (!undersize || withinMinimum) && (!oversize || withinMaximum);
                if (keep) {
                    segments[count++] = extent;
                    R.left = extent.right + s.minGap;
                    continue;
                }
                if (oversize) {
                    R.left = extent.right;
                }
                skip = true;
            }
            ++R.left;
            while (R.left < R.right && !columnHasAnyInk(image, R.left, rowFrom, rowTo - 1, lo, hi)) {
                ++R.left;
                if (tickColumn()) return fail();
            }
        }
        const bool heightLimit = s.maxHeight < 999 || s.minHeight > 0;
        if (pass == 1 || (undersize && oversize) || !heightLimit || count < 1) {
            if (pass == 1) {
                SetHeight(count, segments, image, R);
            }
            break;
        }
        SetHeight(count, segments, image, R);
        if (abort_) return fail();
        const int tallEnough = s.maxHeight - s.maxHeight / 4;
        int least = kNone;
        int greatest = -1;
        for (int k = 0; k < count; ++k) {
            if (heightOf(segments[k]) >= tallEnough) {
                least = std::min(least, segments[k].top);
                greatest = std::max(greatest, segments[k].bottom);
            }
        }
        if (greatest >= 0) {
            R.top = least;
            R.bottom = greatest;
        }
        R.left = segments[0].left;
    }
    if (abort_) return fail();

    const _srect bounds = upright(rect);
    size_t used = 0;
    int j = 0;
    for (int k = 0; k < count && j < maxChars; ++k) {
        _srect box = segments[k];
        box.left = std::max(box.left, bounds.left);
        box.right = std::min(box.right, bounds.right);
        box.top = std::max(box.top, bounds.top);
        box.bottom = std::min(box.bottom, bounds.bottom);
        if (box.left > box.right || box.top > box.bottom) {
            continue;
        }
        int boxLo = lo;
        int boxHi = hi;
        if (s.adaptMode != 0) {
            int level = bandLevel_[0];
            if (s.adaptMode == 3) {
                single_ = true;
                level = methodLevel(image, box);
                single_ = false;
                if (s.thresholdMethod == 0) {
                    level = static_cast<int>(level * (s.darkInk != 0 ? VessaOcrSettings::THRESHOLD_FACTOR * 0.99
                                                                     : 2.0 - VessaOcrSettings::THRESHOLD_FACTOR));
                }
            } else if (s.adaptMode == 2) {
                int b = 0;
                while (box.left > bandEnd_[b] && b < bandsInUse_ - 1) ++b;
                level = bandLevel_[b];
            }
            if (s.darkInk != 0) {
                boxHi = level;
                boxLo = s.bimodal != 0 ? bimodalLo_ : lo;
            } else {
                boxLo = level;
                boxHi = s.bimodal != 0 ? bimodalHi_ : hi;
            }
        }
        const int32_t ink = Vessa_PixelCount(image, box, boxLo, boxHi);
        if (abort_) return fail();
        if (ink < s.minPixels || ink > s.maxPixels) {
            continue;
        }
        Position& p = positions_[j];
        p.box = box;
        p.lo = boxLo;
        p.hi = boxHi;
        p.score = 0;
        char text[VessaOcrCharTag::TEXT_SIZE] = {};
        single_ = true;
        OcrReadString(text, image, box, boxLo, boxHi, 0, fields_[j] ? fields_[j]->c_str() : nullptr);
        single_ = false;
        if (abort_) return fail();
        if (static_cast<unsigned char>(text[0]) == s.subChar) {
            p.match = -1;
            p.score = 0;
        } else {
            p.match = bestIndex_;
            p.score = bestScore_;
        }
        // The line holds TEXT_CAPACITY - 1 characters: a long pattern label is cut to fit.
        const size_t length = std::min(std::strlen(text), TEXT_CAPACITY - 1 - used);
        std::memcpy(out + used, text, length);
        used += length;
        out[used] = '\0';
        p.length = static_cast<int32_t>(length);
        ++j;
        if (stopRequested()) {
            markUnread();
            return 0;
        }
    }
    return j;
}

int VessaOcr::Read_Pattern(const void* image, _srect rect, int lo, int hi, char* out, int spacing, int, int)
{
    settings_->spacing = spacing;
    bimodalLo_ = VessaOcrSettings::VALUE_LOW;
    bimodalHi_ = VessaOcrSettings::VALUE_HIGH;
    Position& p = positions_[0];
    p.box = rect;
    p.lo = lo;
    p.hi = hi;
    char text[VessaOcrCharTag::TEXT_SIZE] = {};
    single_ = true;
    OcrReadString(text, image, upright(rect), lo, hi, 0, nullptr);
    single_ = false;
    const size_t used = strnlen(out, TEXT_CAPACITY - 1);
    const size_t length = std::min(std::strlen(text), TEXT_CAPACITY - 1 - used);
    std::memcpy(out + used, text, length);
    out[used + length] = '\0';
    p.length = static_cast<int32_t>(length);
    p.score = bestScore_;
    return 1;
}

}  // namespace lmsx
