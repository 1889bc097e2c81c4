// The test tool: construction, the parameter list, the keys and the snapshot.
#include "bindings/TestShim.h"

#include <tcl.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <string>

#include "acquisition/Stq.h"
#include "bindings/IterationPreamble.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolBinding.h"
#include "bindings/ToolPackage.h"
#include "hal/CamHal.h"
#include "inspection/InspMgrTask.h"
#include "inspection/InspectionData.h"
#include "runtime/portstead/SystemError.h"
#include "runtime/portstead/SystemUptime.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

constexpr const char* kTestShimArray = "tcl_test";

// The words are accepted only on input; a read of param_bool_op answers the operation's number.
constexpr WordValue kTestShimOperations[] = {{"AND", TestShim::OP_AND}, {"OR", TestShim::OP_OR},
                                     {"NAND", TestShim::OP_NAND}, {"NOR", TestShim::OP_NOR},
                                     {"XOR", TestShim::OP_XOR}, {"NXOR", TestShim::OP_NXOR}};

// The per-input keys; index n - 1.
constexpr const char* kTestShimInputKeys[] = {"param_input1", "param_input2", "param_input3", "param_input4"};
constexpr const char* kInvertKeys[] = {"param_invert_input1", "param_invert_input2", "param_invert_input3",
                                       "param_invert_input4"};
constexpr const char* kConditionKeys[] = {"param_condition1", "param_condition2", "param_condition3",
                                          "param_condition4"};
constexpr const char* kConditionListKeys[] = {"param_condition_list1", "param_condition_list2",
                                              "param_condition_list3", "param_condition_list4"};

// The type argument is ignored because the constructor fixes it as TT_TEST.
Shim* makeTestShim(const char* name, Tcl_HashTable* table, TOOLTYPE) { return new TestShim(name, table); }
const ShimMakerRegistration testShimRegistration(TT_TEST, makeTestShim);

// The input (1-4) whose key this is in one of the per-input tables, or 0.
int inputOfKey(const char* key, const char* const (&keys)[TestShim::INPUTS])
{
    // Inputs count from 1 so that 0 is free to mean "not one of these keys". The array reference
    // in the signature makes the compiler reject a table that does not hold exactly INPUTS
    // entries.
    for (int n = 1; n <= TestShim::INPUTS; ++n) {
        if (std::strcmp(key, keys[n - 1]) == 0) {
            return n;
        }
    }
    return 0;
}

// Keeps the first refusal's message of a parameter list.
void keepFirstError(Tcl_Interp* interp, int code, std::string& first)
{
    // The message must be copied at once, since the next setter may overwrite the interpreter's
    // result. The fallback text keeps the string non-empty, because CreateShim takes an empty one
    // to mean that nothing was refused.
    if (code != TCL_OK && first.empty()) {
        first = Tcl_GetStringResult(interp);
        if (first.empty()) {
            first = "bad test tool parameter";
        }
    }
}

// A snapshot's copies: the records, and the texts its conditions point at.
struct TestToolSnapshot {
    TY_TEST_TOOL_PARAMS params;
    TY_TEST_TOOL_RESULTS results;
    TY_TEST_TOOL_STATS stats;
    // A deque does not move its elements when it grows at the end, so the pointers keep returned
    // earlier stay valid. In a vector, a reallocation could move short strings and leave the
    // conditions pointing at freed memory.
    std::deque<std::string> texts;

    // Returns a pointer into this snapshot's own storage, valid as long as the snapshot lives.
    // Null stays null, so a condition without a text is still recognisable in the copy.
    const char* keep(const char* text)
    {
        if (text == nullptr) {
            return nullptr;
        }
        texts.emplace_back(text);
        return texts.back().c_str();
    }
};

}  // namespace

TestShim::TestShim(const char* name, Tcl_HashTable* table)
    : Shim(name, TT_TEST),
      m_table(table),
      m_tool(GetName()),
      m_uptime(SystemUptime::Instance()),
      m_inspmgr(InspMgrTask::Instance()),
      m_camhal(CamHal::Instance()),
      m_system_error(SystemError::Instance())
{
    ResetResults();
}

TestShim::~TestShim()
{
    // The conditions hold their texts through plain pointers, which clearing the lists would not
    // free.
    for (std::list<TestCondition>& conditions : m_params.conditions) {
        for (TestCondition& condition : conditions) {
            freeConditionTexts(condition);
        }
    }
}

Shim* TestShim::GetInput(int input) const { return input >= 1 && input <= INPUTS ? m_input[input - 1] : nullptr; }

