#pragma once
// Helpers of the manufacturing commands' tests: the inspection manager and
// the camera task over the simulated device, neither running, so that the
// commands the functions post stay in their queues for the test to read;
// and what the calling task printed.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "acquisition/CamTask.h"
#include "inspection/InspMgrTask.h"
#include "inspection/tests/InspMgrTestSupport.h"
#include "messaging/CMF_Command_VAR.h"
#include "messaging/tests/PostedCommand.h"
#include "runtime/portstead/MutexHold.h"
#include "vxworks/console.h"

namespace lmsx::test::mfg_support {

using Posted = PostedCommand;

// Ids of the long-lived commands the functions post by pointer: never freed.
inline bool isLongLived(uint32_t id) { return id == 1003 || id == 1196 || id == 1197; }

// Takes every command waiting in a task's queue, frees the new ones, and
// describes them in order.
inline std::vector<Posted> takeQueued(BaseTask* task)
{
    std::vector<Posted> taken;
    CMF_Command_VAR* command = nullptr;
    while (task->get_task_msg_q_ptr()->receive(&command, sizeof command, NO_WAIT) == sizeof command) {
        taken.push_back(describePosted(*command));
        if (!isLongLived(command->messageType)) {
            command->getParam1().deleteArray();
            delete command;
        }
    }
    return taken;
}

class MfgCommandTest : public inspmgr_support::InspMgrTest {
protected:
    void SetUp() override
    {
        InspMgrTest::SetUp();
        camera = CamTask::Instance();
        takeQueued(camera);
        takeQueued(manager);
    }
    void TearDown() override
    {
        takeQueued(camera);
        takeQueued(manager);
        InspMgrTest::TearDown();
    }

    void setInspectionMode(TY_INSPECT_MODE mode)
    {
        MutexHold hold(manager->taskMutex());
        manager->m_inspect_mode = mode;
    }

    // What was printed since the last call.
    std::string printed()
    {
        std::string text = console.text();
        std::string fresh = text.substr(std::min(m_printedBefore, text.size()));
        m_printedBefore = text.size();
        return fresh;
    }

    CamTask* camera = nullptr;

private:
    size_t m_printedBefore = 0;
};

}  // namespace lmsx::test::mfg_support
