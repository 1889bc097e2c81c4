/*
 * Lets a test make chosen interrupt and clock connections fail by defining the kernel layer's
 * functions again in the executable. The guard object sets three process-wide flags when built and
 * clears them when destroyed; each replacement reads its flag on every call and either answers
 * ERROR or forwards to the real function. Guards share these flags, so a second one overwrites the
 * first's choices and the first destroyed clears them all.
 */
#include "RefusedInterruptCalls.h"

#include <dlfcn.h>

#include <atomic>

#include "vxworks/intLib.h"
#include "vxworks/tickLib.h"

namespace {

std::atomic<bool> refuseConnect{false};
std::atomic<bool> refuseEnable{false};
std::atomic<bool> refuseClock{false};

template <typename Function>
Function kernelCall(const char* mangledName)
{
    // RTLD_NEXT searches the objects after this one; a default lookup could find the replacement
    // itself and recurse without end.
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, mangledName));
}

}  // namespace

STATUS intConnect(int line, VOIDFUNCPTR routine, intptr_t parameter)
{
    // The mangled name encodes the parameter types, so it must change whenever the signature does.
    static const auto kernel = kernelCall<decltype(&intConnect)>("_Z10intConnectiPFvlEl");
    return refuseConnect.load() ? ERROR : kernel(line, routine, parameter);
}

STATUS intEnable(int line)
{
    static const auto kernel = kernelCall<decltype(&intEnable)>("_Z9intEnablei");
    return refuseEnable.load() ? ERROR : kernel(line);
}

STATUS sysClkConnect(CLK_ROUTINE routine, intptr_t arg)
{
    static const auto kernel = kernelCall<decltype(&sysClkConnect)>("_Z13sysClkConnectPFvlEl");
    return refuseClock.load() ? ERROR : kernel(routine, arg);
}

RefusedInterruptCalls::RefusedInterruptCalls(InterruptRefusals refused)
{
    refuseConnect = refused.connect;
    refuseEnable = refused.enable;
    refuseClock = refused.clock;
}

RefusedInterruptCalls::~RefusedInterruptCalls()
{
    refuseConnect = false;
    refuseEnable = false;
    refuseClock = false;
}
