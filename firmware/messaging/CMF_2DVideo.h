#pragma once
// CMF_2DVideo: an image (type 29): x and y position, x and y dimension,
// parameter and imagery. The PC link sends every live image as one on its
// image channel, the pixels after the buffer (the image placeholder).
// Objects come from a pool of 20.
#include <cstdint>

#include "messaging/CMF_ImageryMessage.h"
#include "messaging/MemoryPoolMgr.h"

namespace lmsx {

class CMF_2DVideo final : public CMF_VideoMessage<29>, public CMF_PoolAllocated<CMF_2DVideo, 20> {
public:
    using CMF_VideoMessage<29>::CMF_VideoMessage;

    // The size of the buffer to send before the pixels: for a pre-marshalled
    // message its frame's size, otherwise the marshalled size as if the
    // imagery's data pointer were null.
    uint32_t getMarshalSizeNoImage() { return marshalSizeWithoutImage(); }
};

}  // namespace lmsx
