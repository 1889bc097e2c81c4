/*
 * Keeps one FFT workspace and a list of correlators, one per transform size, within a byte cap
 * that the caller passes on each call. setupFor() predicts what prepare() will have to build; both
 * take the workspace decision from keptWorkspaceBytes(), so a change to one must be matched in the
 * other. prepare() moves the size in use to the front of the list, and prepare() and makeRoom()
 * drop entries from the back. The credit table is separate from these buffers and survives their
 * release.
 */
#include "sensorhw/FftCorrelationCache.h"

#include <algorithm>

#include "sensorhw/ImageEngine.h"

namespace sensorhw::engine {

std::list<FftCorrelator>::const_iterator FftCorrelationCache::find(size_t height, size_t width) const
{
    return std::find_if(sizes_.begin(), sizes_.end(),
                        [&](const FftCorrelator& c) { return c.sized(height, width); });
}

// The workspace grows in place while it stays within what a thread keeps
// and, beside the correlator, within the cap; otherwise it is built afresh
// to just this size.
size_t FftCorrelationCache::keptWorkspaceBytes(size_t height, size_t width, size_t entry, size_t maxBytes) const
{
    const size_t grown = work_.bytesAfter(height, width);
    // 0 can stand for "built afresh" because a grown size is never 0: even a 0 x 0 workspace
    // counts one word for each prefix sum table.
    return grown <= kFftCorrelationKeptBytes && grown + entry <= maxBytes ? grown : 0;
}

FftCorrelationCache::Setup FftCorrelationCache::setupFor(size_t height, size_t width, FftCorrelator::Key key,
                                                         size_t keyBytes, size_t maxBytes) const
{
    Setup setup;
    const size_t entry = FftCorrelator::bytesFor(height, width) + keyBytes;
    const auto found = find(height, width);
    if (found != sizes_.end()) {
        setup.plans = false;
        setup.templateTransform = !found->holds(key);
    }
    // A kept workspace allocates just the buffers that are too small; one built afresh allocates
    // them all, since prepare() releases it first.
    setup.freshBytes = keptWorkspaceBytes(height, width, entry, maxBytes) != 0 ? work_.growthFor(height, width)
                                                                                : FftWorkspace::bytesFor(height, width);
    if (found == sizes_.end()) {
        setup.freshBytes += entry;
    }
    return setup;
}

FftCorrelator& FftCorrelationCache::prepare(size_t height, size_t width, size_t keyBytes, size_t maxBytes,
                                            size_t& allocated)
{
    const size_t entry = FftCorrelator::bytesFor(height, width) + keyBytes;
    const size_t workspace = keptWorkspaceBytes(height, width, entry, maxBytes);
    if (workspace == 0) {
        // Without this, reserve() would leave buffers that are larger than needed in place, and
        // the workspace would not shrink to this size.
        work_.release();
    }
    const auto found = find(height, width);
    if (found != sizes_.end()) {
        sizes_.splice(sizes_.begin(), sizes_, found);
    }
    // The others, least recently used first, until the workspace, this
    // size's correlator and those left fit the cap.
    const size_t own = found != sizes_.end() ? sizes_.front().bytes() : 0;
    size_t others = 0;
    for (const FftCorrelator& c : sizes_) {
        others += c.bytes();
    }
    others -= own;
    const size_t need = (workspace != 0 ? workspace : FftWorkspace::bytesFor(height, width)) + entry;
    // With a cap of 100, a need of 60 and others of 30 and 20 bytes, the 20 at the back goes (110
    // > 100) and the 30 stays (90). This size's own correlator, at the front, is never dropped,
    // even if the cap is still exceeded.
    while (others + need > maxBytes && sizes_.size() > (found != sizes_.end() ? 1u : 0u)) {
        others -= sizes_.back().bytes();
        sizes_.pop_back();
    }
    // The workspace comes first, because a new correlator makes its plans on these buffers.
    allocated += work_.reserve(height, width);
    if (found == sizes_.end()) {
        allocated += sizes_.emplace_front(height, width, work_).bytes();
    }
    return sizes_.front();
}

void FftCorrelationCache::makeRoom(size_t extra, size_t maxBytes)
{
    while (!sizes_.empty() && bytes() + extra > maxBytes) {
        sizes_.pop_back();
    }
    // Still too much here means that the list is empty, so the workspace goes only after every
    // correlator.
    if (bytes() + extra > maxBytes) {
        work_.release();
    }
}

size_t FftCorrelationCache::bytes() const
{
    size_t held = work_.bytes();
    for (const FftCorrelator& c : sizes_) {
        held += c.bytes();
    }
    return held;
}

size_t FftCorrelationCache::creditSlot(size_t height, size_t width) const
{
    const auto found = std::find_if(credits_.begin(), credits_.end(), [&](const Credit& c) {
        // Free slots hold size 0 x 0, so the stamp must be tested too.
        return c.stamp != 0 && c.height == height && c.width == width;
    });
    return static_cast<size_t>(found - credits_.begin());
}

double FftCorrelationCache::credit(size_t height, size_t width) const
{
    const size_t slot = creditSlot(height, width);
    return slot < credits_.size() ? credits_[slot].nanoseconds : 0;
}

bool FftCorrelationCache::creditedLast(size_t height, size_t width, uint64_t templateId) const
{
    const size_t slot = creditSlot(height, width);
    return slot < credits_.size() && credits_[slot].templateId == templateId;
}

void FftCorrelationCache::addCredit(size_t height, size_t width, uint64_t templateId, double nanoseconds)
{
    size_t slot = creditSlot(height, width);
    if (slot == credits_.size()) {
        // Free slots have stamp 0 and so are taken before any credited size is forgotten.
        const auto oldest = std::min_element(credits_.begin(), credits_.end(),
                                             [](const Credit& a, const Credit& b) { return a.stamp < b.stamp; });
        slot = static_cast<size_t>(oldest - credits_.begin());
        credits_[slot] = Credit{height, width, 0, 0, 0};
    }
    credits_[slot].templateId = templateId;
    credits_[slot].nanoseconds += nanoseconds;
    // Incrementing first makes the smallest stamp given 1, which keeps 0 for free slots.
    credits_[slot].stamp = ++stamp_;
}

void FftCorrelationCache::spendCredit(size_t height, size_t width)
{
    const size_t slot = creditSlot(height, width);
    if (slot < credits_.size()) {
        credits_[slot] = Credit{};
    }
}

}  // namespace sensorhw::engine
