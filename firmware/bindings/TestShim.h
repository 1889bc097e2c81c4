#pragma once
// TestShim: the script's test tool (tool type "test"). Each instance combines
// up to four inputs with one boolean operation (AND, OR, NAND, NOR, XOR,
// NXOR). An input is another tool, whose results are held against a list of
// conditions, a digital input line, or the system-error flag; any input may
// be inverted. A contributing test tool takes part in the iteration's
// verdict; it may also drive a discrete output of its own.
//   TestShim.cpp            construction, parameters, keys, snapshot
//   TestShimRun.cpp         the run: inputs, combination, output
//   TestShimConditions.cpp  condition lists: parsing, replacing, formatting
//
// The shim owns the texts of its conditions (name, expected and mask text),
// allocated with new[]. Runs in the Tcl task; the run reads the inspection
// manager's flags under its task mutex.
#include <cstddef>
#include <cstdint>
#include <list>
#include <string>

#include "bindings/Shim.h"
#include "tools/inspection/TestTool.h"

struct Tcl_Interp;
struct Tcl_Obj;
struct Tcl_HashTable;

namespace lmsx {

class CamHal;
class InspMgrTask;
class SystemError;
class SystemUptime;

class TestShim : public Shim {
public:
    static constexpr int INPUTS = 4;
    // The longest input word, in characters.
    static constexpr size_t MAX_INPUT_TEXT = 99;
    static constexpr size_t MAX_CONDITION_NAME = 119;

    // Sources of an input (the parameters' input_source).
    static constexpr int32_t SOURCE_TOOL = -1;  // a tool, or the input is not given
    static constexpr int32_t SOURCE_SYSTEM_ERROR = 6;
    // A "signal_input" word that names no line ("signal_input0"): the input
    // is in use and never passes, as a line that cannot be read.
    static constexpr int32_t SOURCE_NO_LINE = -2;

    enum BooleanOperation : int32_t { OP_AND = 0, OP_OR = 1, OP_NAND = 2, OP_NOR = 3, OP_XOR = 4, OP_NXOR = 5 };

    TestShim(const char* name, Tcl_HashTable* table);
    ~TestShim() override;

