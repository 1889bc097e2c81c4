#pragma once
// The tracking log's global settings as at start-up for the life of a test,
// and back again afterwards.
#include "storage/TrackingLog.h"

class TrackingLogState {
public:
    TrackingLogState() { reset(); }
    ~TrackingLogState() { reset(); }
    TrackingLogState(const TrackingLogState&) = delete;
    TrackingLogState& operator=(const TrackingLogState&) = delete;

    static void reset()
    {
        lmsx::tl_EntryTypeMask = 6;
        lmsx::tl_EntryClassMask = 0xFFFFFFFFu;
        lmsx::tl_TotalEntries = 0;
        lmsx::tl_LogEnabled = 1;
        lmsx::tl_LogDeltas = 1;
        lmsx::tl_AbsoluteTimer.ResetTimer();
        lmsx::tl_DeltaTimer.ResetTimer();
    }
};