// Hands out the live list, not a copy, so a caller's change takes effect on the tool's own
// conditions. Null for an input outside 1 to INPUTS.
std::list<TestCondition>* TestShim::GetCondition(int input)
{
    return input >= 1 && input <= INPUTS ? &m_params.conditions[input - 1] : nullptr;
}

const char* TestShim::GetInputText(int input) const
{
    return input >= 1 && input <= INPUTS ? m_input_text[input - 1] : "";
}

// Lets Tcl's "array set" split the parameter list into a scratch array, then reads the known keys
// in a fixed order, so the order in the script does not matter. A refused parameter does not stop
// the rest from being applied; the first refusal is reported at the end.
int TestShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    m_interp = interp;
    if (objc != 3) {
        return wrongArgs(interp, "test name ?parameters?");
    }
    const char* words[] = {"array", "set", kTestShimArray, Tcl_GetString(objv[2])};
    if (TCLWrapper::TclInvoke(interp, 4, words) != TCL_OK) {
        return TCL_ERROR;
    }
    auto element = [interp](const char* key) { return TCLWrapper::Tcl_GetVar2(interp, kTestShimArray, key, 0); };
    std::string firstError;
    if (const char* word = element("param_bool_op")) {
        keepFirstError(interp, setBooleanOperation(interp, word), firstError);
    }
    for (int n = 1; n <= INPUTS; ++n) {
        // The input comes before its conditions because both condition parsers are given m_input[n
        // - 1], which setInput resolves.
        if (const char* word = element(kTestShimInputKeys[n - 1])) {
            keepFirstError(interp, setInput(interp, n, word), firstError);
        }
        if (const char* word = element(kInvertKeys[n - 1])) {
            keepFirstError(interp, setInvert(interp, n, word), firstError);
        }
        if (const char* text = element(kConditionKeys[n - 1])) {
            keepFirstError(interp, setConditions(interp, n, text), firstError);
        }
        if (const char* text = element(kConditionListKeys[n - 1])) {
            keepFirstError(interp, setConditionList(interp, n, text), firstError);
        }
    }
    if (const char* word = element("param_contribute")) {
        keepFirstError(interp, setFlag(interp, "param_contribute", word, m_contribute), firstError);
    }
    if (const char* word = element("param_remote_teachable")) {
        keepFirstError(interp, setFlag(interp, "param_remote_teachable", word, m_remote_teachable), firstError);
    }
    if (const char* word = element("param_output_mode")) {
        // Unlike the flags, a word other than set_on_fail is not ignored here: it turns the mode
        // off.
        m_set_on_fail = std::strcmp(word, "set_on_fail") == 0;
    }
    if (const char* word = element("param_output_number")) {
        keepFirstError(interp, setOutputNumber(interp, word), firstError);
    }
    // "array set" adds to an array that already exists, so keys left behind would leak into the
    // next test tool created.
    Tcl_UnsetVar(interp, kTestShimArray, 0);
    if (!firstError.empty()) {
        // Put back last, since setters that ran after the refusal may have replaced the message.
        setStringResult(interp, firstError.c_str());
        return TCL_ERROR;
    }
    return TCL_OK;
}

int TestShim::setBooleanOperation(Tcl_Interp*, const char* word)
{
    // Any other word keeps the operation.
    parseWordChoice(word, kTestShimOperations, std::size(kTestShimOperations), m_params.boolean_operation);
    return TCL_OK;
}

int TestShim::setInput(Tcl_Interp*, int n, const char* word)
{
    // The text keeps what fits; the word itself is resolved.
    std::strncpy(m_input_text[n - 1], word, MAX_INPUT_TEXT);
    // strncpy writes no terminator when the word has MAX_INPUT_TEXT characters or more, so it is
    // added here.
    m_input_text[n - 1][MAX_INPUT_TEXT] = '\0';
    // Cleared first so that a change from a tool to a signal or system error source does not leave
    // the old tool attached.
    m_input[n - 1] = nullptr;
    int32_t& source = m_params.input_source[n - 1];
    // Both markers are looked for anywhere in the word and before the name lookup, so a word
    // containing one is never resolved as a tool.
    if (std::strstr(word, "system_error_input") != nullptr) {
        source = SOURCE_SYSTEM_ERROR;
    } else if (std::strstr(word, "signal_input") != nullptr) {
        // Lines are stored from 0: "signal_input3" gives 2. A missing number or 0 gives -1 and
        // ends up as SOURCE_NO_LINE.
        source = ParseSignalNumber(word);
        if (source < 0) {
            conPrintf("TestShim: %s of %s names no input line; the input never passes\n", word,
                        GetName() != nullptr ? GetName() : "");
            source = SOURCE_NO_LINE;
        }
    } else {
        source = SOURCE_TOOL;
        // An unknown name leaves the input out (a tool created later cannot be an input).
        m_input[n - 1] = FindShim(m_table, word);
    }
    return TCL_OK;
}

