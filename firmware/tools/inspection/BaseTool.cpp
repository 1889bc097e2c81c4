/*
 * Gives the inspection tools their shared groundwork: stored inspection paths, condition lookup,
 * execution timing, transforms and refusing defaults for the optional virtual operations. A
 * derived tool calls StartTiming before its work and ComputeExecutionTime after it; both use the
 * stamps held in the object, so one tool times one run at a time. The defaults answer false, or 1
 * for the geometry calls, so a caller can ask a tool for something it does not offer. The free
 * functions at the end keep no state of their own, apart from the timer instance.
 */
#include "tools/inspection/BaseTool.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "runtime/portstead/SystemUptime.h"
#include "script/ToolResults.h"
#include "storage/LMSXFileIO.h"

namespace lmsx {

BaseTool::BaseTool(const char* name) : m_name(name)
{
    // Instance() takes the camera file's write and read locks in that order.
    m_cameraFile = LMSXFileIO::Instance();
    // Must follow the line that sets m_cameraFile. The tool works with this copy, so it keeps the
    // conversion that was current when it was constructed.
    m_converter = m_cameraFile->GetRwcConverter();
    m_uptime = SystemUptime::Instance();
}

BaseTool::~BaseTool() = default;

// The buffer belongs to the tool, so the next call overwrites the text an earlier call returned. 0
// gives /RamDisk0/Insp0000.ins, 7 gives /Tffs0/InspRoot/Insp0007.ins and 10000 gives
// /RamDisk0/SP10000.ins.
const char* BaseTool::GetInspectionFileName(int n)
{
    if (n == 0) {
        std::snprintf(m_fileName, sizeof m_fileName, "/RamDisk0/Insp0%03d.ins", 0);
    } else if (n == 10000) {
        std::snprintf(m_fileName, sizeof m_fileName, "/RamDisk0/SP%d.ins", n);
    } else {
        std::snprintf(m_fileName, sizeof m_fileName, "/Tffs0/InspRoot/Insp0%03d.ins", n);
    }
    return m_fileName;
}

bool BaseTool::GetSpecificCondition(const std::list<TestCondition>* conditions, const char* name,
                                    TestCondition& out)
{
    if (conditions == nullptr || name == nullptr) {
        return false;
    }
    for (const TestCondition& c : *conditions) {
        // Entries without a name are skipped, since strcmp must not be given null. The comparison
        // is case-sensitive.
        if (c.name != nullptr && std::strcmp(c.name, name) == 0) {
            out = c;
            return true;
        }
    }
    return false;
}

void BaseTool::StartTiming()
{
    m_uptime->get_system_timestamp(m_startTime);
}

// Subtracts the two-word stamps by hand, lower word first. The start stamp is not changed, so a
// second call measures from the same start again.
int BaseTool::ComputeExecutionTime()
{
    m_uptime->get_system_timestamp(m_endTime);
    // The borrow has to be taken before the lower words are subtracted, because afterwards the
    // comparison would no longer tell whether one was needed.
    if (m_endTime.lower < m_startTime.lower) {
        m_endTime.upper -= 1;  // borrow
    }
    m_endTime.lower -= m_startTime.lower;
    if (m_endTime.upper >= m_startTime.upper) {
        m_endTime.upper -= m_startTime.upper;
    }
    const double elapsed =
        static_cast<double>(m_endTime.upper) * SystemTimer::MAXIMUM_TIMER_100_MICROSECONDS +
        static_cast<double>(m_endTime.lower) /
            static_cast<double>(SystemTimer::COUNTS_PER_100_MICROSECONDS);
    // The fraction is cut off: 12.9 gives 12, and 0.4 would give 0 but is raised to 1.
    const int units = static_cast<int>(elapsed);
    return units <= 0 ? 1 : units;
}

PointTransform BaseTool::MakePointTransform(const TY_TRANS_ROT_DATA& data)
{
    PointTransform t;
    t.myTrans = FloatCartesianPoint(static_cast<float>(data.translation_x),
                                    static_cast<float>(data.translation_y));
    // -450 becomes -90 and then 270; 720 becomes 360 and then 0. The second loop must come after
    // the first: a tiny negative angle plus 360 can round to exactly 360.0f, which then still has
    // to become 0.
    float angle = data.rotation_in_degrees;
    while (static_cast<double>(angle) < 0.0) {
        angle += 360.0f;
    }
    while (static_cast<double>(angle) >= 360.0) {
        angle -= 360.0f;
    }
    // Degrees to radians, the factor being pi / 180: 90 gives about 1.5708.
    t.myRot = angle * 0.017453292f;
    t.myCos = static_cast<float>(std::cos(static_cast<double>(t.myRot)));
    t.mySin = static_cast<float>(std::sin(static_cast<double>(t.myRot)));
    t.myRotOrig = FloatCartesianPoint(static_cast<float>(data.rotation_origin_x),
                                      static_cast<float>(data.rotation_origin_y));
    return t;
}

// A tool without text results inherits this. The caller's pointer is set to null even though the
// answer is false.
bool BaseTool::GetResult(TY_COMM_TOOL_TOOL_DATA_ID, char*& value, int)
{
    std::printf("BaseTool::GetResult(ResultId, char * &, int) stub - %s \n", printableName());
    value = nullptr;
    return false;
}

bool BaseTool::SetParam(const char*, const bool&, int) { return false; }
bool BaseTool::SetParam(const char*, const float&, int) { return false; }
bool BaseTool::SetParam(const char*, const char*, int) { return false; }
bool BaseTool::GetParam(const char*, int, float&) { return false; }
bool BaseTool::GetParam(const char*, int, char*&) { return false; }

void BaseTool::reload_FPGA()
{
    std::printf("BaseTool::reload_FPGA() stub  - %s \n", printableName());
}

// Both outputs are set even though the answer is no, so the caller never reads them uninitialised.
bool BaseTool::IsEthernetUpdatable(int& region, bool& masked)
{
    region = 0;
    masked = false;
    return false;
}

bool BaseTool::UpdateEthernetConstant(const char*, const char*, bool, int, int) { return false; }

bool BaseTool::GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID, int&)
{
    std::printf("BaseTool::GetArraySize() stub  - %s \n", printableName());
    return false;
}

