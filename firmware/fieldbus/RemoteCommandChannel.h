#pragma once
// What the other modules ask of the remote command channel, in one place so
// that the R7 build, which has no channel, leaves out all of firmware/
// fieldbus/rcmd/ and answers these with RemoteCommandChannelOlder.cpp.

namespace lmsx {

class BaseTask;
class RcmdToolAccess;

// The remote-command task object, created (not started) for the start-up;
// null in the R7 build.
BaseTask* createRemoteCommandTask();
// Gives the task the script's tool table; nothing while no task exists.
void offerToolAccessToRemoteCommands(RcmdToolAccess* access);
// Tells the task of a communication tool of the script; nothing while no task exists.
void noteCommToolToRemoteCommands(const char* name);

}  // namespace lmsx
