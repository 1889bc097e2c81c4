#pragma once
// Internal: pixel kernels compiled in versions for the instruction sets of
// the processor, listed from the plain version, which every processor runs,
// to the fastest; the fastest one the running processor supports is chosen
// at run time. All versions of a kernel give the same results.
#include <vector>

namespace lmsx::detail {

template <class Kernel>
struct KernelVersion {
    const char* name;
    Kernel kernel;
    bool supported;  // the running processor can execute it
};

// The kernel of the last supported version (versions[0] is the plain one).
template <class Kernel>
Kernel fastestSupported(const std::vector<KernelVersion<Kernel>>& versions)
{
    Kernel fastest = versions.front().kernel;
    for (const KernelVersion<Kernel>& v : versions) {
        if (v.supported)
            fastest = v.kernel;
    }
    return fastest;
}

}  // namespace lmsx::detail
