// Handle of a spawned kernel task; destroying it deletes the task.
#include "runtime/rootwork/CMF_Task.h"

#include "vxworks/console.h"
#include "vxworks/taskLib.h"

namespace lmsx {

CMF_Task::CMF_Task(int32_t taskId) : m_taskId(taskId) {}

CMF_Task::~CMF_Task()
{
    if (taskDelete(m_taskId) != OK) {
        conPrintf("taskDelete failed\n");
    }
}

}  // namespace lmsx
