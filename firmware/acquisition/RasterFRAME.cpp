#include "acquisition/RasterFRAME.h"

namespace lmsx {

bool RasterFRAME::setup(RasterBLOCK* block, const tagRECT* clip)
{
    // The other frame's clip box may be the one passed in.
    const tagRECT wanted = clip != nullptr ? *clip : tagRECT{};
    cleanup();
    block_ = block;
    if (block_ != nullptr)
        block_->getBoundingBox(clip_);
    if (clip != nullptr) {
        clip_ = wanted;
        if (block_ != nullptr)
            block_->intersect(clip_);
    }
    return isValid();
}

bool RasterFRAME::intersect(tagRECT& rect) const
{
    if (!IS_RECT_VALID(rect))
        return false;
    INTERSECT_RECT(rect, clip_);
    return IS_RECT_VALID(rect);
}

}  // namespace lmsx
