#pragma once
// The receiver of the messages for the remote command channel (commands,
// connections, tool output and the inspection manager's notifications).
// Every sender asks here instead of reading task slot 10 itself: the R7
// release has no remote command channel and gives that slot to its tool
// task, so its build of this function names no receiver, and its senders
// drop these messages as for a remote-command task not created yet.

namespace lmsx {

class BaseTask;

// The task of slot 10 (TASK_RCMDTASK); null while none is registered, and
// always in the R7 build.
BaseTask* remoteCommandTask();

}  // namespace lmsx
