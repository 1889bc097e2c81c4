// The R7 inspection manager has no remote command channel to tell: slot 10
// holds the tool task there, which would take the channel's notifications
// (1196, 1197, 1331 to 1333, 1340, 1344) for invalid messages.
#include <gtest/gtest.h>

#include <vector>

#include "inspection/tests/InspMgrTestSupport.h"

namespace lmsx::r7_remote_command_test {

using test::inspmgr_support::commandU16;
using test::inspmgr_support::InspMgrTest;
using test::inspmgr_support::raisedErrors;

TEST_F(InspMgrTest, TheTaskOfSlot10GetsNoneOfTheChannelsNotifications)
{
    manager->set_software_override_inspection_number(7);
    startManager();
    post(commandU16(1126, INSPECT_MODE_INSPECT));  // no such inspection: the failed start
    manager->set_software_override_inspection_number(1);
    CMF_Command_VAR block(1196);
    CMF_Command_VAR unblock(1197);
    post(&block);
    post(&unblock);
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    post(commandU16(1244, 1));  // the running inspection again: product change complete
    post(commandU16(1126, INSPECT_MODE_IDLE));
    manager->rcmd_inspection_start();
    manager->rcmd_inspection_complete();
    sync();
    EXPECT_EQ(scriptsStarted().size(), 1u) << "the inspection ran";
    EXPECT_EQ(rcmd->ids(), std::vector<uint32_t>{});
    EXPECT_EQ(raisedErrors(), std::vector<int32_t>{1007});
}

}  // namespace lmsx::r7_remote_command_test
