// The R7 build's fieldbus has no remote command channel: no task, and
// nothing to tell one.
#include "fieldbus/RemoteCommandChannel.h"

namespace lmsx {

BaseTask* createRemoteCommandTask() { return nullptr; }

void offerToolAccessToRemoteCommands(RcmdToolAccess*) {}

void noteCommToolToRemoteCommands(const char*) {}

}  // namespace lmsx
