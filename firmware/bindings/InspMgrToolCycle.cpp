// The inspection manager command's end of an iteration: the verdict, the
// counts, LEDs and outputs, the overlay, the log and the capture, the
// iteration limit and the end of the inspection.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/CamTask.h"
#include "acquisition/FileOps.h"
#include "acquisition/Heartbeat.h"
#include "acquisition/Stq.h"
#include "bindings/CameraShim.h"
#include "bindings/CaptureLogControl.h"
#include "bindings/CctvFonts.h"
#include "bindings/InspLogControl.h"
#include "bindings/InspMgrTool.h"
#include "bindings/TCLWrapper.h"
#include "bindings/TestShim.h"
#include "bindings/ToolPackage.h"
#include "hal/CamHal.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionScript.h"
#include "script/TclInterface.h"
#include "storage/TrackingLog.h"
#include "messaging/CMF_Command_VAR.h"
#include "messaging/CMF_MessageQueue.h"
#include "pclink/BitMap_Xfer.h"
#include "runtime/portstead/MutexHold.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemTimer.h"
#include "runtime/portstead/SystemUptime.h"
#include "runtime/rootwork/TaskList.h"
#include "tools/inspection/BarcodeTool.h"
#include "tools/inspection/BaseTool.h"
#include "tools/inspection/BarcodeToolRecords.h"
#include "tools/ocr/OcrToolDefs.h"

