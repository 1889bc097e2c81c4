#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "service/InspRunControl.h"
#include "service/tests/MfgCommandTestSupport.h"
#include "storage/InspContainer.h"
#include "vxworks/tests/KernelTestSupport.h"

namespace lmsx::test::mfg_support {
namespace {

using InspectBlockTest = MfgCommandTest;

// The manager does not run here: the inspection never starts, so the wait
// gives up on the start after its bound and finds the manager idle.
TEST_F(InspectBlockTest, WritesTheRegressionInspectionAndAsksToInspect)
{
    std::filesystem::create_directories(volumeResolve("/RamDisk0/").value());
    std::ofstream(volumeResolve("/RamDisk0/inspect.tcl").value()) << "set regression 1\n";
    // The five half-second waits for the start are counted in ticks, which come faster here.
    ktest::FastClock clock;
    EXPECT_EQ(InspectBlock(), 0);
    EXPECT_EQ(takeQueued(manager), (std::vector<Posted>{{1126, VT_UI2, {INSPECT_MODE_INSPECT}}}));
    InspectionContainer container("/RamDisk0/Insp0000.ins");
    EXPECT_EQ(container.GetDataBlockSize("Inspect.tcl"), 17);
}

}  // namespace
}  // namespace lmsx::test::mfg_support
