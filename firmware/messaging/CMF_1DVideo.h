#pragma once
// CMF_1DVideo: a line image (type 28): x and y position, x and y dimension,
// parameter and imagery. Objects come from a pool of 20.
#include <cstdint>

#include "messaging/CMF_ImageryMessage.h"
#include "messaging/MemoryPoolMgr.h"

namespace lmsx {

class CMF_1DVideo final : public CMF_VideoMessage<28>, public CMF_PoolAllocated<CMF_1DVideo, 20> {
public:
    using CMF_VideoMessage<28>::CMF_VideoMessage;
};

}  // namespace lmsx
