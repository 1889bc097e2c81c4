#pragma once
// A region made of several line regions. Abstract: a shape derived from it
// implements the transform and the field-of-view test.
#include <memory>
#include <vector>

#include "vision/ImageProcessing/ROI/LineROI.h"
#include "vision/ImageProcessing/ROI/ROI.h"

namespace lmsx {

class CompositeLineROI : public ROI {
public:
    // An empty list.
    CompositeLineROI() = default;
    // Destroys every line region of the list.
    ~CompositeLineROI() override;
    CompositeLineROI(const CompositeLineROI&) = delete;
    CompositeLineROI& operator=(const CompositeLineROI&) = delete;

protected:
    // The owned line regions.
    std::vector<std::unique_ptr<LineROI>> myLines;
};

}  // namespace lmsx
