#pragma once
// Memories of the software chamfer minimizer: every mismatch computed in one
// search call, so that no position is computed twice. The 2D caches borrow
// the search's scratch buffer (free while candidates are matched); the 3D
// cache holds its own 21 x 21 x 21 entries, since the scratch buffer of a
// small field of view is smaller than that.
#include <cstdint>
#include <vector>

namespace lmsx {

class GeoSearchBasicTools;

constexpr uint32_t MISMATCH_NOT_COMPUTED = 0xFFFFFFFFu;

class MismatchCache2D {
public:
    MismatchCache2D(int32_t w, int32_t h, GeoSearchBasicTools& tools);
    virtual ~MismatchCache2D() = default;
    MismatchCache2D(const MismatchCache2D&) = delete;
    MismatchCache2D& operator=(const MismatchCache2D&) = delete;

    virtual void reset(int32_t x, int32_t y) = 0;
    void printCache() const;
    virtual bool isInBounds(int32_t x, int32_t y) const = 0;
    virtual bool isOnBoundary(int32_t x, int32_t y) const = 0;
    virtual uint32_t getPoint(int32_t x, int32_t y) const = 0;
    virtual void setPoint(int32_t x, int32_t y, uint32_t value) = 0;

    int32_t width;
    int32_t height;
    int32_t size;
    uint32_t* data;
};

// One entry per position of the whole search rectangle.
class FullMismatchCache2D final : public MismatchCache2D {
public:
    FullMismatchCache2D(int32_t w, int32_t h, GeoSearchBasicTools& tools) : MismatchCache2D(w, h, tools) {}
    void reset(int32_t x, int32_t y) override;
    bool isInBounds(int32_t x, int32_t y) const override { return x >= 0 && x < width && y >= 0 && y < height; }
    bool isOnBoundary(int32_t x, int32_t y) const override
    {
        return x == 0 || x == width - 1 || y == 0 || y == height - 1;
    }
    uint32_t getPoint(int32_t x, int32_t y) const override { return data[x + y * width]; }
    void setPoint(int32_t x, int32_t y, uint32_t value) override { data[x + y * width] = value; }
};

// A 21 x 21 window centred by reset.
class WindowMismatchCache2D final : public MismatchCache2D {
public:
    static constexpr int32_t DIM = 21;

    explicit WindowMismatchCache2D(GeoSearchBasicTools& tools) : MismatchCache2D(DIM, DIM, tools) {}
    void reset(int32_t x, int32_t y) override;
    bool isInBounds(int32_t x, int32_t y) const override
    {
        return x - originX >= 0 && x - originX < DIM && y - originY >= 0 && y - originY < DIM;
    }
    bool isOnBoundary(int32_t x, int32_t y) const override
    {
        return x - originX == 0 || x - originX == DIM - 1 || y - originY == 0 || y - originY == DIM - 1;
    }
    int32_t getIndex(int32_t x, int32_t y) const { return (y - originY) * DIM + (x - originX); }
    uint32_t getPoint(int32_t x, int32_t y) const override { return data[getIndex(x, y)]; }
    void setPoint(int32_t x, int32_t y, uint32_t value) override { data[getIndex(x, y)] = value; }

    int32_t originX = 0;
    int32_t originY = 0;
};

// A 21 x 21 x 21 window over x, y and rotation index.
class MismatchCache3D {
public:
    static constexpr int32_t DIM = 21;
    static constexpr int32_t HALF_DIM = 10;

    MismatchCache3D();
    void reset(int32_t x, int32_t y, int32_t angle, int32_t step);
    int32_t getIndex(int32_t x, int32_t y, int32_t angle) const
    {
        return ((angle / angleStep - originAngleIndex) * DIM + (y - originY)) * DIM + (x - originX);
    }
    bool isInBounds(int32_t x, int32_t y, int32_t angle) const;
    bool isOnBoundary(int32_t x, int32_t y, int32_t angle) const;
    void printCache() const;

    int32_t originX = 0;
    int32_t originY = 0;
    int32_t originAngleIndex = 0;
    int32_t angleStep = 1;
    int32_t size = DIM * DIM * DIM;
    std::vector<uint32_t> storage;
    uint32_t* data;
};

}  // namespace lmsx
