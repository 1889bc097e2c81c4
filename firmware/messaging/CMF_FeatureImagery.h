#pragma once
// CMF_FeatureImagery: the image of one feature (type 27): feature id, x and y
// position, x and y dimension, parameter and imagery. Objects come from a
// pool of 20.
#include <cstdint>

#include "messaging/CMF_ImageryMessage.h"
#include "messaging/MemoryPoolMgr.h"

namespace lmsx {

class CMF_FeatureImagery final : public CMF_ImageryMessage, public CMF_PoolAllocated<CMF_FeatureImagery, 20> {
public:
    static constexpr uint32_t kType = 27;

    // Type 204, empty variants.
    CMF_FeatureImagery() : CMF_ImageryMessage(true) {}
    // Variants are copied shallowly; the y position is stored as tag 40. Note
    // the order: imagery before parameter.
    CMF_FeatureImagery(uint32_t featureId, uint32_t xpos, U_LONGLONG ypos, uint32_t xdim, uint32_t ydim,
                       const CMF_Variant& imagery = {}, const CMF_Variant& parameter = {})
        : CMF_ImageryMessage(kType, true, featureId, xpos, ypos, xdim, ydim, imagery, parameter)
    {
    }
    // Pre-marshalled: frame is a complete frame and its size.
    explicit CMF_FeatureImagery(const CMF_Variant& frame) : CMF_ImageryMessage(kType, true, frame) {}

    uint32_t getFeatureId() const { return m_featureId; }
};

}  // namespace lmsx