int TestShim::setInvert(Tcl_Interp* interp, int n, const char* word)
{
    // Works on a bool copy because setFlag needs a bool reference. The copy starts from the stored
    // value, so an unknown word writes back what was there.
    bool invert = m_params.input_invert[n - 1] != 0;
    const int code = setFlag(interp, kInvertKeys[n - 1], word, invert);
    m_params.input_invert[n - 1] = invert ? 1 : 0;
    return code;
}

int TestShim::setFlag(Tcl_Interp*, const char*, const char* word, bool& flag)
{
    // Any other word keeps the flag.
    parseFlagWord(word, flag);
    return TCL_OK;
}

int TestShim::setOutputNumber(Tcl_Interp*, const char* word)
{
    // The outputs check the number where they are driven.
    const int32_t number = integerOfWord(word);
    // Outputs are stored from 0 and answered from 1: "3" is stored as 2 and read back as 3. With 0
    // the stored value is -1 and Stq is not told of an output.
    m_params.output = number - 1;
    if (number >= 1) {
        Stq::Instance()->SetOutputInInsp(m_params.output);
    }
    return TCL_OK;
}

int TestShim::setConditions(Tcl_Interp* interp, int n, const char* text)
{
    return ParseTestToolCondition(interp, &m_params.conditions[n - 1], text, m_input[n - 1]);
}

int TestShim::setConditionList(Tcl_Interp* interp, int n, const char* text)
{
    const int code = ParseTestToolConditionList(interp, &m_params.conditions[n - 1], text, m_input[n - 1]);
    // The check must precede the registration, which acts on the m_bcr_conditions it sets. Both
    // run whatever the parser returned.
    CheckIfComparingBcrString(n);
    registerBarcodeCompare();
    return code;
}

void TestShim::registerBarcodeCompare()
{
    // The registered flag keeps later list sets from adding the same tool to the preamble again.
    if (m_bcr_conditions != nullptr && !m_bcr_registered) {
        IterationPreamble::getInstance()->AddEthernetTool(&m_tool, TT_TEST);
        m_tool.SetBcrCondition(m_bcr_conditions);
        m_bcr_registered = true;
    }
}

// Looks for an enabled text condition on a barcode input. The first input found is kept for good,
// and what is kept is a pointer to the member list, so later edits of that list are seen through
// it.
void TestShim::CheckIfComparingBcrString(int input)
{
    Shim* shim = GetInput(input);
    if (m_bcr_conditions != nullptr || shim == nullptr || shim->GetType() != TT_BARCODE) {
        return;
    }
    std::list<TestCondition>* conditions = GetCondition(input);
    for (const TestCondition& condition : *conditions) {
        if (condition.kind == TEST_CONDITION_TEXT && condition.enabled != 0) {
            m_bcr_conditions = conditions;
            return;
        }
    }
}

int32_t TestShim::ParseSignalNumber(const char* word)
{
    const char* at = std::strstr(word, "signal_input");
    if (at == nullptr) {
        return -1;
    }
    at += std::strlen("signal_input");
    // At most nine characters are copied, so the zeroed tenth always ends the string and the
    // largest number, 999999999, fits an int32_t. strtol stops at the first character that is not
    // a digit and gives 0 when there is none, which becomes -1.
    char digits[10] = {};
    for (size_t i = 0; i < sizeof digits - 1 && at[i] != '\0' && at[i] != '\n'; ++i) {
        digits[i] = at[i];
    }
    return static_cast<int32_t>(std::strtol(digits, nullptr, 10)) - 1;
}

int TestShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    m_interp = interp;
    if (objc == 1) {
        RunTool();
        return TCL_OK;
    }
    return ParseTclRegression(interp, objc, objv);
}

