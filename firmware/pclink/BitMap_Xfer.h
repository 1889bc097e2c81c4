#pragma once
// BitMap_Xfer: the playback and record link. Here only its bitmap-mode
// status, which the PC's playback switch sets and the link reads; the link's
// task and its transfers are built on this object.
#include <atomic>

namespace lmsx {

class BitMap_Xfer {
public:
    // Created on first use; lives for the run.
    static BitMap_Xfer* Instance();

    void SetBitMapModeActiveStatus(bool active) { m_bitMapModeActive = active; }
    bool QueryBitMapModeActiveStatus() const { return m_bitMapModeActive; }

private:
    BitMap_Xfer() = default;
    std::atomic<bool> m_bitMapModeActive{false};
};

}  // namespace lmsx
