/*
 * Checks the text of the inspection and system settings dumps against values set beforehand
 * through the manager, the stored output properties and the camera object. Each case runs a dump
 * once through its short command and compares a list of lines in order. It then changes some of
 * the values and calls the longer-named print function, looking only for the lines those changes
 * affect.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "service/SettingsDump.h"
#include "service/tests/MfgCommandTestSupport.h"
#include "storage/LMSXFileIO.h"

namespace lmsx::test::mfg_support {
namespace {

// Each expected line in order, others allowed between them.
void expectDumpLinesInOrder(const std::string& text, const std::vector<std::string>& lines)
{
    // The search position moves past each match, so a line found earlier cannot satisfy a later
    // entry. Whatever lies between two entries, such as the value after "Capture Frame = ", is
    // skipped.
    size_t at = 0;
    for (const std::string& line : lines) {
        const size_t found = text.find(line, at);
        // Has to stop here: adding the line's size to npos would wrap round to a small number, and
        // the next search would start again near the beginning. Only the first missing line is
        // reported, and the calling case carries on.
        ASSERT_NE(found, std::string::npos) << "missing or out of order: " << line << "\nin:\n" << text;
        at = found + line.size();
    }
}

using SettingsDumpTest = MfgCommandTest;

TEST_F(SettingsDumpTest, InspectionSettingsNameTheManagersModes)
{
    // The numbers 7, 5, 9 and 2 all differ, so a dump that printed one value under another's label
    // would fail.
    manager->set_max_iterations(7);
    manager->set_capture_mode(CAPTURE_NONE);
    manager->set_insp_log_mode(LOGNONE);
    manager->set_hw_select_register(5);
    manager->set_hardware_startup_select(9);
    manager->set_software_override_state(true);
    manager->set_software_override_inspection_number(2);
    printed();
    ASSERT_EQ(raim(), 0);
    // An entry that stops after "= " or "is " checks the label and its place only, as this case
    // sets no value for it. An entry that runs to the line end checks the value too. Idle mode and
    // the disabled product change block are not set here, so they rest on the state the fixture
    // provides.
    expectDumpLinesInOrder(printed(), {
                                      "\n  INSPECTION SETTINGS  \n\n",
                                      "Iteration Mode = ",
                                      "\nInspection Mode = IDLE_MODE\n",
                                      "Capture Mode = CAPTURE_NONE\n",
                                      "Current Inspection Number = ",
                                      "Enabled Inspection Number = 2\n",
                                      "Software Override is ENABLED\n\n",
                                      "Capture Frame = ",
                                      "Max Iterations = 7\n",
                                      "Missed Trigger Count = ",
                                      "\nOutput is ",
                                      "\nCapture Image is ",
                                      "Insp Log Mode = INSP_LOG_NONE\n",
                                      "Insp Log Image is ",
                                      "Current Inspection Name = ",
                                      "HW Select Register Value = 5\n",
                                      "HW Start-Up Select Value = 9\n\n",
                                      "Block Product Change mode = DISABLED\n",
                                      "Insp Log Strategy = ",
                                      "Insp Log Count = ",
                                      "Insp Log Missed Count = ",
                                  });
    // A second log mode shows that the printed name follows the setting: LOGNONE gave
    // INSP_LOG_NONE, LOGALL must give INSP_LOG_ALL.
    manager->set_insp_log_mode(LOGALL);
    ASSERT_EQ(PrintInspectionSettings(), 0);
    EXPECT_NE(printed().find("Insp Log Mode = INSP_LOG_ALL\n"), std::string::npos);
}

TEST_F(SettingsDumpTest, SystemSettingsShowTheCameraAndTheStrobeRecord)
{
    LMSXFileIO* file = LMSXFileIO::Instance();
    // The record is read, changed in one field and written back, so its other fields keep their
    // stored values. The dump takes the external strobe polarity from record 11, where a normally
    // closed contact reads as ACTIVE LOW.
    _OutputSettings strobe = file->GetOutputProperty(11);
    strobe.contact = OUTPUT_NORMALLYCLOSED;
    file->SetOutputProperty(11, strobe);
    hal->getCpApex()->setProductChangeSelectPolarity(PRODUCT_CHANGE_POSITIVE);
    printed();
    ASSERT_EQ(raiam(), 0);
    expectDumpLinesInOrder(printed(), {
                                      "\n  SYSTEM SETTINGS  \n\n",
                                      "Trigger Divide = ",
                                      "Exposure Time (us) = ",
                                      "White Balance Values = ",
                                      "Min FOV = width(",
                                      "Max FOV = 0,0 : 639,479\n",
                                      "Current FOV = ",
                                      "Decimation Level = ",
                                      "Snap Mode = ",
                                      "Trigger Mode = ",
                                      "Proc Buffer is ",
                                      "Image Buffer is ",
                                      "Trigger Polarity = ",
                                      "Product Change Select Polarity = POSITIVE_POLARITY\n\n",
                                      "External Strobe Function = ",
                                      "External Strobe Polarity = ACTIVE LOW\n",
                                      "Image Synchronization is ",
                                      "   Buffer 1 is ",
                                      "   Buffer 2 is ",
                                      "Connection to GUI is configured as Ethernet.\n\n",
                                  });
    // A contact value without a polarity name must print as UNKNOWN. Only the field is changed, in
    // the same local copy, before the record is stored again.
    strobe.contact = 7;
    file->SetOutputProperty(11, strobe);
    // The opposite polarity is set for the second dump, so a fixed text could not pass both
    // checks.
    hal->getCpApex()->setProductChangeSelectPolarity(PRODUCT_CHANGE_NEGATIVE);
    ASSERT_EQ(PrintSystemSettings(), 0);
    const std::string again = printed();
    EXPECT_NE(again.find("External Strobe Polarity = UNKNOWN\n"), std::string::npos);
    EXPECT_NE(again.find("Product Change Select Polarity = NEGATIVE_POLARITY\n"), std::string::npos);
}

}  // namespace
}  // namespace lmsx::test::mfg_support