int TestShim::ParseTclRegression(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc > 4) {
        return wrongArgs(interp, "test key ?value? | test key name element");
    }
    const char* key = Tcl_GetString(objv[1]);
    const char* value = objc == 3 ? Tcl_GetString(objv[2]) : nullptr;
    int n = 0;
    // Both key families lead to the same list for an input; they differ only in the parser used.
    // Two words read it, three set it from a text, four change one element of a named condition.
    if ((n = inputOfKey(key, kConditionKeys)) != 0 || (n = inputOfKey(key, kConditionListKeys)) != 0) {
        const bool listForm = std::strncmp(key, "param_condition_list", 20) == 0;
        std::list<TestCondition>* conditions = &m_params.conditions[n - 1];
        int code = TCL_OK;
        if (objc == 3) {
            code = listForm ? setConditionList(interp, n, value) : setConditions(interp, n, value);
        } else if (objc == 4) {
            const char* name = Tcl_GetString(objv[2]);
            const char* element = Tcl_GetString(objv[3]);
            code = listForm ? SetSpecificTestToolConditionElement(interp, conditions, name, element, m_input[n - 1])
                            : SetSpecificTestToolCondition(interp, conditions, name, element, m_input[n - 1]);
        }
        // Each successful form answers the whole list as text, while a refusal leaves the parser's
        // message in the result.
        if (code == TCL_OK) {
            setStringResult(interp, TestConditions2String(*conditions).c_str());
        }
        return code;
    }
    // Only the condition keys, handled above, have a four-word form.
    if (objc == 4) {
        return wrongArgs(interp, "test key ?value?");
    }
    if ((n = inputOfKey(key, kTestShimInputKeys)) != 0) {
        if (value != nullptr && setInput(interp, n, value) != TCL_OK) {
            return TCL_ERROR;
        }
        setStringResult(interp, m_input_text[n - 1]);
        return TCL_OK;
    }
    if ((n = inputOfKey(key, kInvertKeys)) != 0) {
        if (value != nullptr && setInvert(interp, n, value) != TCL_OK) {
            return TCL_ERROR;
        }
        setIntResult(interp, m_params.input_invert[n - 1]);
        return TCL_OK;
    }
    if (std::strcmp(key, "param_bool_op") == 0) {
        if (value != nullptr && setBooleanOperation(interp, value) != TCL_OK) {
            return TCL_ERROR;
        }
        setIntResult(interp, m_params.boolean_operation);
        return TCL_OK;
    }
    if (std::strcmp(key, "param_contribute") == 0 || std::strcmp(key, "param_remote_teachable") == 0) {
        bool& flag = std::strcmp(key, "param_contribute") == 0 ? m_contribute : m_remote_teachable;
        if (value != nullptr && setFlag(interp, key, value, flag) != TCL_OK) {
            return TCL_ERROR;
        }
        setIntResult(interp, flag ? 1 : 0);
        return TCL_OK;
    }
    if (std::strcmp(key, "param_output_number") == 0) {
        if (value != nullptr && setOutputNumber(interp, value) != TCL_OK) {
            return TCL_ERROR;
        }
        setIntResult(interp, m_params.output + 1);
        return TCL_OK;
    }
    // Results cannot be changed from the script: a set of the time or success key just answers 1,
    // while the logical output answers its value either way.
    const bool setting = value != nullptr;
    if (std::strcmp(key, "result_execution_time") == 0) {
        setIntResult(interp, setting ? 1 : m_results.execution_time);
    } else if (std::strcmp(key, "result_success") == 0) {
        setIntResult(interp, setting ? 1 : m_results.success);
    } else if (std::strcmp(key, "result_logical_output") == 0) {
        setIntResult(interp, m_results.logical_output);
    }
    return TCL_OK;
}

// Builds a copy that shares no text with the live tool, so later condition changes or the tool's
// destruction cannot disturb it.
int TestShim::take_tool_snapshot(TY_TOOL_DATA_UNION* snapshot)
{
    auto copy = std::make_unique<TestToolSnapshot>();
    copy->params.boolean_operation = m_params.boolean_operation;
    copy->params.output = m_params.output;
    std::copy(std::begin(m_params.input_source), std::end(m_params.input_source), copy->params.input_source);
    std::copy(std::begin(m_params.input_invert), std::end(m_params.input_invert), copy->params.input_invert);
    for (int n = 0; n < INPUTS; ++n) {
        // The loop variable is a copy on purpose: its pointers are redirected to the snapshot's
        // texts below, and the live condition must keep its own.
        for (TestCondition condition : m_params.conditions[n]) {
            condition.name = copy->keep(condition.name);
            // Only a text condition has its limits read as text pointers; for other kinds the
            // values copied with the condition are enough.
            if (condition.kind == TEST_CONDITION_TEXT) {
                condition.first.text = copy->keep(condition.first.text);
                condition.second.text = copy->keep(condition.second.text);
            }
            copy->params.conditions[n].push_back(condition);
        }
    }
    copy->results = m_results;
    copy->stats = m_stats;
    // The parameters live in the snapshot the block owns.
    const TY_TEST_TOOL_PARAMS* params = &copy->params;
    // The address is taken before the call because std::move may empty the pointer before the
    // other arguments are evaluated. Moving a unique_ptr does not move the object, so params stays
    // valid.
    return handOverSnapshot(snapshot, std::move(copy), params);
}

}  // namespace lmsx
