// The trigger state that gated outputs follow.
#include "acquisition/TriggerState.h"

#include "messaging/CMF_Command_VAR.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/rootwork/BaseTask.h"
#include "runtime/rootwork/TaskList.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {
// The two options belong together: VxWorks accepts inversion safety only on a mutex that queues
// its waiters by priority.
constexpr int kMutexOptions = SEM_Q_PRIORITY | SEM_INVERSION_SAFE;
}  // namespace

TriggerState* TriggerState::myInstance = nullptr;
SEM_ID TriggerState::triggerState_sem = semMCreate(kMutexOptions);
SEM_ID TriggerState::triggerStateInstance_sem = semMCreate(kMutexOptions);
CMF_Command_VAR TriggerState::mg_clear_gated_outputs;

TriggerState* TriggerState::getInstance()
{
    MutexHold hold(triggerStateInstance_sem);
    if (myInstance == nullptr) {
        myInstance = new TriggerState();
    }
    return myInstance;
}

TriggerState::TriggerState() : m_state(TS_INACTIVE), m_source(SRC_NONE), m_gated(0)
{
    // The message is static and posted by address, so its id is set here once and the object is
    // not altered per post.
    mg_clear_gated_outputs.messageType = 1353;
}

TriggerState::TriggerState_t TriggerState::getTriggerState()
{
    MutexHold hold(triggerState_sem);
    return m_state;
}

TriggerState::TriggerSource_t TriggerState::getTriggerSource()
{
    MutexHold hold(triggerState_sem);
    return m_source;
}

void TriggerState::setTriggerState(TriggerState_t state, TriggerSource_t source)
{
    if (state == TS_ACTIVE && source == SRC_NONE) {
        conPrintf("TriggerState::setTriggerState -- invalid state/source combination\n");
        return;
    }
    TriggerState_t now;
    {
        MutexHold hold(triggerState_sem);
        if (m_gated != 0) {
            // A software change leaves m_source alone. With the hardware as source and the state
            // active, a software TS_INACTIVE changes nothing, so now stays TS_ACTIVE and no
            // message goes out.
            if (source == SRC_SOFTWARE) {
                if (m_source != SRC_HARDWARE) {
                    m_state = state;
                }
            } else {
                // SRC_NONE takes this branch too, so a release ends a hardware trigger and lets
                // software changes through again.
                m_state = state;
                m_source = source;
            }
        } else {
            m_state = TS_INACTIVE;
            m_source = SRC_NONE;
        }
        // Copied under the mutex, so that the post below runs without holding it and still acts on
        // this call's result.
        now = m_state;
    }
    if (now == TS_INACTIVE) {
        if (BaseTask* camTask = TaskList::Instance()->GetTask(TASK_CAMTASK)) {
            camTask->putQueue(&mg_clear_gated_outputs);
        }
    }
}

void TriggerState::setGatedTrigger(bool gated)
{
    MutexHold hold(triggerState_sem);
    // Only the flag changes here. An active state lasts until the next setTriggerState call, which
    // resets it if the flag is off.
    m_gated = gated ? 1 : 0;
}

}  // namespace lmsx
