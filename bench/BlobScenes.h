#pragma once
// The three scenes of the blob benchmarks, as 0 / 255 pixels: a few large
// blobs, many small ones, and noise (half the pixels, at random); and the
// comparison of found blobs with OpenCV's connected components.
#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "BenchImages.h"

namespace lmsx::bench {

enum Scene { FEW_LARGE, MANY_SMALL, NOISE };

inline void fillEllipse(std::vector<unsigned char>& px, int w, int h, int cx, int cy, int a, int b)
{
    for (int y = std::max(cy - b, 0); y <= std::min(cy + b, h - 1); ++y)
        for (int x = std::max(cx - a, 0); x <= std::min(cx + a, w - 1); ++x) {
            const double u = static_cast<double>(x - cx) / a;
            const double v = static_cast<double>(y - cy) / b;
            if (u * u + v * v <= 1.0)
                px[static_cast<size_t>(y) * w + x] = 255;
        }
}

// 0 / 255 pixels of the scene; the frame's random bytes decide the noise
// and the sizes of the small blobs.
inline std::vector<unsigned char> sceneBytes(const Frame& frame, Scene scene)
{
    const int w = frame.width;
    const int h = frame.height;
    std::vector<unsigned char> px(static_cast<size_t>(w) * h, 0);
    if (scene == NOISE) {
        for (size_t i = 0; i < px.size(); ++i)
            px[i] = frame.bytes[i] > 127 ? 255 : 0;
    } else if (scene == MANY_SMALL) {
        // A blob of 1 to 4 by 1 to 4 pixels in every 7 x 7 cell.
        size_t k = 0;
        for (int y = 1; y + 5 < h; y += 7)
            for (int x = 1; x + 5 < w; x += 7, ++k) {
                const int bw = 1 + (frame.bytes[k] & 3);
                const int bh = 1 + ((frame.bytes[k] >> 2) & 3);
                for (int j = 0; j < bh; ++j)
                    for (int i = 0; i < bw; ++i)
                        px[static_cast<size_t>(y + j) * w + x + i] = 255;
            }
    } else {
        // Six discs and ellipses, one with a hole.
        fillEllipse(px, w, h, w / 5, h / 4, w / 9, h / 6);
        fillEllipse(px, w, h, w / 2, h / 4, w / 10, h / 10);
        fillEllipse(px, w, h, 4 * w / 5, h / 4, w / 12, h / 5);
        fillEllipse(px, w, h, w / 5, 3 * h / 4, w / 8, h / 8);
        fillEllipse(px, w, h, w / 2, 3 * h / 4, w / 7, h / 5);
        fillEllipse(px, w, h, 4 * w / 5, 3 * h / 4, w / 10, h / 6);
        const int cx = w / 2;
        const int cy = 3 * h / 4;
        for (int y = cy - h / 20; y <= cy + h / 20; ++y)
            for (int x = cx - w / 20; x <= cx + w / 20; ++x)
                px[static_cast<size_t>(y) * w + x] = 0;
    }
    return px;
}

// Area, then the box: left, top, right, bottom.
using BlobBox = std::array<int32_t, 5>;

// "" when the blobs and the components of connectedComponentsWithStats
// (label 0 the background) have the same areas and boxes; OpenCV numbers
// its labels in another order, so both lists are sorted.
inline std::string compareWithComponents(std::vector<BlobBox> ours, const cv::Mat& stats)
{
    std::vector<BlobBox> theirs;
    for (int label = 1; label < stats.rows; ++label) {
        const int32_t* s = stats.ptr<int32_t>(label);
        theirs.push_back({s[cv::CC_STAT_AREA], s[cv::CC_STAT_LEFT], s[cv::CC_STAT_TOP],
                          s[cv::CC_STAT_LEFT] + s[cv::CC_STAT_WIDTH] - 1, s[cv::CC_STAT_TOP] + s[cv::CC_STAT_HEIGHT] - 1});
    }
    std::sort(ours.begin(), ours.end());
    std::sort(theirs.begin(), theirs.end());
    if (ours.size() != theirs.size())
        return std::to_string(ours.size()) + " blobs, OpenCV " + std::to_string(theirs.size());
    return ours == theirs ? "" : "blob areas or boxes differ";
}

}  // namespace lmsx::bench