namespace lmsx {

namespace {

constexpr int32_t kErrorUnexpectedMessage = 600;
constexpr uint32_t kSingleStepDone = 1124;
// Glyph rows drawn: every second of the font's 36.
constexpr size_t kOverlayRows = FONT_HEIGHT / 2;
// With 36 font rows halved to 18 and a cell of 288 bytes, FONT_WIDTH is 16 bytes.
// InspMgrTool::kOverlaySize (17856) is 62 such cells: two lines of 31 characters, the most that
// m_line1 and m_line2 hold beside their terminators.
constexpr size_t kOverlayCellBytes = kOverlayRows * FONT_WIDTH;  // 288
// Line 1: the number, "FAILED" from this column, the name ending at column 30.
constexpr size_t kFailedColumn = 5;
// Counted from the end of "FAILED": 5 columns for the number and 6 for the word make 11, and 19
// more reach column 30. It must stay at least kFailedNameShown (16), because the name's length is
// subtracted from it without a check.
constexpr size_t kNameEnd = 19;

// Which iterations a mode selects.
enum class Selects { NEVER, ALWAYS, PASS, FAIL, REMOTE, REMOTE_PASS, REMOTE_FAIL };

// By the value of each mode; values outside a table select nothing.
constexpr Selects kLogSelects[] = {Selects::NEVER,  Selects::PASS,        Selects::FAIL,       Selects::ALWAYS,
                                   Selects::REMOTE, Selects::REMOTE_PASS, Selects::REMOTE_FAIL};
// Not in the order of the log table: value 0 captures every iteration and value 3 none, while for
// the log 0 is none and 3 is all. The tables cannot stand in for each other.
constexpr Selects kCaptureSelects[] = {Selects::ALWAYS, Selects::PASS,        Selects::FAIL,       Selects::NEVER,
                                       Selects::REMOTE, Selects::REMOTE_PASS, Selects::REMOTE_FAIL};

constexpr Selects kRecordSelects[] = {Selects::PASS,        Selects::FAIL,       Selects::ALWAYS, Selects::REMOTE,
                                      Selects::REMOTE_PASS, Selects::REMOTE_FAIL, Selects::NEVER};
// The camera task's playback mode in which the end of an iteration records.
constexpr int32_t kBmpModeRecord = 2;

void trackRecord(const char* text)
{
    __TrackEntry(TRACK_PLAYBACK, TRACK_INFO, "InspMgr::run_inspection_manager_tool()", "%s", text);
}

// N comes from the table itself, so the range check follows when a mode is added to one of the
// tables.
template <size_t N>
bool selected(const Selects (&table)[N], int32_t value, bool passed, bool remote)
{
    if (value < 0 || static_cast<size_t>(value) >= N) {
        return false;
    }
    switch (table[value]) {
    case Selects::ALWAYS: return true;
    case Selects::PASS: return passed;
    case Selects::FAIL: return !passed;
    // The remote selections need an iteration that ran in remote-teach mode; this one takes it
    // whatever the verdict.
    case Selects::REMOTE: return remote;
    case Selects::REMOTE_PASS: return remote && passed;
    case Selects::REMOTE_FAIL: return remote && !passed;
    default: return false;
    }
}

// The text a barcode or OCR tool shows on line 2 of the overlay; false for
// other tools and when the tool has no snapshot.
bool toolTextOf(Shim& shim, TOOLTYPE type, char* text, size_t size)
{
    if (type != TT_BARCODE && type != TT_OCR) {
        return false;
    }
    TY_TOOL_DATA_UNION data;
    if (shim.take_tool_snapshot(&data) != 0 || data.block == nullptr) {
        return false;
    }
    // The snapshot's block belongs to the caller from here on; holding it at once frees it on each
    // of the returns below.
    std::unique_ptr<const ToolDataBlock> block(data.block);
    if (type == TT_BARCODE) {
        const BcrResults* results = block->results<BcrResults>();
        // The order matters: the symbol list is looked at only after a successful decode, and its
        // first entry only when the list is not empty. A decode without a symbol shows the same
        // text as a failed one.
        if (results == nullptr || !results->success || results->symbols.empty() || !results->symbols.front()) {
            copyBounded(text, size, "Barcode did not decode");
        } else {
            results->symbols.front()->get_ascii_barcode_data(reinterpret_cast<unsigned char*>(text), size);
        }
        return true;
    }
    const OcrResults* results = block->results<OcrResults>();
    copyBounded(text, size, results != nullptr && results->success != 0 ? results->ocrString
                                                                         : "OCR string was not recognized");
    return true;
}

}  // namespace

// The steps depend on each other: the verdict comes first because the overlay, outputs, log and
// capture all take it, and the iteration limit is checked after them so that the last iteration is
// still reported in full. When m_tools_may_run is false no tool is asked, the verdict stays false,
// and the iteration is counted and signalled as a fail.
int InspMgrTool::run_inspection_manager_tool()
{
    InspMgrTask& manager = *m_insp_mgr_task;
    MutexHold hold(manager.taskMutex());
    // Kept as a copy because a remote-teach iteration switches the manager back to inspect further
    // down, while the log and capture filters and the results need the mode the iteration ran in.
    const TY_INSPECT_MODE mode = manager.m_inspect_mode;
    bool passed = false;
    ++manager.m_iteration_count;
    if (manager.m_tools_may_run) {
        if (mode == INSPECT_MODE_TEACH) {
            passed = TeachCurrentResults() != 0;
        } else {
            passed = inspection_passed(nullptr) != 0;
            if (mode == INSPECT_MODE_REMOTE_TEACH) {
                m_cam_hal->ClearNtscOverlay();
            }
            // During an active fail hold nothing is drawn, so the overlay is left as it was. The
            // drawing must follow inspection_passed, which sets the failed tool's name and the
            // tool text shown here.
            if (manager.GetNtscOverlayEnable() && !m_cam_task->GetFailHoldActive()) {
                // If the call leaves the -1 in place, the overlay shows no number.
                int inspection = -1;
                manager.get_current_inspection(inspection);
                SetOverlayState(inspection, !passed);
                OverlayTextOnNtsc();
            }
        }
    }
    m_results.inspection_mode = mode;
    drive(passed);
    m_cam_task->HandleInspectionStatusReport(passed ? 1 : 0);
    // Measured before the log and the capture so that the results hold this iteration's time while
    // they run. The call at the end measures again and then includes logging, recording and the
    // script model's update.
    update_inspection_time();
    logAndCapture(passed, mode == INSPECT_MODE_REMOTE_TEACH);
    // Remote teach lasts one iteration. The switch back has to wait until the log and the capture
    // have been filtered.
    if (mode == INSPECT_MODE_REMOTE_TEACH) {
        manager.set_inspection_mode(INSPECT_MODE_INSPECT, true);
    }
    recordToPc(passed);
    reset_annotations();
    // A limit of 0 or less means none. The count was raised on entry, so with a limit of 3 the
    // third call finds 3 >= 3 and ends the inspection after its own results have gone out.
    if (manager.m_max_iterations > 0 && manager.m_iteration_count >= manager.m_max_iterations) {
        manager.m_continue = false;
    }
    // m_continue is read only now, so a stop requested while recordToPc had given up the mutex
    // takes effect in this same iteration.
    if (manager.m_continue) {
        read_tcltask_message_queue();
        manager.m_tools_may_run = true;
        setIntResult(m_interp, 1);
    } else {
        terminate_inspection();
        setIntResult(m_interp, 0);
    }
    if (manager.m_iteration_mode == MANUAL_ITERATION_MODE) {
        auto* done = new CMF_Command_VAR(kSingleStepDone);
        // A queue that accepts the command takes it over; only a refused one is still ours to
        // delete.
        if (manager.putQueue(done) != 0) {
            delete done;
        }
    }
    update_inspection_time();
    return 0;
}

void InspMgrTool::drive(bool passed)
{
    InspMgrTask& manager = *m_insp_mgr_task;
    m_results.inspection_success = passed ? 1 : 0;
    // The counters are reached through pointers into the manager's current inspection; without one
    // the verdict is still signalled but not counted.
    int32_t* count = passed ? manager.m_current_pass : manager.m_current_fail;
    if (count != nullptr) {
        ++*count;
    }
    m_cam_hal->setLed(!passed, CpApex::LED_FAIL);
    m_cam_hal->setLed(passed, CpApex::LED_PASS);
    // The opposite output is cleared before the new one fires, so the last iteration's verdict
    // does not stand beside this one.
    m_stq->ClearOutput(passed ? Stq::OUT_FAIL : Stq::OUT_PASS);
    m_stq->InspFireOutput(passed ? Stq::OUT_PASS : Stq::OUT_FAIL, true);
}

void InspMgrTool::logAndCapture(bool passed, bool remote)
{
    InspMgrTask& manager = *m_insp_mgr_task;
    // Teach iterations are never logged, whatever the log mode. The capture below has no such
    // exception.
    if (manager.m_inspect_mode != INSPECT_MODE_TEACH && selected(kLogSelects, manager.m_insp_log_mode, passed, remote)) {
        bool withImage = false;
        manager.get_insp_log_image_enable(withImage);
        m_insp_log->process_log(m_interp, m_table, withImage, m_script.get());
    }
    if (selected(kCaptureSelects, manager.m_capture_mode, passed, remote)) {
        bool withImage = false;
        manager.get_capture_image_enable(withImage);
        // A result other than 0 leaves the capture mode as it is, so the next iteration that the
        // mode selects tries again.
        if (m_capture->process_log(m_interp, m_table, withImage, m_script.get(), 0) == 0) {
            // One capture per request.
            manager.m_capture_mode = CAPTURE_NONE;
        }
    }
}

void InspMgrTool::recordToPc(bool passed)
{
    if (m_cam_task->Get_BMP_Mode() != kBmpModeRecord) {
        return;
    }
    // The mode as it is now: a remote-teach iteration has been returned to
    // inspect by this point, so the remote filters do not take it.
    const bool remote = m_insp_mgr_task->m_inspect_mode == INSPECT_MODE_REMOTE_TEACH;
    // The transfer waits for the PC: the getters of other tasks must not
    // wait for it as well.
    SEM_ID mutex = m_insp_mgr_task->taskMutex();
    // The caller must hold the mutex exactly once: a VxWorks mutex taken twice would stay locked
    // after one give. Do not return between here and the semTake, since the caller's MutexHold
    // gives the mutex again at its end. Other tasks may change the manager's fields meanwhile, so
    // values read earlier can be out of date afterwards.
    semGive(mutex);
    if (selected(kRecordSelects, m_cam_task->get_playback_record_filter(), passed, remote)) {
        trackRecord("{PLAYBACK} BitMap_Xfer->RecordToClient Starting...");
        BitMap_Xfer::Instance()->RecordToClient();
        trackRecord("{PLAYBACK} BitMap_Xfer->RecordToClient Finished");
    }
    semTake(mutex, WAIT_FOREVER);
}

// Walks the tools in script order and stops at the first contributing test that did not succeed,
// so later failures are not named. The tool text comes from the first barcode or OCR tool before
// that point: with a barcode tool, a failing test and an OCR tool in this order, the barcode text
// is shown and the OCR tool is not asked.
int InspMgrTool::inspection_passed(Shim* stop)
{
    SetFailedToolName(nullptr);
    SetToolNTSCOutput(TT_INSPMGR, nullptr);
    for (const Tooldef& def : toolDefs()) {
        Shim* shim = FindShim(m_table, def.name);
        // A tool of the script model without a shim in the table has no say in the verdict.
        if (shim == nullptr) {
            continue;
        }
        if (shim == stop) {
            break;
        }
        if (shim->GetType() == TT_TEST) {
            auto* test = static_cast<TestShim*>(shim);
            if (test->Contributes() && test->Succeeded() == 0) {
                if (m_failed_name[0] == '\0') {
                    SetFailedToolName(test->GetFailedToolName());
                }
                return 0;
            }
        }
        // Only the first text is kept. A tool that delivers an empty one leaves the field empty,
        // and the next barcode or OCR tool gets its turn.
        if (m_tool_text[0] == '\0') {
            recordToolText(*shim, shim->GetType());
        }
    }
    return 1;
}

void InspMgrTool::recordToolText(Shim& shim, TOOLTYPE type)
{
    char text[kToolTextSize + 1] = {};
    if (toolTextOf(shim, type, text, sizeof text)) {
        SetToolNTSCOutput(type, text);
    }
}

void InspMgrTool::SetFailedToolName(const char* name)
{
    m_failed_name[0] = '\0';
    // The limit applies to the whole name, underscore included; a longer name is dropped rather
    // than cut, and the overlay then shows FAILED alone.
    if (name == nullptr || std::strlen(name) > kFailedNameSize) {
        return;
    }
    // Tool names written with a leading underscore show without it.
    copyBounded(m_failed_name, kFailedNameShown + 1, name[0] == '_' ? name + 1 : name);
}

void InspMgrTool::SetToolNTSCOutput(TOOLTYPE, const char* text)
{
    m_tool_text[0] = '\0';
    if (text != nullptr) {
        copyBounded(m_tool_text, sizeof m_tool_text, text);
    }
}

void InspMgrTool::SetOverlayState(int32_t inspection, bool failed)
{
    m_overlay_inspection = inspection;
    m_overlay_failed = failed;
}

void InspMgrTool::OverlayTextOnNtsc()
{
    // The bitmap handed to the camera at the previous call stays untouched while this one is
    // filled.
    uint8_t* bitmap = m_bitmaps[m_bitmap_counter++ & 1];
    std::memset(bitmap, 0xFF, kOverlaySize);

    std::string line1;
    // The cast sends negative numbers above the limit as well: -1 becomes 4294967295 and prints
    // nothing.
    if (static_cast<uint32_t>(m_overlay_inspection) <= 999) {
        line1 = std::to_string(m_overlay_inspection);
    }
    if (m_overlay_failed) {
        // Pads the number to five columns. Inspection 12 failing at tool BC1 gives "12", three
        // blanks and "FAILED" (11 characters), then 19 - 3 = 16 blanks and "BC1", 30 in all.
        line1.resize(std::max(line1.size(), kFailedColumn), ' ');
        line1 += "FAILED";
        if (m_failed_name[0] != '\0') {
            line1.append(kNameEnd - std::strlen(m_failed_name), ' ');
            line1 += m_failed_name;
        }
    }
    copyBounded(m_line1, sizeof m_line1, line1.c_str());
    std::string line2;
    if (m_tool_text[0] != '\0') {
        line2 = m_tool_text;
        line2.resize(kToolTextSize - 1, ' ');
    }
    copyBounded(m_line2, sizeof m_line2, line2.c_str());

    const size_t length1 = std::strlen(m_line1);
    const size_t length2 = std::strlen(m_line2);
    if (length1 == 0) {
        m_cam_hal->ClearNtscOverlay();
        return;
    }
    uint8_t* at = bitmap;
    for (const char* line : {static_cast<const char*>(m_line1), static_cast<const char*>(m_line2)}) {
        const size_t count = std::strlen(line);
        // The bytes run in raster order: one row of every character of the line, then the next
        // row. Font rows 0, 2, 4 up to 34 are taken. The longest lines, 30 and 31 characters, fill
        // 61 * 288 = 17568 bytes and stay within the bitmap.
        for (size_t row = 0; row < kOverlayRows; ++row) {
            for (size_t c = 0; c < count; ++c) {
                std::memcpy(at, GetFontPtr(line[c]) + 2 * row * FONT_WIDTH, FONT_WIDTH);
                at += FONT_WIDTH;
            }
        }
    }
    const auto size = static_cast<uint32_t>((kOverlayCellBytes * length1 + kOverlayCellBytes * length2) / 2);
    m_cam_hal->OverlayTextOnNtsc(reinterpret_cast<const uint16_t*>(bitmap), size,
                                 static_cast<uint32_t>(FONT_WIDTH * length1), length2 > 0);
}

void InspMgrTool::update_inspection_time()
{
    const TY_TIMESTAMP start = CameraShim::m_iteration_starttime;
    TY_TIMESTAMP now{};
    m_uptime->get_system_timestamp(now);
    uint32_t high = now.upper;
    // The timestamps are 64-bit counts in two words. From upper 5, lower 0xFFFFFFF0 to upper 6,
    // lower 0x10 the low words give 0x20 by wrapping, and the borrow brings the high word down to
    // 5, so the upper difference is 0.
    if (now.lower < start.lower) {
        --high;  // the borrow of the low word
    }
    m_results.elapsed_lower = now.lower - start.lower;
    if (high >= start.upper) {
        m_results.elapsed_upper = high - start.upper;
    }
    const double time = m_results.elapsed_upper * SystemTimer::MAXIMUM_TIMER_100_MICROSECONDS +
                        static_cast<double>(m_results.elapsed_lower) / SystemTimer::COUNTS_PER_100_MICROSECONDS;
    // The fraction is cut off, not rounded.
    m_results.inspection_time = static_cast<uint32_t>(time);
    UpdateStats();
}

void InspMgrTool::UpdateStats()
{
    const double time = m_results.inspection_time;
    // The first time sets both limits; compared with a default of zero, the minimum could never
    // rise to a real value. Times of 120, 95 and 130 then leave 95 and 130.
    if (!m_stats_valid) {
        m_stats.inspection_time_min = time;
        m_stats.inspection_time_max = time;
        m_stats_valid = true;
        return;
    }
    m_stats.inspection_time_max = std::max(m_stats.inspection_time_max, time);
    m_stats.inspection_time_min = std::min(m_stats.inspection_time_min, time);
}

void InspMgrTool::read_tcltask_message_queue()
{
    CMF_MessageQueue* queue = toolScriptQueue();
    while (queue != nullptr && queue->numberMessages() > 0) {
        CMF_Command_VAR* command = nullptr;
        // The queue carries pointers, so a message of another size holds no command to answer or
        // free; it is passed over and the loop goes on until the queue is empty.
        if (queue->receive(&command, sizeof command, NO_WAIT) != static_cast<int>(sizeof command) ||
            command == nullptr) {
            continue;
        }
        switch (command->messageType) {
        case 1070:
            // The Tcl task's heartbeat, answered while the script runs.
            postHeartbeat(TASK_TCLTASK);
            break;
        case 1077:
        case 1128:
            break;
        default:
            m_system_error->set_system_error(kErrorUnexpectedMessage);
            break;
        }
        // Each received command is owned here, answered or not. The array in its first parameter
        // is freed separately, before the command that refers to it.
        command->getParam1().deleteArray();
        delete command;
    }
}

int InspMgrTool::terminate_inspection()
{
    InspMgrTask& manager = *m_insp_mgr_task;
    // Until this flag is set again, further calls of the command fail without asking the tools.
    manager.m_tools_may_run = false;
    manager.m_continue = false;
    m_cam_hal->resetTemplate();
    m_cam_hal->setLed(false, CpApex::LED_FAIL);
    m_cam_hal->setLed(false, CpApex::LED_PASS);
    m_stq->ClearAllOutputs();
    // With a product change pending, the lights and outputs are already off, but the script is
    // neither updated nor saved, and the capture and the log are not forced to complete.
    if (manager.m_product_change_pending) {
        return 0;
    }
    // Must come before Out2File, which would otherwise save the model without the final results.
    update_tcl_inspection();
    char name[FileOps::kNameSize] = {};
    if (m_file_ops->getRamdiskTclName(name) && m_script->GetTclInterface() != nullptr) {
        m_script->GetTclInterface()->SetFilename(name);
        m_script->Out2File();
    }
    m_capture->force_to_complete();
    m_insp_log->force_to_complete();
    return 0;
}

}  // namespace lmsx
