#pragma once
// TriggerState: whether the trigger is active and where it came from; the
// trigger-gated outputs follow it. Read from several tasks.
#include <cstdint>

#include "vxworks/semLib.h"

namespace lmsx {

class CMF_Command_VAR;

class TriggerState {
public:
    enum TriggerState_t : int32_t { TS_INACTIVE = 0, TS_ACTIVE = 1 };
    enum TriggerSource_t : int32_t { SRC_NONE = 0, SRC_HARDWARE = 1, SRC_SOFTWARE = 2 };

    static TriggerState* myInstance;
    static SEM_ID triggerState_sem;
    static SEM_ID triggerStateInstance_sem;
    // 1353 to the camera task: switch the trigger-gated outputs off.
    static CMF_Command_VAR mg_clear_gated_outputs;

    static TriggerState* getInstance();

    TriggerState_t getTriggerState();
    TriggerSource_t getTriggerSource();
    // Without the gated flag the state stays inactive. With it, a software
    // change is ignored while the hardware holds the trigger. Whenever the
    // state ends inactive the camera task gets 1353.
    void setTriggerState(TriggerState_t state, TriggerSource_t source);
    void setGatedTrigger(bool gated);

private:
    TriggerState();

    TriggerState_t m_state;
    TriggerSource_t m_source;
    int32_t m_gated;
};

}  // namespace lmsx
