// The shim base: name and type, the neutral slots, and the test-condition
// helpers shared by every binding.
#include "bindings/Shim.h"

#include <tcl.h>

#include <cstring>
#include <strings.h>

#include "bindings/ReleaseTasks.h"
#include "script/TestConditionRange.h"
#include "tools/inspection/BaseTool.h"
#include "script/ToolResults.h"
#include "vxworks/console.h"

namespace lmsx {

namespace {

// The first condition of the name, when it is enabled; null otherwise.
TestCondition* enabledCondition(std::list<TestCondition>* conditions, const char* name)
{
    // A missing list or name counts as no condition, so callers need no null checks of their own.
    if (conditions == nullptr || name == nullptr) {
        return nullptr;
    }
    for (TestCondition& condition : *conditions) {
        if (condition.name != nullptr && std::strcmp(condition.name, name) == 0) {
            // The first match ends the search even when it is disabled; a later enabled duplicate
            // is not considered.
            return condition.enabled == 1 ? &condition : nullptr;
        }
    }
    return nullptr;
}

}  // namespace

Shim::Shim(const char* name, TOOLTYPE type) : m_name{}, m_type(type), m_run_sem(nullptr)
{
    // The terminator needs a place too: 255 characters fit, 256 do not. A refused name leaves
    // m_name zeroed, which makes GetName return null and AddShim fail.
    if (name != nullptr && std::strlen(name) < NAME_SIZE) {
        std::strcpy(m_name, name);
    } else {
        conPrintf("Shim constructor ERROR - Invalid tool name \n");
    }
    // Waiting tasks queue by priority, which the inversion-safe option requires; a low-priority
    // holder then inherits the priority of the highest waiter.
    m_run_sem = semMCreate(SEM_Q_PRIORITY | SEM_INVERSION_SAFE);
    makeReleaseTasks();
}

Shim::~Shim() { semDelete(m_run_sem); }

int Shim::RunTool() { return 0; }

int Shim::EvaluateTest(std::list<TestCondition>*, bool& pass, bool)
{
    pass = true;
    return 1;
}

void Shim::UpdateTest(std::list<TestCondition>*) {}
int Shim::Succeeded() { return 0; }
int Shim::GetToolResult() { return 0; }
int Shim::get_relative_reloc_info(TY_TRANS_ROT_DATA**) { return 1; }
int Shim::GetNumberResultsFound() { return 0; }
int Shim::ResetResults() { return 0; }
int Shim::ResetAnnotations() { return 0; }
int Shim::take_tool_snapshot(TY_TOOL_DATA_UNION*) { return 1; }
void Shim::reload_FPGA() { conPrintf("reload_FPGA not implemented, tool = %s\n", m_name); }
// The mutex may be taken again by the task that holds it, but each take needs its own give, from
// that same task.
void Shim::takeRunSem() { semTake(m_run_sem, WAIT_FOREVER); }
void Shim::giveRunSem() { semGive(m_run_sem); }

const char* Shim::GetName() const { return m_name[0] != '\0' ? m_name : nullptr; }

bool Shim::AddShim(Tcl_Interp* interp, Tcl_HashTable* table)
{
    if (m_name[0] == '\0' || table == nullptr) {
        return false;
    }
    int created = 0;
    // For a key already present, Tcl returns the existing entry and sets created to 0. Leaving
    // before the value is set keeps the first shim registered.
    Tcl_HashEntry* entry = Tcl_CreateHashEntry(table, m_name, &created);
    if (created == 0) {
        return false;
    }
    // The table holds a bare pointer and this class's destructor does not remove the entry, so
    // whoever deletes the shim must see to the entry as well.
    Tcl_SetHashValue(entry, this);
    Tcl_SetObjResult(interp, Tcl_NewStringObj(m_name, -1));
    return true;
}

bool Shim::IsTrue(const char* text)
{
    if (text == nullptr) {
        conPrintf("Shim::IsTrue:  Warning - Unexpected null pointer parameter.\n");
        return false;
    }
    // So "TRUE" and "1" give true, while "yes", "01" and "1 " give false.
    return strcasecmp(text, "true") == 0 || std::strcmp(text, "1") == 0;
}

bool Shim::GetSpecificCondition(std::list<TestCondition>* conditions, const char* name, TestCondition& out)
{
    return BaseTool::GetSpecificCondition(conditions, name, out);
}

void Shim::updateCondition(std::list<TestCondition>* conditions, const char* name, float value)
{
    TestCondition* condition = enabledCondition(conditions, name);
    if (condition == nullptr) {
        return;
    }
    // Both limits must be stored before the call below, which reads them. With tolerance 0, a
    // measured 12.5 ends up in both limits and both toleranced limits.
    condition->first.value = value;
    condition->second.value = value;
    setTolerancedConditionLimits(*condition, this);
}

void Shim::updateCondition(std::list<TestCondition>* conditions, const char* name, int value)
{
    // A float holds whole numbers exactly up to 16777216; beyond that the value may be rounded, so
    // 16777217 is stored as 16777216. The unsigned overloads behave alike.
    updateCondition(conditions, name, static_cast<float>(value));
}

void Shim::updateCondition(std::list<TestCondition>* conditions, const char* name, unsigned int value)
{
    updateCondition(conditions, name, static_cast<float>(value));
}

void Shim::updateCondition(std::list<TestCondition>* conditions, const char* name, unsigned long value)
{
    updateCondition(conditions, name, static_cast<float>(value));
}

void Shim::updateCondition(std::list<TestCondition>* conditions, const char* name, char value)
{
    TestCondition* condition = enabledCondition(conditions, name);
    // The kind is checked before the character members are written, so a numeric or text condition
    // keeps its contents.
    if (condition == nullptr || condition->kind != TEST_CONDITION_CHARACTER) {
        return;
    }
    condition->first.character = value;
    condition->second.character = value;
}

void Shim::updateCondition(std::list<TestCondition>* conditions, const char* name, const unsigned char* value)
{
    TestCondition* condition = enabledCondition(conditions, name);
    if (condition == nullptr || condition->kind != TEST_CONDITION_TEXT || value == nullptr) {
        return;
    }
    const char* text = reinterpret_cast<const char*>(value);
    const size_t length = std::strlen(text);
    // The copy is complete before the old text is freed, so value may even point at the
    // condition's own text. The extra byte carries the terminator.
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    delete[] condition->first.text;
    condition->first.text = copy;
    // A mask is kept only while its length equals the new text's: a mask of 3 characters survives
    // "ABC" but is dropped for "ABCD". The pointer is cleared so that it cannot be freed twice.
    if (condition->second.text != nullptr && std::strlen(condition->second.text) != length) {
        delete[] condition->second.text;
        condition->second.text = nullptr;
    }
}

int Shim::EvaluateAngularCondition(std::list<TestCondition>* conditions, bool teach, const char* name, float angle)
{
    TestCondition* condition = enabledCondition(conditions, name);
    // A test that was not asked for cannot fail, so a missing or disabled condition passes.
    if (condition == nullptr) {
        return 1;
    }
    if (condition->first.value == ANGLE_LIMIT_UNSET || condition->second.value == ANGLE_LIMIT_UNSET) {
        return 0;
    }
    // Teaching reads the entered limits directly. A normal run uses the stored toleranced ones, so
    // they must have been recomputed after the last change to a limit or to the tolerance.
    if (teach) {
        return isAngleInCWRange(angle, condition->first.value, condition->second.value) ? 1 : 0;
    }
    return isAngleInCWRange(angle, condition->toleratedLow, condition->toleratedHigh) ? 1 : 0;
}

void Shim::setTolerancedConditionLimits(TestCondition& condition, const Shim* input)
{
    // Characters and texts have no numeric range, so the tolerance is forced to 0 in the condition
    // itself and the numeric limits are cleared.
    if (condition.kind == TEST_CONDITION_CHARACTER || condition.kind == TEST_CONDITION_TEXT) {
        condition.tolerance = 0;
        condition.toleratedLow = 0.0f;
        condition.toleratedHigh = 0.0f;
        return;
    }
    // A negative tolerance is corrected in the condition, not just for this calculation.
    if (condition.tolerance < 0) {
        condition.tolerance = 0;
    }
    const float low = condition.first.value;
    const float high = condition.second.value;
    // Without a tolerance the limits pass through unchanged, whatever the range kind: 10 and 20
    // stay 10 and 20.
    if (condition.tolerance == 0) {
        condition.toleratedLow = low;
        condition.toleratedHigh = high;
        return;
    }
    TestConditionRangeType range = TC_RANGE_PLAIN;
    ToolResultParams_t row{};
    // The null check comes first, so input is not dereferenced without a shim. When the tool type
    // has no row for this condition name, the range stays plain.
    if (input != nullptr && ToolResults::GetToolResultParams(input->GetType(), condition.name, row)) {
        range = getTestConditionRangeType(input->GetType(), row.resultId);
    }
    const auto percent = static_cast<float>(condition.tolerance);
    switch (range) {
    case TC_RANGE_MATH:
        calcPercentageTolerancedLimits(low, high, percent, condition.toleratedLow, condition.toleratedHigh, true);
        break;
    // The angular kinds share one helper, which is told the kind so that it can tell them apart.
    case TC_RANGE_ANGLE_180:
    case TC_RANGE_ANGLE_360:
    case TC_RANGE_AXIS_90:
    case TC_RANGE_ARC_360:
        calcAngularPercentageTolerancedLimits(low, high, percent, condition.toleratedLow, condition.toleratedHigh,
                                              range);
        break;
    default:
        calcPercentageTolerancedLimits(low, high, percent, condition.toleratedLow, condition.toleratedHigh, false);
        break;
    }
}

bool Shim::RegionCompare(const Tcl_Region& a, const Tcl_Region& b)
{
    // The size is that of the whole array, so every integer must match in the same position.
    return a.shape == b.shape && std::memcmp(a.ints, b.ints, sizeof a.ints) == 0;
}

void Shim::EraseMask(std::list<Tcl_Region>& masks, const Tcl_Region& region)
{
    for (auto it = masks.begin(); it != masks.end(); ++it) {
        if (RegionCompare(*it, region)) {
            // Erasing invalidates the iterator, so the loop must end here. Of two equal regions
            // the second remains, and a region not in the list changes nothing.
            masks.erase(it);
            return;
        }
    }
}

}  // namespace lmsx
