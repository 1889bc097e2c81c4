// The inspection manager's state: count cells, the selection registers and
// what reaches the camera file, the no-wait read, the image cache.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "InspMgrTestSupport.h"

namespace lmsx::inspmgr_state_test {

using test::device;
using test::inspmgr_support::InspMgrTest;
using test::inspmgr_support::HeldElsewhere;

using InspMgrStateTest = InspMgrTest;

// Every case sets both registers, and to different numbers, so the row that fills up shows which
// of the two was followed.
struct CellCase {
    const char* name;
    bool softwareOverride;
    uint32_t overrideNumber;
    int32_t hwSelect;
    // The row of the count table that the counts land in.
    int row;
};

// Failures name the case.
inline void PrintTo(const CellCase& c, std::ostream* out) { *out << c.name; }

// Row 1000 is the shared last cell: 10000 through the override, and 1001 and -1 through the
// hardware register, all count there. Override 0 is not folded in with them and counts in row 0.
const CellCase kCells[] = {
    {"OverrideNumber", true, 5, 7, 5},
    {"RegisterWithoutOverride", false, 5, 7, 7},
    {"RamDiskInspectionSharesTheLastCell", true, 10000, 7, 1000},
    {"LargeRegisterSharesTheLastCell", false, 5, 1001, 1000},
    {"NegativeRegisterSharesTheLastCell", false, 5, -1, 1000},
    {"InspectionZeroHasItsOwnCell", true, 0, 7, 0},
};

class InspMgrCellTest : public InspMgrTest, public testing::WithParamInterface<CellCase> {};

// No manager task is started here, so the manager's methods run directly on the test's own thread.
// The fixture leaves the override on with number 1, which is why each case sets the override state
// as well as both numbers.
TEST_P(InspMgrCellTest, CountsLandInTheCellOfTheSelectedInspection)
{
    const CellCase& c = GetParam();
    manager->set_software_override_inspection_number(c.overrideNumber);
    manager->set_hw_select_register(c.hwSelect);
    manager->set_software_override_state(c.softwareOverride);
    {
        // The two pointers lead to the selected cell and are followed under the task mutex. The
        // block ends the hold before the counts are read back.
        MutexHold hold(manager->taskMutex());
        *manager->m_current_pass += 3;
        *manager->m_current_fail += 2;
    }
    int32_t pass = 0;
    int32_t fail = 0;
    manager->get_pass_fail_count(pass, fail);
    EXPECT_EQ(pass, 3);
    EXPECT_EQ(fail, 2);
    // Only what is printed from here on is searched, apart from the fixture's own console capture.
    ConsoleCapture table;
    manager->display_pass_fail_count_array();
    char row[64];
    // The columns are row, pass, fail and their sum, so 3 and 2 give 5. The widths must match the
    // printed table exactly, since the row is searched for as text.
    std::snprintf(row, sizeof row, "\t[%2d, %10d, %10d, %10d]\n", c.row, 3, 2, 5);
    EXPECT_NE(table.text().find(row), std::string::npos) << table.text();
    // Rows 0 and 1000 always show; no other row without counts.
    const std::string text = table.text();
    // Each printed row has one '['. Row 5 or 7 adds a third to the two fixed rows, while counts in
    // row 0 or 1000 add none.
    EXPECT_EQ(std::count(text.begin(), text.end(), '['), c.row == 0 || c.row == 1000 ? 2 : 3);

    manager->reset_pass_fail_count();
    manager->get_pass_fail_count(pass, fail);
    EXPECT_EQ(pass + fail, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, InspMgrCellTest, testing::ValuesIn(kCells),
                         [](const testing::TestParamInfo<CellCase>& info) { return info.param.name; });

TEST_F(InspMgrStateTest, TheRamDiskInspectionsNeverReachTheCameraFile)
{
    // The file already holds 1, because the fixture's SetUp selected inspection 1. Both 10000 and
    // 0 leave that 1 in place, though the manager's own register does take the 0.
    LMSXFileIO* file = LMSXFileIO::Instance();
    manager->set_software_override_inspection_number(10000);
    EXPECT_EQ(file->GetEnabledInspection(), 1);
    manager->set_software_override_inspection_number(0);
    EXPECT_EQ(file->GetEnabledInspection(), 1);
    uint32_t number = 1;
    manager->get_software_override_inspection_number(number);
    EXPECT_EQ(number, 0u);
    manager->set_software_override_inspection_number(12);
    EXPECT_EQ(file->GetEnabledInspection(), 12);
}

TEST_F(InspMgrStateTest, AnUnchangedStartupSelectIsNotWrittenAgain)
{
    LMSXFileIO* file = LMSXFileIO::Instance();
    int32_t held = -5;
    manager->get_hardware_startup_select(held);
    // Changes the file behind the manager's back. Since 42 survives the next call, the manager
    // compares with the value it holds itself, not with the file.
    file->set_hardware_selected_inspection(42);
    manager->set_hardware_startup_select(held);
    EXPECT_EQ(file->get_hardware_selected_inspection(), 42);
    manager->set_hardware_startup_select(9);
    EXPECT_EQ(file->get_hardware_selected_inspection(), 9);
}

struct StartupSelectCase {
    const char* name;
    int32_t stored;
    LMSX_PLATFORM_TYPE platform;
    // -1: the number on the select inputs now.
    int32_t expected;
};

// Failures name the case.
inline void PrintTo(const StartupSelectCase& c, std::ostream* out) { *out << c.name; }

// 0 and 1001 both count as no usable number on the R8, which then falls back to 1. On the other
// platform tested, 0 hands the choice to the select inputs.
const StartupSelectCase kStartupSelects[] = {
    {"StoredNumber", 17, LMSX_KESTREL_PLATFORM, 17},
    {"NoneOnR8SelectsOne", 0, LMSX_R8_PLATFORM, 1},
    {"OutOfRangeOnR8SelectsOne", 1001, LMSX_R8_PLATFORM, 1},
    {"NoneElsewhereTakesTheInputs", 0, LMSX_KESTREL_PLATFORM, -1},
};

class InspMgrStartupSelectTest : public InspMgrTest, public testing::WithParamInterface<StartupSelectCase> {};

TEST_P(InspMgrStartupSelectTest, ChoosesTheRegisterAtTaskStart)
{
    const StartupSelectCase& c = GetParam();
    LMSXFileIO::Instance()->set_hardware_selected_inspection(c.stored);
    ASSERT_TRUE(device().productSelect(6));
    // This static outlives the test, so it is put back before the checks. The ASSERT stands above
    // it, so an early return cannot leave the platform changed.
    CamHal::m_PreInitPlatformType = c.platform;
    // The expected number is what the HAL reads from the inputs, not the 6 set above.
    const int32_t inputs = hal->get_current_inspection_select();
    manager->initialize_hardware_select_register();
    CamHal::m_PreInitPlatformType = LMSX_R8_PLATFORM;
    int32_t value = 0;
    manager->get_hw_select_register(value);
    EXPECT_EQ(value, c.expected < 0 ? inputs : c.expected);
    manager->get_hardware_startup_select(value);
    // The startup select keeps the stored number unadjusted: with 1001 on the R8 the register
    // becomes 1 but this stays 1001.
    EXPECT_EQ(value, c.stored);
}

INSTANTIATE_TEST_SUITE_P(Table, InspMgrStartupSelectTest, testing::ValuesIn(kStartupSelects),
                         [](const testing::TestParamInfo<StartupSelectCase>& info) { return info.param.name; });

TEST_F(InspMgrStateTest, NoWaitReadGivesUpWhileEitherMutexIsBusy)
{
    uint16_t inspection = 0;
    uint32_t pass = 0;
    uint32_t fail = 0;
    uint32_t missed = 0;
    EXPECT_TRUE(manager->GetMiscDataNoWait(inspection, pass, fail, missed));
    EXPECT_EQ(inspection, 0xFFFF) << "no inspection, -1 in 16 bits";

    for (SEM_ID busy : {manager->taskMutex(), InspMgrTask::m_sync_inspmgrtask_singleton}) {
        // Released at the end of each pass, so only one of the two mutexes is busy at a time.
        HeldElsewhere held(busy);
        EXPECT_FALSE(manager->GetMiscDataNoWait(inspection, pass, fail, missed));
        // Whichever was busy, the task mutex is free again. Asked from
        // another task: the mutexes are recursive for their owner, so this
        // task could take one it still held.
        if (busy != manager->taskMutex()) {
            EXPECT_TRUE(test::inspmgr_support::freeForAnotherTask(manager->taskMutex()));
        }
    }
}

TEST_F(InspMgrStateTest, QuietDefaults)
{
    // The name, frame and capture mode start with values other than the defaults, so a getter that
    // wrote nothing would be noticed.
    char name[InspMgrTask::kScriptNameSize] = "stale";
    manager->get_current_inspection_name(name, sizeof name);
    EXPECT_STREQ(name, "");
    uint32_t frame = 7;
    manager->get_capture_frame(frame);
    EXPECT_EQ(frame, 0u);
    TY_CAPTURE_MODE capture = CAPTURE_NEXT;
    manager->get_capture_mode(capture);
    EXPECT_EQ(capture, CAPTURE_NONE);
}

TEST_F(InspMgrStateTest, ImageCacheRequestsWithNothingCachedChangeNothing)
{
    manager->cache_reference_image(RESTORE_IMAGE);
    manager->cache_reference_image(DISCARD_IMAGE);
    EXPECT_EQ(console.text().find("Unknown image caching request"), std::string::npos);
    // 3 is a request the manager does not know. Finding its message also shows that the capture
    // sees such output, which gives the earlier check for its absence its meaning.
    manager->cache_reference_image(static_cast<tagIMAGE_CACHE_REQUEST_TYPE>(3));
    EXPECT_NE(console.text().find("Unknown image caching request, 3\n"), std::string::npos);
}

}  // namespace lmsx::inspmgr_state_test
