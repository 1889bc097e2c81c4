#pragma once
// The base of every inspection tool: its name, the camera file's
// real-world converter copied at construction, the start and end stamps on
// the time base, and the eighteen virtual operations through which other
// code reads results and geometry and hands parameters to a tool without
// knowing its type. A tool runs in its caller's task and holds no lock.
#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "messaging/RwcConverter.h"
#include "runtime/portstead/SystemTimer.h"
#include "script/ScriptRecords.h"
#include "script/TestCondition.h"
#include "script/ToolResultIds.h"
#include "vision/Math/CartesianLineSegment.h"
#include "vision/Math/FloatCartesianPoint.h"
#include "vision/Math/PointTransform.h"

namespace lmsx {

class LMSXFileIO;
class SystemUptime;

// The translation and rotation a locating tool hands to the tools after it.
struct TY_TRANS_ROT_DATA {
    double translation_x = 0.0;
    double translation_y = 0.0;
    double rotation_origin_x = 0.0;
    double rotation_origin_y = 0.0;
    float rotation_in_degrees = 0.0f;
    float cos_of_rotation = 1.0f;
    float sin_of_rotation = 0.0f;
};

// No translation, no rotation.
constexpr TY_TRANS_ROT_DATA IDENTITY_TRANS_ROT{};

// Ids without a script word that mark constant inputs: typed into the
// script, or written into a fieldbus region.
constexpr TY_COMM_TOOL_TOOL_DATA_ID TR_USER_CONSTANT = static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(132);
constexpr TY_COMM_TOOL_TOOL_DATA_ID TR_FIELDBUS_CONSTANT =
    static_cast<TY_COMM_TOOL_TOOL_DATA_ID>(206);

// A point of two floats, as the point overload of GetResult answers it.
struct tagFPOINT {
    float x = 0.0f;
    float y = 0.0f;
};

// How a tool follows its rotation tool.
enum ROTATIONTYPE : int32_t { ROTATION_ABSOLUTE = 0, ROTATION_RELATIVE = 1 };

// Minimum and maximum execution time, in the tool's own unit.
struct TY_TOOL_STATS {
    double exec_time_min = 0.0;
    double exec_time_max = 0.0;
};

class BaseTool {
public:
    static constexpr size_t FILE_NAME_SIZE = 256;

    // Keeps the name pointer (not copied: the caller keeps it alive; null for
    // one-shot runs) and copies the camera file's converter.
    explicit BaseTool(const char* name);
    virtual ~BaseTool();
    BaseTool(const BaseTool&) = delete;
    BaseTool& operator=(const BaseTool&) = delete;

    const char* GetName() const { return m_name; }
    // The path of stored inspection n in the tool's own buffer: the RAM disk
    // working copy for 0, the single-product file for 10000, flash otherwise.
    const char* GetInspectionFileName(int n);
    // Copies the first condition named exactly `name`; false, leaving `out`
    // untouched, when there is none.
    static bool GetSpecificCondition(const std::list<TestCondition>* conditions, const char* name,
                                     TestCondition& out);
    // Reads the end stamp and answers the time since the start stamp in
    // 100-microsecond units, at least 1. The end stamp then holds the
    // elapsed count.
    int ComputeExecutionTime();
    // The record as a transform: angle brought into [0, 360), cosine and
    // sine computed from it (the record's own are not used).
    static PointTransform MakePointTransform(const TY_TRANS_ROT_DATA& data);

    // Slots 2-5: results. True when answered; the caller's value is kept
    // otherwise.
    virtual bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, int& value, int index) = 0;
    virtual bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, float& value, int index, bool rwc) = 0;
    virtual bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, tagFPOINT& value, int index,
                           bool rwc) = 0;
    virtual bool GetResult(TY_COMM_TOOL_TOOL_DATA_ID id, char*& value, int index);
    // Slots 6-10: parameters by script word; false when not taken.
    virtual bool SetParam(const char* word, const bool& value, int index);
    virtual bool SetParam(const char* word, const float& value, int index);
    virtual bool SetParam(const char* word, const char* value, int index);
    virtual bool GetParam(const char* word, int index, float& value);
    virtual bool GetParam(const char* word, int index, char*& value);
    // Slot 11.
    virtual void reload_FPGA();
    // Slots 12-13: constants the fieldbus may change at the start of an
    // iteration. Texts from outside are bounded by the tool.
    virtual bool IsEthernetUpdatable(int& region, bool& masked);
    virtual bool UpdateEthernetConstant(const char* text, const char* mask, bool maskGiven,
                                        int count, int value);
    // Slot 14.
    virtual bool GetArraySize(TY_COMM_TOOL_TOOL_DATA_ID id, int& size);
    // Slots 15-18: geometry for the tools that follow; 0 on success, 1 on
    // failure.
    virtual int GetMeasureLocation(Point& location, unsigned long which,
                                   TY_TRANS_ROT_DATA*& transRot, bool flag);
    virtual int GetMeasureLine(CartesianLineSegment*& line);
    virtual int GetMeasureArray(std::vector<FloatCartesianPoint>& points,
                                TY_TRANS_ROT_DATA*& transRot);
    virtual int GetRelativeTransRotPtr(TY_TRANS_ROT_DATA*& transRot);

    // Whether `index` picks one of `count` results. A negative index of an
    // array result is a script error: `negativeFormat` (taking the index)
    // is printed for it.
    static bool resultIndexOk(TOOLTYPE type, TY_COMM_TOOL_TOOL_DATA_ID id, int index, size_t count,
                              const char* negativeFormat);

protected:
    // Stores the current time base as the start of an execution.
    void StartTiming();
    // The name for console lines; never null.
    const char* printableName() const { return m_name ? m_name : ""; }
    const RwcConverter& converter() const { return m_converter; }
    // Prints the "invalid result id" line of a tool: `format` takes the id
    // and the id's script word.
    static void printInvalidResult(const char* format, TOOLTYPE type,
                                   TY_COMM_TOOL_TOOL_DATA_ID id);

    char m_fileName[FILE_NAME_SIZE] = {};
    SystemUptime* m_uptime = nullptr;
    TY_TIMESTAMP m_startTime{};
    TY_TIMESTAMP m_endTime{};
    LMSXFileIO* m_cameraFile = nullptr;
    RwcConverter m_converter;
    const char* m_name;
};

// Widens the minimum and maximum by one execution time; the first call
// after construction (valid false) sets both and makes them valid.
void updateExecutionStats(TY_TOOL_STATS& stats, bool& valid, double time);

// The system timer, created on first use.
SystemTimer* systemTimerInstance();

// Milliseconds between two lower time-base words as the math and string
// tools take them: each stamp as a float, the difference divided by the
// counts per millisecond; below 0 or above 100.0 gives 0.
float floatStampMilliseconds(uint32_t start, uint32_t end);

// Copies at most size - 1 characters of text (null gives "") and terminates.
void copyBounded(char* dest, size_t size, const char* text);

}  // namespace lmsx
