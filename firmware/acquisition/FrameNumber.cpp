// The installed frame-number getter.
#include "acquisition/FrameNumber.h"

#include <atomic>

namespace lmsx {

namespace {

// Keeps one function pointer in an atomic, so installing and calling it need no lock.
std::atomic<FrameNumberGetter> installedGetter{nullptr};

}  // namespace

void setFrameNumberGetter(FrameNumberGetter getter) { installedGetter.store(getter); }

int32_t currentFrameNumber()
{
    // Loaded once, so a concurrent reset to nullptr cannot fall between test and call.
    const FrameNumberGetter getter = installedGetter.load();
    return getter != nullptr ? getter() : 0;
}

}  // namespace lmsx
