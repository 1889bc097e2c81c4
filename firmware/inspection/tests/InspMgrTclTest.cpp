// The inspection manager with the real Tcl task: stored inspections made by
// our container writer run in the real interpreter, until they end by
// themselves or are stopped, and a script that reaches for the host fails
// without stopping the manager.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "InspMgrTestSupport.h"

namespace lmsx::inspmgr_tcl_test {

using test::inspmgr_support::commandU16;
using test::inspmgr_support::InspMgrTest;
using test::inspmgr_support::raisedErrors;
using test::inspmgr_support::recorded;
using test::inspmgr_support::storeInspection;
using test::inspmgr_support::TclTaskRunner;

class InspMgrTclTest : public InspMgrTest {
protected:
    bool withTclRecorder() const override { return false; }

    void SetUp() override
    {
        InspMgrTest::SetUp();
        runner.emplace();
        startManager();
    }
    void TearDown() override
    {
        runner.reset();
        InspMgrTest::TearDown();
    }

    // Starts inspection n and waits until its script has ended by itself.
    void runToEnd(uint32_t n)
    {
        manager->set_software_override_inspection_number(n);
        post(commandU16(1126, INSPECT_MODE_INSPECT));
        ASSERT_TRUE(ktest::eventually([&] { return !executing(); })) << "the script did not end";
        EXPECT_EQ(mode(), INSPECT_MODE_IDLE);
        EXPECT_EQ(current(), -1);
    }

    std::optional<TclTaskRunner> runner;
};

TEST_F(InspMgrTclTest, StoredScriptRunsInTheInterpreterAndTheManagerGoesIdle)
{
    // Long enough for the writer to store it compressed.
    std::string script = "record [expr {6 * 7}]\nrecord $scriptname\n";
    for (int line = 0; line < 64; ++line) {
        script += "# padding that compresses well, line " + std::to_string(line) + "\n";
    }
    storeInspection(3, script, true);
    runToEnd(3);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"42", "/RamDisk0/Inspect.tcl"}));
    EXPECT_EQ(raisedErrors(), std::vector<int32_t>{});
}

TEST_F(InspMgrTclTest, ScriptLoopsUntilStopped)
{
    storeInspection(3, "record started\nwhile {[running]} {after 2}\nrecord stopped\n");
    manager->set_software_override_inspection_number(3);
    post(commandU16(1126, INSPECT_MODE_INSPECT));
    ASSERT_TRUE(ktest::eventually([&] { return !recorded().empty(); }));
    EXPECT_TRUE(executing());
    EXPECT_EQ(mode(), INSPECT_MODE_INSPECT);
    post(commandU16(1126, INSPECT_MODE_IDLE));
    ASSERT_TRUE(ktest::eventually([&] { return !executing(); }));
    EXPECT_EQ(recorded(), (std::vector<std::string>{"started", "stopped"}));
    EXPECT_EQ(mode(), INSPECT_MODE_IDLE);
}

TEST_F(InspMgrTclTest, ExecAndOpenFailWithTclsErrorAndTheManagerCarriesOn)
{
    const std::string made = root.path() + "/made";
    storeInspection(3, "record a\nexec /bin/touch " + made + "\nrecord b\n");
    storeInspection(4, "record [catch {open " + made + " w} message]\nrecord $message\n");
    runToEnd(3);
    EXPECT_NE(console.text().find("invalid command name \"exec\""), std::string::npos) << console.text();
    runToEnd(4);
    runToEnd(1);
    EXPECT_EQ(recorded(), (std::vector<std::string>{"a", "1", "invalid command name \"open\""}));
    EXPECT_FALSE(std::filesystem::exists(made));
    EXPECT_EQ(raisedErrors(), std::vector<int32_t>{});
}

}  // namespace lmsx::inspmgr_tcl_test
