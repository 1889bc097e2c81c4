#pragma once
// RasterFRAME: a raster block (never owned) with a clip box, the region of
// the block that a calculation may touch. Detached, it has no block and the
// clip box {0, 0, 0, 0}. No lock: the holder of the frame serialises.
#include <cstdint>

#include "acquisition/RasterBLOCK.h"
#include "acquisition/RectFunctions.h"

namespace lmsx {

class RasterFRAME final {
public:
    explicit RasterFRAME(RasterBLOCK* block = nullptr, const tagRECT* clip = nullptr) { setup(block, clip); }
    RasterFRAME(const RasterFRAME& other) { copyFrom(other); }
    RasterFRAME& operator=(const RasterFRAME&) = delete;
    virtual ~RasterFRAME() { cleanup(); }

    virtual bool copyFrom(const RasterFRAME& other) { return setup(other.block_, &other.clip_); }
    virtual bool isValid() const { return block_ != nullptr; }
    virtual int32_t initialize() { return cleanup(); }
    virtual int32_t cleanup()
    {
        clip_ = tagRECT{};
        block_ = nullptr;
        return 1;
    }
    // Attaches the block; the clip box is the block's bounding box, or a copy
    // of clip (clipped to the block when there is one). Returns isValid().
    virtual bool setup(RasterBLOCK* block, const tagRECT* clip);
    virtual RasterBLOCK* getRasterBlock() const { return block_; }
    virtual const tagRECT* getClipBox() const { return &clip_; }
    // Clips a valid rect to the clip box; true when the clipped rectangle is
    // valid (disjoint rectangles do not intersect), else false.
    virtual bool intersect(tagRECT& rect) const;
    virtual bool isContained(const tagRECT& rect) const { return IS_RECT_CONTAINED(rect, clip_); }
    virtual bool isContained(const tagPOINT& point) const { return IS_POINT_CONTAINED(point, clip_); }

private:
    RasterBLOCK* block_ = nullptr;
    tagRECT clip_{};
};

}  // namespace lmsx
