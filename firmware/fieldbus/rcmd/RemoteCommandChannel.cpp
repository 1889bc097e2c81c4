/*
 * Creates the remote command task on request and forwards the tool table and communication tool
 * names to it, silently dropping both while no task exists.
 */
#include "fieldbus/RemoteCommandChannel.h"

#include "fieldbus/rcmd/RemoteCmdTask.h"

namespace lmsx {

BaseTask* createRemoteCommandTask() { return RemoteCmdTask::Instance(); }

void offerToolAccessToRemoteCommands(RcmdToolAccess* access)
{
    if (RemoteCmdTask* task = RemoteCmdTask::existing()) {
        task->setToolAccess(access);
    }
}

void noteCommToolToRemoteCommands(const char* name)
{
    if (RemoteCmdTask* task = RemoteCmdTask::existing()) {
        task->addCommToolName(name);
    }
}

}  // namespace lmsx
