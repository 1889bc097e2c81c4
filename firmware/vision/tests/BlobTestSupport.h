#pragma once
// Small pictures for the blob tests: rows of text where any character other
// than '.' is a selected pixel.
#include <memory>
#include <string>
#include <vector>

#include "vision/ImageProcessing/BlobAnalysis/BlobFinder.h"
#include "vision/ImageProcessing/Image.h"

namespace lmsx::blobtest {

using Picture = std::vector<std::string>;

inline bool selected(char c) { return c != '.'; }

// Maximal runs of selected pixels, row by row; `flag` marks runs on the
// given rows as touching the boundary.
inline std::vector<Streak> runsOf(const Picture& rows, const std::vector<int32_t>& flaggedRows = {})
{
    std::vector<Streak> runs;
    for (size_t y = 0; y < rows.size(); ++y) {
        const std::string& r = rows[y];
        size_t x = 0;
        while (x < r.size()) {
            if (!selected(r[x])) {
                ++x;
                continue;
            }
            const size_t first = x;
            while (x < r.size() && selected(r[x]))
                ++x;
            int32_t flag = 0;
            for (int32_t f : flaggedRows)
                flag |= f == static_cast<int32_t>(y) ? 1 : 0;
            runs.push_back({static_cast<int32_t>(y), static_cast<int32_t>(first),
                            static_cast<int32_t>(x - 1), flag});
        }
    }
    return runs;
}

// 255 for selected pixels, 0 elsewhere.
inline Image<unsigned char> greyImageOf(const Picture& rows)
{
    const int32_t h = static_cast<int32_t>(rows.size());
    const int32_t w = h == 0 ? 0 : static_cast<int32_t>(rows[0].size());
    Image<unsigned char> image(w, h, static_cast<unsigned char>(0));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image.pixels[y * w + x] = selected(rows[y][x]) ? 255 : 0;
    return image;
}

// Owns the blobs a finder hands out.
struct BlobList {
    std::vector<Blob*> blobs;
    Blob* smallest = nullptr;
    Blob* largest = nullptr;
    BlobFinder::FilteringResults results;

    BlobList() = default;
    BlobList(const BlobList&) = delete;
    BlobList& operator=(const BlobList&) = delete;
    ~BlobList()
    {
        for (Blob* b : blobs)
            delete b;
    }
};

struct FinishOptions {
    uint32_t minArea = 0;
    uint32_t maxArea = 1000000;
    bool statistics = true;
    bool store = true;
    bool keepEdge = true;
    bool fill = false;
    uint32_t maxHole = 0;
    BlobFinder::Filters filters;
};

// Feeds the picture's runs to a finder and finishes it.
inline void findIn(const Picture& rows, BlobList& out, const FinishOptions& o = FinishOptions(),
                   const std::vector<int32_t>& flaggedRows = {})
{
    BlobFinder finder(100000, 100000, 100);
    for (const Streak& s : runsOf(rows, flaggedRows))
        finder.addNewStreak(s);
    finder.finalize(out.blobs, out.smallest, out.largest, o.minArea, o.maxArea, o.statistics,
                    o.store, o.keepEdge, o.fill, o.maxHole, o.filters, out.results);
}

}  // namespace lmsx::blobtest
