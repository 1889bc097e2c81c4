#pragma once
// Shim: the base of every script tool binding. The shim table holds one per
// script instance; the Tcl task, the test tools, the inspection manager
// command and the remote-command task reach the tool through it. The base
// keeps the instance name, the tool type and a run mutex, gives each virtual
// operation a neutral default, stores measured values into test conditions
// and parses and formats the region and point texts of the scripts.
//
// Everything runs in the Tcl task, except that the remote-command task calls
// GetToolPtr, takeRunSem, giveRunSem and the tool's result readers while it
// holds the shim table's mutex.
#include <cstddef>
#include <cstdint>
#include <list>
#include <vector>

#include "runtime/rootwork/ROIData.h"
#include "script/ScriptRecords.h"
#include "script/TestCondition.h"
#include "script/ToolResultIds.h"
#include "vxworks/semLib.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class BaseTool;
struct TY_TRANS_ROT_DATA;
struct TY_TOOL_DATA_UNION;

// A threshold as Thresh2String writes it: polarity 0 dark, 1 bright.
struct TY_THRESHOLD {
    int32_t low = 0;
    int32_t high = 0;
    int32_t polarity = 0;
};

class Shim {
public:
    static constexpr size_t NAME_SIZE = 256;

    // A name longer than 255 characters is reported on the console and
    // leaves the shim with an empty name.
    Shim(const char* name, TOOLTYPE type);
    virtual ~Shim();
    Shim(const Shim&) = delete;
    Shim& operator=(const Shim&) = delete;

    // ---- Slots, in their fixed order ----
    // One word runs the tool, two read the value word 1 names, three set it
    // from word 2. Answers through the interpreter result, set on a new
    // object (TCLWrapper.h). Returns TCL_OK, or TCL_ERROR with the reason in
    // the result for a wrong word count or a value it cannot take; the
    // instance command passes the code on.
    virtual int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) = 0;
    // Word 2 is the parameter list. 0 when the list was accepted; otherwise
    // the reason may be left in the result, and the tool-type command fails
    // and deletes the shim (its tool must not run half set up).
    virtual int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) = 0;
    virtual int RunTool();
    // Sets pass true and clears it for every enabled condition that fails;
    // teach selects the untoleranced limits.
    virtual int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach);
    // Stores the current measured values into the conditions naming them.
    virtual void UpdateTest(std::list<TestCondition>* conditions);
    virtual int Succeeded();
    virtual int GetToolResult();
    // 0 when *relocation points at the binding's current relocation.
    virtual int get_relative_reloc_info(TY_TRANS_ROT_DATA** relocation);
    virtual int GetNumberResultsFound();
    virtual int ResetResults();
    virtual int ResetAnnotations();
    // 0 when a snapshot was made into *snapshot.
    virtual int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot);
    // The tool the binding owns; null for bindings without one.
    virtual BaseTool* GetToolPtr() = 0;
    virtual void reload_FPGA();
    // Waits forever.
    virtual void takeRunSem();
    virtual void giveRunSem();

    // Null when the name is empty.
    const char* GetName() const;
    TOOLTYPE GetType() const { return m_type; }
    // Enters the shim in the table under its name and sets the interpreter
    // result to the name. False, with the table unchanged, when the name is
    // empty or already taken.
    bool AddShim(Tcl_Interp* interp, Tcl_HashTable* table);

    // True for "true" in any letter case and for exactly "1"; a null text is
    // reported on the console and gives false.
    static bool IsTrue(const char* text);

    // ---- Test conditions ----
    // Copies the first condition named exactly `name`; false when none.
    static bool GetSpecificCondition(std::list<TestCondition>* conditions, const char* name,
                                     TestCondition& out);
    // Only the first condition of the name counts, and only when enabled.
    // Numbers set both limits and recompute the toleranced ones.
    void updateCondition(std::list<TestCondition>* conditions, const char* name, float value);
    void updateCondition(std::list<TestCondition>* conditions, const char* name, int value);
    void updateCondition(std::list<TestCondition>* conditions, const char* name, unsigned int value);
    void updateCondition(std::list<TestCondition>* conditions, const char* name, unsigned long value);
    // Kind 2 only: both characters.
    void updateCondition(std::list<TestCondition>* conditions, const char* name, char value);
    // Kind 3 only: the expected text becomes a copy of value (owned by the
    // condition list's owner, freed with delete[]); a mask of another length
    // is deleted.
    void updateCondition(std::list<TestCondition>* conditions, const char* name,
                         const unsigned char* value);
    // 1 pass, 0 fail. Passes when no enabled condition has the name; fails
    // when a limit is unset (-999).
    static int EvaluateAngularCondition(std::list<TestCondition>* conditions, bool teach,
                                        const char* name, float angle);
    // Recomputes the toleranced limits of one condition from its limits and
    // tolerance; the range kind comes from the input shim's tool type (null:
    // plain). The test binding's own recomputation is this one.
    static void setTolerancedConditionLimits(TestCondition& condition, const Shim* input);

    // ---- Region and point texts (no state of the shim is used; all return 0) ----
    static int ParseROI(Tcl_Interp* interp, const char* list, Tcl_Region& region);
    static int ParseROI(Tcl_Interp* interp, const char* list, ROIData& region);
    static int ParseMasks(Tcl_Interp* interp, const char* list, std::list<Tcl_Region>& masks);
    static int ParseMasks(Tcl_Interp* interp, const char* list, ROIData& region);
    static int ParsePoint(Tcl_Interp* interp, const char* list, Point& point);

    // ---- Writers: new[] arrays the caller deletes with delete[] ----
    static char* Point2String(const Point& point);
    static char* Region2String(const Tcl_Region& region);
    static char* PointArray2String(const Point* points, int count);
    static char* Array2String(const int* values, int count);
    static char* Thresh2String(const TY_THRESHOLD& threshold);
    static char* Masks2String(std::list<Tcl_Region> masks);
    static char* Vector2String(const std::vector<unsigned char>& values);
    static char* Vector2String(const std::vector<short>& values);
    static char* Vector2String(const std::vector<TY_EDGE_ELEMENT>& values);
    static char* Vector2String(const std::vector<TY_OBJECT_ELEMENT>& values);
    static char* Vector2String(const std::vector<NGC_POINT_F>& values);
    static char* Vector2String(const std::vector<TY_BLOB_DATA>& values);
    static char* Vector2String(const std::vector<GEO_MATCH_POINT>& values);

    // ---- Mask lists ----
    // Same shape and the same four integers; the reals are ignored.
    static bool RegionCompare(const Tcl_Region& a, const Tcl_Region& b);
    // Removes the first region equal to `region`.
    static void EraseMask(std::list<Tcl_Region>& masks, const Tcl_Region& region);

private:
    char m_name[NAME_SIZE];
    TOOLTYPE m_type;
    SEM_ID m_run_sem;
};

}  // namespace lmsx
