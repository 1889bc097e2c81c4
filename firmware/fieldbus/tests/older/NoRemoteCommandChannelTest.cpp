// The R7 fieldbus has no remote command channel: the start-up gets no task
// for it, and the channel's messages find no receiver even where a task (the
// tool task on R7) holds slot 10.
#include <gtest/gtest.h>

#include "fieldbus/RemoteCommandChannel.h"
#include "runtime/rootwork/BaseTask.h"
#include "runtime/rootwork/RemoteCommandReceiver.h"
#include "runtime/rootwork/TaskList.h"

namespace lmsx::r7_fieldbus_test {

class SlotTenTask : public BaseTask {
public:
    SlotTenTask() { registerTask(TASK_RCMDTASK); }
    ~SlotTenTask() override { TaskList::Instance()->SetTask(TASK_RCMDTASK, nullptr); }
};

TEST(R7Fieldbus, NoRemoteCommandTaskAndNoReceiver)
{
    EXPECT_EQ(createRemoteCommandTask(), nullptr);
    EXPECT_EQ(TaskList::Instance()->GetTask(TASK_RCMDTASK), nullptr) << "nothing took slot 10";
    const SlotTenTask toolTask;
    EXPECT_EQ(remoteCommandTask(), nullptr);
    // Nothing to tell: these must not reach a task that is not there.
    offerToolAccessToRemoteCommands(nullptr);
    noteCommToolToRemoteCommands("comm1");
}

}  // namespace lmsx::r7_fieldbus_test