    // One word runs the tool; otherwise ParseTclRegression.
    int AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // The parameter list (array "tcl_test"). Inputs are resolved now: the
    // tools an input names must have been created before. Every key is
    // taken that can be; 0 when all were, else 1 with the first refusal in
    // the result.
    int CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]) override;
    // Evaluates the inputs, combines them and drives the output (not in
    // teach mode); the interpreter's result becomes the success. 0, or 1
    // (results reset, result untouched) while the tools may not run.
    int RunTool() override;
    // As an input of another test tool: pass is this tool's logical output
    // of its last run; the list and the teach flag are not used.
    int EvaluateTest(std::list<TestCondition>* conditions, bool& pass, bool teach) override;
    int Succeeded() override { return m_results.success; }
    int GetToolResult() override { return m_results.success; }
    int ResetResults() override;
    // A new block (the caller owns *snapshot->block): copies of the
    // parameters (texts duplicated), the results and the statistics.
    int take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot) override;
    BaseTool* GetToolPtr() override { return &m_tool; }

    // Teach widening: input n (1-4) passes; the success and the logical
    // output are recomputed.
    void UpdateResult(int input);
    void UpdateStats();
    // In remote-teach mode with the remote-teachable flag: the inputs store
    // their current values into their conditions. Returns 1.
    int RemoteTeachUpdate();

    // The keys of an instance call (objv[1]); values read as at creation.
    // Unknown keys leave the result unchanged.
    int ParseTclRegression(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[]);

    // ---- Condition lists (TestShimConditions.cpp) ----
    // Append the conditions of an old-form or list-form text (name and
    // element pairs); the input shim decides the range kind of the
    // toleranced limits. TCL_OK: a text that is no list adds nothing, a
    // name without an element is left out, an element that is no list reads
    // as one of no items (every value 0).
    int ParseTestToolCondition(Tcl_Interp* interp, std::list<TestCondition>* conditions, const char* text,
                               Shim* input);
    int ParseTestToolConditionList(Tcl_Interp* interp, std::list<TestCondition>* conditions, const char* text,
                                   Shim* input);
    // Replace the first condition of the name with item 0 of `text`, or
    // append it when there is none. A condition of the other form is left
    // alone. An element that is no list reads as one of no items. TCL_OK.
    int SetSpecificTestToolCondition(Tcl_Interp* interp, std::list<TestCondition>* conditions, const char* name,
                                     const char* text, Shim* input);
    int SetSpecificTestToolConditionElement(Tcl_Interp* interp, std::list<TestCondition>* conditions,
                                            const char* name, const char* text, Shim* input);
    // The list as its key reads back: one braced element per condition.
    static std::string TestConditions2String(const std::list<TestCondition>& conditions);
    // Frees the texts of a condition the shim owns: all, or those of its
    // value (a text condition's expected and mask texts).
    static void freeConditionTexts(TestCondition& condition);
    static void freeValueTexts(TestCondition& condition);

    // The digital input line of a "signal_input" word: the number after it
    // minus 1 (7 gives 6, the system-error input).
    static int32_t ParseSignalNumber(const char* word);
    // Finds the condition list whose barcode text condition receives the
    // fieldbus's barcode compare string (input n, 1-4).
    void CheckIfComparingBcrString(int input);
    void UpdateBcrCompareString() {}

    // ---- Accessors; inputs are numbered 1-4 ----
    Shim* GetInput(int input) const;
    std::list<TestCondition>* GetCondition(int input);
    Shim* GetInput1() const { return GetInput(1); }
    Shim* GetInput2() const { return GetInput(2); }
    Shim* GetInput3() const { return GetInput(3); }
    Shim* GetInput4() const { return GetInput(4); }
    std::list<TestCondition>* GetCondition1() { return GetCondition(1); }
    std::list<TestCondition>* GetCondition2() { return GetCondition(2); }
    std::list<TestCondition>* GetCondition3() { return GetCondition(3); }
    std::list<TestCondition>* GetCondition4() { return GetCondition(4); }
    bool Contributes() const { return m_contribute; }
    bool RemoteTeachable() const { return m_remote_teachable; }
    // The instance name of the first input tool that failed in the last
    // run; null when none.
    const char* GetFailedToolName() const { return m_failed_tool; }
    bool IsEthernetUpdatable() const { return m_bcr_conditions != nullptr; }
    TY_TEST_TOOL_RESULTS GetResults() const { return m_results; }
    TY_TEST_TOOL_STATS GetStats() const { return m_stats; }
    TY_TEST_TOOL_RESULTS* GetResultsPtr() { return &m_results; }
    TY_TEST_TOOL_STATS* GetStatsPtr() { return &m_stats; }
    TY_TEST_TOOL_PARAMS* GetParamsPtr() { return &m_params; }
    const char* GetInputText(int input) const;

private:
    // ---- The parsers of the keys, shared by creation and instance calls.
    // None refuses a value: a word of no table keeps the field, numbers
    // read as atoi reads them; each returns TCL_OK ----
    int setBooleanOperation(Tcl_Interp* interp, const char* word);
    int setInput(Tcl_Interp* interp, int n, const char* word);
    int setInvert(Tcl_Interp* interp, int n, const char* word);
    int setFlag(Tcl_Interp* interp, const char* key, const char* word, bool& flag);
    int setOutputNumber(Tcl_Interp* interp, const char* word);
    int setConditions(Tcl_Interp* interp, int n, const char* text);
    int setConditionList(Tcl_Interp* interp, int n, const char* text);
    // Registers the tool for the fieldbus's barcode compare string once a
    // barcode compare list is known.
    void registerBarcodeCompare();
    // The run's parts (TestShimRun.cpp).
    int evaluateInput(int n, bool teach);
    int combine() const;
    void setLogicalOutput();

    TY_TEST_TOOL_RESULTS m_results;
    char m_input_text[INPUTS][MAX_INPUT_TEXT + 1] = {};
    Shim* m_input[INPUTS] = {};
    bool m_contribute = true;
    bool m_remote_teachable = false;
    bool m_set_on_fail = false;
    TY_TEST_TOOL_PARAMS m_params;
    TY_TEST_TOOL_STATS m_stats;
    Tcl_HashTable* m_table;
    TestTool m_tool;
    bool m_stats_valid = false;
    SystemUptime* m_uptime;
    int32_t m_state[INPUTS] = {};
    bool m_in_use[INPUTS] = {};
    Tcl_Interp* m_interp = nullptr;
    InspMgrTask* m_inspmgr;
    CamHal* m_camhal;
    SystemError* m_system_error;
    const char* m_failed_tool = nullptr;
    std::list<TestCondition>* m_bcr_conditions = nullptr;
    bool m_bcr_registered = false;
};

}  // namespace lmsx
