#pragma once
// The video buffers, created on first use. VideoBuf has no Instance(): its
// users create it under its mutex, which this does once for all of them.
#include "acquisition/VideoBuf.h"
#include "runtime/portstead/MutexHold.h"

namespace lmsx {

inline VideoBuf* videoBufInstance()
{
    MutexHold hold(VideoBuf::m_sync_videobuf_singleton);
    if (VideoBuf::mInstance_ == nullptr) {
        VideoBuf::mInstance_ = new VideoBuf();
    }
    return VideoBuf::mInstance_;
}

}  // namespace lmsx
