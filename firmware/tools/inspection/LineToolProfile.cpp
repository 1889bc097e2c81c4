// The line tools' profile: the strip rows added into one profile or taken
// one by one, the smoothing, and the transition marks by threshold or by
// gradient strength.
#include "tools/inspection/LineTool.h"

#include <algorithm>

namespace lmsx {

void LineTool::assign_line_all(int32_t* dest)
{
    const int32_t n = m_settings[LS_SAMPLES];
    const int32_t rows = m_settings[LS_ROWS];
    // Row by row, so that each pass reads contiguous bytes.
    std::fill(dest, dest + n, 0);
    for (int32_t r = 0; r < rows; ++r) {
        const unsigned char* from = strip + static_cast<size_t>(r) * n;
        for (int32_t i = 0; i < n; ++i) {
            dest[i] += from[i];
        }
    }
    if (m_settings[LS_REVERSED] == 1) {
        std::reverse(dest, dest + n);
    }
}

int32_t LineTool::next_mark(const int32_t* marks, int32_t from, int32_t end)
{
    // Eight at a time where none is set: most samples are unmarked.
    int32_t i = from;
    for (; i + 8 <= end; i += 8) {
        int32_t any = 0;
        for (int32_t k = 0; k < 8; ++k) {
            any |= marks[i + k];
        }
        if (any != 0) {
            break;
        }
    }
    while (i < end && marks[i] == 0) {
        ++i;
    }
    return i;
}

void LineTool::append_row_means(const int32_t* sums, int32_t n, int32_t rows, std::vector<uint8_t>& out)
{
    // In double the quotient of integers below 2^31 by at most 2^20 rounds to
    // no integer it does not reach, so truncating it is integer division;
    // unlike the integer form, the loop vectorises.
    const double divisor = rows;
    const size_t at = out.size();
    out.resize(at + static_cast<size_t>(std::max(n, 0)));
    for (int32_t i = 0; i < n; ++i) {
        out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(static_cast<int32_t>(sums[i] / divisor));
    }
}

void LineTool::assign_line_one(int32_t* dest, int row)
{
    const int32_t n = m_settings[LS_SAMPLES];
    const bool reversed = m_settings[LS_REVERSED] == 1;
    const unsigned char* from = strip + static_cast<size_t>(row) * n;
    for (int32_t i = 0; i < n; ++i) {
        dest[reversed ? n - 1 - i : i] = from[i];
    }
}

void LineTool::filter_line(const int32_t* source)
{
    const int32_t n = m_settings[LS_SAMPLES];
    const int32_t k = m_settings[LS_FILTER_LENGTH];
    int32_t* out = m_profile;
    if (n < k) {
        int64_t sum = 0;
        for (int32_t i = 0; i < n; ++i) {
            sum += source[i];
        }
        const int32_t mean = static_cast<int32_t>((sum + n / 2) / n);
        for (int32_t i = 0; i < n; ++i) {
            out[i] = mean;
        }
        return;
    }
    const int32_t h = (k - 1) / 2;
    // Running sums: the window grows at the start, is k wide in the middle
    // and shrinks at the end.
    int32_t sum = 0;
    for (int32_t i = 0; i < h; ++i) {
        sum += source[i];
    }
    for (int32_t j = 0; j <= h; ++j) {
        sum += source[j + h];
        const int32_t c = j + h + 1;
        out[j] = (sum + c / 2) / c;
    }
    for (int32_t j = h + 1; j <= n - h - 1; ++j) {
        sum += source[j + h] - source[j - h - 1];
        out[j] = (sum + k / 2) / k;
    }
    for (int32_t j = n - h; j < n; ++j) {
        sum -= source[j - h - 1];
        const int32_t c = n - j + h;
        out[j] = (sum + c / 2) / c;
    }
}

void LineTool::assemble(int row)
{
    const bool smooth = m_settings[LS_FILTER_LENGTH] > 0;
    int32_t* dest = smooth ? window_sums : m_profile;
    if (row < 0) {
        assign_line_all(dest);
    } else {
        assign_line_one(dest, row);
    }
    if (smooth) {
        filter_line(window_sums);
    }
}

void LineTool::mark_line()
{
    int32_t* s = m_settings;
    const int32_t n = s[LS_SAMPLES];
    const int32_t m = s[LS_ROW_MODE] == 1 ? 1 : s[LS_ROWS];
    if (s[LS_LEVEL] > 0) {
        s[LS_THRESHOLD] = s[LS_LEVEL] * m;
        applied_level = s[LS_THRESHOLD] / s[LS_ROWS];
        line_threshold();
    } else if (s[LS_PERCENT] > 0) {
        int32_t lo = m_profile[0];
        int32_t hi = m_profile[0];
        for (int32_t i = 1; i < n; ++i) {
            if (m_profile[i] > hi) {
                hi = m_profile[i];
            } else if (m_profile[i] < lo) {
                lo = m_profile[i];
            }
        }
        s[LS_THRESHOLD] = hi - lo <= 10 * m ? -100 : lo + ((hi - lo) * s[LS_PERCENT] + 50) / 100;
        applied_level = s[LS_THRESHOLD] / s[LS_ROWS];
        line_threshold();
    } else if (s[LS_STRENGTH] > 0) {
        s[LS_THRESHOLD] = 0;
        applied_level = s[LS_STRENGTH];
        line_edges();
        line_clean();
    }
}

void LineTool::line_threshold()
{
    const int32_t n = m_settings[LS_SAMPLES];
    const int32_t t = m_settings[LS_THRESHOLD];
    const int32_t* profile = m_profile;
    int32_t* marks = m_marks;
    int32_t i = 0;
    while (i < n && profile[i] == t) {
        marks[i++] = 0;
    }
    if (i >= n) {
        return;
    }
    bool above = profile[i] > t;
    marks[i++] = 0;
    // Where no later sample equals the threshold, the side before a sample is
    // its predecessor's, and the marks are differences of sides: loops that
    // vectorise.
    int32_t level = 0;
    for (int32_t k = i; k < n; ++k) {
        level |= profile[k] == t ? 1 : 0;
    }
    if (level == 0) {
        for (; i < n; ++i) {
            marks[i] = (profile[i] > t ? 1 : 0) - (profile[i - 1] > t ? 1 : 0);
        }
        return;
    }
    for (; i < n; ++i) {
        marks[i] = 0;
        if (!above && profile[i] > t) {
            marks[i] = 1;
            above = true;
        } else if (above && profile[i] < t) {
            marks[i] = -1;
            above = false;
        }
    }
}

void LineTool::line_edges()
{
    const int32_t n = m_settings[LS_SAMPLES];
    const int32_t f = m_settings[LS_SAMPLE_RATE];
    const int32_t w = 3 * f;
    const int32_t m = m_settings[LS_ROW_MODE] == 1 ? 1 : m_settings[LS_ROWS];
    const int32_t threshold = m_settings[LS_STRENGTH] * m;
    int32_t sum = 0;
    for (int32_t k = 0; k < w && k < n; ++k) {
        sum += m_profile[k];
    }
    for (int32_t k = 0; k + w <= n; ++k) {
        window_sums[k] = sum;
        if (k + w < n) {
            sum += m_profile[k + w] - m_profile[k];
        }
    }
    for (int32_t i = 0; i < n + 5; ++i) {
        edge_flags[i] = 0;
    }
    for (int32_t i = 0; i < n; ++i) {
        m_strength[i] = 0;
    }
    for (int32_t i = w; i <= n - w - f; ++i) {
        const int32_t g = (window_sums[i + f] - window_sums[i - w]) / w;
        m_strength[i] = g;
        edge_flags[i] = g >= threshold ? 1 : (g <= -threshold ? -1 : 0);
    }
}

void LineTool::line_clean()
{
    const int32_t n = m_settings[LS_SAMPLES];
    const int32_t g = 2 * m_settings[LS_GAP];
    for (int32_t i = 0; i < n; ++i) {
        m_marks[i] = 0;
    }
    for (int sign = 1; sign >= -1; sign -= 2) {
        int32_t i = 0;
        while (i < n) {
            if (edge_flags[i] != sign) {
                ++i;
                continue;
            }
            const int32_t start = i;
            int32_t end = i;
            for (;;) {
                while (end + 1 < n && edge_flags[end + 1] == sign) {
                    ++end;
                }
                // A gap of at most g samples joins the next run of the same sign.
                const int32_t after = end + 1;
                int32_t next = -1;
                for (int32_t j = after + 1; j <= after + g && j < n; ++j) {
                    if (edge_flags[j] == sign) {
                        next = j;
                        break;
                    }
                }
                if (next < 0) {
                    break;
                }
                end = next;
            }
            const int32_t p = start + end + 1;
            const int32_t value = sign * (p % 2 + 1);
            int32_t& mark = m_marks[p / 2];
            mark = sign < 0 && mark > 0 ? 0 : value;
            i = end + 1;
        }
    }
}

}  // namespace lmsx
