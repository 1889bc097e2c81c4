#pragma once
// What a thread keeps from one correlation by FFTs to the next: one
// workspace, sized for the largest search it keeps, the plans and template
// spectrum of each transform size it used, least recently used given back
// first, and for each size of the searches it ran directly the time the
// transform would have saved them once set up. Searches of a few sizes that
// take turns on a thread then find their plans, their template's spectrum
// and their pages ready. Each thread has its own: nothing here is shared.
#include <array>
#include <cstddef>
#include <cstdint>
#include <list>

#include "sensorhw/FftCorrelator.h"
#include "sensorhw/FftWorkspace.h"

namespace sensorhw::engine {

class FftCorrelationCache {
public:
    // What a search must set up before its transforms run.
    struct Setup {
        bool plans = true;              // its size is planned afresh
        bool templateTransform = true;  // its template is transformed
        size_t freshBytes = 0;          // the bytes it allocates, each page touched for the first time
    };

    FftCorrelationCache() = default;
    FftCorrelationCache(const FftCorrelationCache&) = delete;
    FftCorrelationCache& operator=(const FftCorrelationCache&) = delete;

    // What a search of height x width transforms with the template key
    // (keyBytes long) sets up when it runs through prepare() with the cap
    // maxBytes, found without changing anything.
    Setup setupFor(size_t height, size_t width, FftCorrelator::Key key, size_t keyBytes, size_t maxBytes) const;
    // The workspace sized for height x width and the correlator of that
    // size, most recently used from now on; what else is held is given back,
    // least recently used first and the workspace last, until everything
    // held, with the template's identity taken, fits maxBytes. The caller
    // gives the template to the correlator when it does not hold it.
    // allocated grows by the bytes of the buffers it allocates.
    FftCorrelator& prepare(size_t height, size_t width, size_t keyBytes, size_t maxBytes, size_t& allocated);
    FftWorkspace& workspace() { return work_; }
    // Gives back what is held, correlators least recently used first and the
    // workspace last, until bytes() + extra fits maxBytes.
    void makeRoom(size_t extra, size_t maxBytes);
    // The bytes it holds.
    size_t bytes() const;

    // The savings, in nanoseconds, credited to the searches of height x
    // width transforms and not spent.
    double credit(size_t height, size_t width) const;
    // Whether the search last credited at that size had this template
    // (an identity of the caller's).
    bool creditedLast(size_t height, size_t width, uint64_t templateId) const;
    // Credits the searches of that size, the template being templateId; when
    // more sizes are credited than kept, the one credited least recently is
    // forgotten.
    void addCredit(size_t height, size_t width, uint64_t templateId, double nanoseconds);
    // Forgets the credit of that size.
    void spendCredit(size_t height, size_t width);

private:
    // The workspace's bytes once prepared for height x width with a
    // correlator of `entry` bytes: 0 when it is built afresh to that size.
    size_t keptWorkspaceBytes(size_t height, size_t width, size_t entry, size_t maxBytes) const;
    std::list<FftCorrelator>::const_iterator find(size_t height, size_t width) const;

    FftWorkspace work_;
    std::list<FftCorrelator> sizes_;  // most recently used first

    struct Credit {
        size_t height = 0, width = 0;
        uint64_t templateId = 0;
        double nanoseconds = 0;
        uint64_t stamp = 0;  // when last credited; 0: free
    };
    // The slot credited to that size, or credits_.size().
    size_t creditSlot(size_t height, size_t width) const;
    std::array<Credit, 16> credits_{};
    uint64_t stamp_ = 0;
};

}  // namespace sensorhw::engine
