// The R7 release has no remote command channel: slot 10 is its tool task's,
// which takes none of the channel's messages.
#include "runtime/rootwork/RemoteCommandReceiver.h"

namespace lmsx {

BaseTask* remoteCommandTask() { return nullptr; }

}  // namespace lmsx
