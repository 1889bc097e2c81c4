// The executable's own vxTimeBaseGet takes the place of the kernel layer's for
// every caller in the process (the dynamic linker binds the executable's
// definition first); when no fake is engaged it forwards to the kernel layer's.
#include "FakeTimeBase.h"

#include <dlfcn.h>

#include <atomic>

#include "vxworks/timeBase.h"

namespace {

std::atomic<bool> engaged{false};
std::atomic<uint64_t> fakeTicks{0};
std::atomic<void (*)()> readHook{nullptr};

using TimeBaseGet = void (*)(uint32_t*, uint32_t*);

TimeBaseGet kernelTimeBaseGet()
{
    static const auto real = reinterpret_cast<TimeBaseGet>(dlsym(RTLD_NEXT, "_Z13vxTimeBaseGetPjS_"));
    return real;
}

}  // namespace

void vxTimeBaseGet(uint32_t* upper, uint32_t* lower)
{
    if (void (*hook)() = readHook.load()) {
        hook();
    }
    if (!engaged.load()) {
        if (TimeBaseGet real = kernelTimeBaseGet()) {
            real(upper, lower);
            return;
        }
    }
    uint64_t t = fakeTicks.load();
    *upper = static_cast<uint32_t>(t >> 32);
    *lower = static_cast<uint32_t>(t);
}

FakeTimeBase::FakeTimeBase(uint64_t ticks)
{
    fakeTicks = ticks;
    engaged = true;
}

FakeTimeBase::~FakeTimeBase()
{
    readHook = nullptr;
    engaged = false;
}

void FakeTimeBase::set(uint64_t ticks)
{
    fakeTicks = ticks;
}

void FakeTimeBase::advance(uint64_t ticks)
{
    fakeTicks += ticks;
}

void FakeTimeBase::onRead(void (*hook)())
{
    readHook = hook;
}
