// The R7 bindings make the release's tool task when they are built; its task
// is not started by that.
#include <gtest/gtest.h>

#include "bindings/FocusShim.h"
#include "inspection/ToolTask.h"
#include "runtime/rootwork/TaskList.h"
#include "vxworks/tests/TempDataRoot.h"

namespace lmsx::release_tasks_test {

TEST(ReleaseTasksTest, BuildingABindingMakesTheToolTask)
{
    TempDataRoot root;
    ASSERT_EQ(ToolTask::m_instance_ptr, nullptr);
    {
        FocusShim binding("f");
        ASSERT_NE(ToolTask::m_instance_ptr, nullptr);
    }
    EXPECT_EQ(TaskList::Instance()->GetTask(TASK_RCMDTASK), ToolTask::m_instance_ptr);
    EXPECT_EQ(ToolTask::m_instance_ptr->get_task_ptr(), nullptr) << "nothing starts the task";
    delete ToolTask::m_instance_ptr;
    ToolTask::m_instance_ptr = nullptr;
}

}  // namespace lmsx::release_tasks_test