// Answers 1, which means failure for the geometry calls, and leaves the caller's arguments
// untouched.
int BaseTool::GetMeasureLocation(Point&, unsigned long, TY_TRANS_ROT_DATA*&, bool)
{
    std::printf("BaseTool::GetMeasureLocation() stub  - %s \n", printableName());
    return 1;
}

int BaseTool::GetMeasureLine(CartesianLineSegment*&)
{
    std::printf("BaseTool::GetMeasureLine() stub  - %s \n", printableName());
    return 1;
}

int BaseTool::GetMeasureArray(std::vector<FloatCartesianPoint>&, TY_TRANS_ROT_DATA*&)
{
    std::printf("BaseTool::GetMeasureArray() stub  - %s \n", printableName());
    return 1;
}

int BaseTool::GetRelativeTransRotPtr(TY_TRANS_ROT_DATA*&)
{
    std::printf("BaseTool::GetRelativeTransRotatePtr() stub - %s \n", printableName());
    return 1;
}

void BaseTool::printInvalidResult(const char* format, TOOLTYPE type, TY_COMM_TOOL_TOOL_DATA_ID id)
{
    ToolResultParams_t row{};
    // The row is read only when the lookup succeeds, and a missing word prints as empty text. The
    // format must take an int and then a string, in that order.
    const char* word = ToolResults::GetToolResultParams(type, id, row) && row.key ? row.key : "";
    std::printf(format, static_cast<int>(id), word);
}

bool BaseTool::resultIndexOk(TOOLTYPE type, TY_COMM_TOOL_TOOL_DATA_ID id, int index, size_t count,
                             const char* negativeFormat)
{
    if (ToolResults::IsAnArray(type, id) && index < 0) {
        std::printf(negativeFormat, index);
        return false;
    }
    // The sign is tested before the cast, since -1 as size_t would be a huge number. With a count
    // of 3, index 2 passes and 3 fails without a message.
    return index >= 0 && static_cast<size_t>(index) < count;
}

void updateExecutionStats(TY_TOOL_STATS& stats, bool& valid, double time)
{
    // Without this case the minimum would stay at its initial 0. Times 4.0, 2.5 and 6.0 end as 2.5
    // and 6.0.
    if (!valid) {
        stats.exec_time_min = time;
        stats.exec_time_max = time;
        valid = true;
        return;
    }
    if (time < stats.exec_time_min) {
        stats.exec_time_min = time;
    }
    if (time > stats.exec_time_max) {
        stats.exec_time_max = time;
    }
}

// The pointer lives in SystemTimer's own static member, so an instance already stored there is
// used instead of a second one.
SystemTimer* systemTimerInstance()
{
    if (SystemTimer::mInstance_ == nullptr) {
        SystemTimer::mInstance_ = new SystemTimer();
    }
    return SystemTimer::mInstance_;
}

float floatStampMilliseconds(uint32_t start, uint32_t end)
{
    const float ms = (static_cast<float>(end) - static_cast<float>(start)) /
                     static_cast<float>(SystemTimer::COUNTS_PER_MILLISECOND);
    // A lower word that wrapped between the stamps makes the difference negative and so also gives
    // 0.
    return (ms < 0.0f || ms > 100.0f) ? 0.0f : ms;
}

void copyBounded(char* dest, size_t size, const char* text)
{
    // With no bytes at all there is no room even for the terminator. Otherwise a size of 4 turns
    // "abcdef" into "abc", and the "%s" keeps percent signs in the text from being read as
    // formats.
    if (size == 0) {
        return;
    }
    std::snprintf(dest, size, "%s", text ? text : "");
}

}  // namespace lmsx
