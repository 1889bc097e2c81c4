// The test tool's condition lists: reading the old form (numeric limits) and
// the list form (numeric, character and text conditions), replacing one
// condition by name, and the text a condition key reads back.
#include <tcl.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/TestShim.h"
#include "script/ScriptText.h"

namespace lmsx {

namespace {

int32_t intItem(const TclList& items, int i) { return items.toInt(i); }

float floatItem(const TclList& items, int i) { return static_cast<float>(std::strtod(items.text(i).c_str(), nullptr)); }

char* copyText(const char* text, size_t limit = std::string::npos)
{
    const size_t length = std::min(std::strlen(text), limit);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length);
    copy[length] = '\0';
    return copy;
}

// Old form: enabled, low, high, tolerance, index.
void fillPlain(TestCondition& condition, const TclList& items, const Shim* input)
{
    condition.kind = TEST_CONDITION_PLAIN;
    condition.enabled = intItem(items, 0) == 1 ? 1 : 0;
    condition.first.value = floatItem(items, 1);
    condition.second.value = floatItem(items, 2);
    condition.tolerance = intItem(items, 3);
    condition.elementIndex = intItem(items, 4);
    Shim::setTolerancedConditionLimits(condition, input);
}

// List form: enabled, kind, then the kind's values. The condition holds no
// texts of its own when this is called.
void fillListForm(TestCondition& condition, const TclList& items, const Shim* input)
{
    condition.enabled = intItem(items, 0) == 1 ? 1 : 0;
    condition.kind = intItem(items, 1);
    condition.first.text = nullptr;
    condition.second.text = nullptr;
    condition.tolerance = 0;
    condition.elementIndex = 0;
    condition.toleratedLow = 0.0f;
    condition.toleratedHigh = 0.0f;
    switch (condition.kind) {
    case TEST_CONDITION_NUMERIC:
        condition.first.value = floatItem(items, 2);
        condition.second.value = floatItem(items, 3);
        condition.tolerance = intItem(items, 4);
        condition.elementIndex = intItem(items, 5);
        break;
    case TEST_CONDITION_CHARACTER:
        condition.first.character = items.text(2)[0];
        condition.second.character = items.text(3)[0];
        condition.elementIndex = intItem(items, 4);
        break;
    case TEST_CONDITION_TEXT:
        condition.first.text = copyText(items.text(2).c_str());
        // An empty mask is no mask.
        condition.second.text = items.text(3)[0] != '\0' ? copyText(items.text(3).c_str()) : nullptr;
        condition.elementIndex = intItem(items, 4);
        break;
    default:
        return;
    }
    Shim::setTolerancedConditionLimits(condition, input);
}

using Filler = void (*)(TestCondition&, const TclList&, const Shim*);

// Appends the name and element pairs of a text. A text that is no list
// adds nothing, a name without an element is left out, and an element that
// is no list reads as one of no items (every value 0).
int parsePairs(std::list<TestCondition>* conditions, const char* text, const Shim* input, Filler fill)
{
    const TclList pairs(text);
    const TclList none("");
    for (int i = 0; i + 1 < pairs.size(); i += 2) {
        const TclList items(pairs.text(i + 1).c_str());
        // The name first: it decides the range kind of the toleranced limits.
        TestCondition condition;
        condition.name = copyText(pairs.text(i).c_str(), TestShim::MAX_CONDITION_NAME);
        fill(condition, items.valid() ? items : none, input);
        conditions->push_back(condition);
    }
    return TCL_OK;
}

TestCondition* findCondition(std::list<TestCondition>* conditions, const char* name)
{
    for (TestCondition& condition : *conditions) {
        if (condition.name != nullptr && std::strcmp(condition.name, name) == 0) {
            return &condition;
        }
    }
    return nullptr;
}

// Item 0 of an element text, as a list; one of no items when either is no
// list.
std::unique_ptr<TclList> elementItems(const char* text)
{
    const TclList outer(text);
    auto items = std::make_unique<TclList>(outer.text(0).c_str());
    return items->valid() ? std::move(items) : std::make_unique<TclList>("");
}

bool isPlainKind(int32_t kind) { return kind == TEST_CONDITION_PLAIN; }

bool isListKind(int32_t kind)
{
    return kind == TEST_CONDITION_NUMERIC || kind == TEST_CONDITION_CHARACTER || kind == TEST_CONDITION_TEXT;
}

// Replaces the first condition of the name with item 0 of the text, when
// that condition is of the form `sameForm` takes; appends it when there is none.
int replaceCondition(std::list<TestCondition>* conditions, const char* name, const char* text, const Shim* input,
                     Filler fill, bool (*sameForm)(int32_t))
{
    const std::unique_ptr<TclList> items = elementItems(text);
    if (TestCondition* condition = findCondition(conditions, name)) {
        if (sameForm(condition->kind)) {
            TestShim::freeValueTexts(*condition);
            fill(*condition, *items, input);
        }
        return TCL_OK;
    }
    TestCondition condition;
    condition.name = copyText(name, TestShim::MAX_CONDITION_NAME);
    fill(condition, *items, input);
    conditions->push_back(condition);
    return TCL_OK;
}

using scripttext::appendf;

}  // namespace

void TestShim::freeConditionTexts(TestCondition& condition)
{
    delete[] condition.name;
    condition.name = nullptr;
    freeValueTexts(condition);
}

void TestShim::freeValueTexts(TestCondition& condition)
{
    if (condition.kind == TEST_CONDITION_TEXT) {
        delete[] condition.first.text;
        delete[] condition.second.text;
        condition.first.text = nullptr;
        condition.second.text = nullptr;
    }
}

int TestShim::ParseTestToolCondition(Tcl_Interp*, std::list<TestCondition>* conditions, const char* text,
                                     Shim* input)
{
    return parsePairs(conditions, text, input, fillPlain);
}

int TestShim::ParseTestToolConditionList(Tcl_Interp*, std::list<TestCondition>* conditions,
                                         const char* text, Shim* input)
{
    return parsePairs(conditions, text, input, fillListForm);
}

int TestShim::SetSpecificTestToolCondition(Tcl_Interp*, std::list<TestCondition>* conditions,
                                           const char* name, const char* text, Shim* input)
{
    return replaceCondition(conditions, name, text, input, fillPlain, isPlainKind);
}

int TestShim::SetSpecificTestToolConditionElement(Tcl_Interp*, std::list<TestCondition>* conditions,
                                                  const char* name, const char* text, Shim* input)
{
    return replaceCondition(conditions, name, text, input, fillListForm, isListKind);
}

std::string TestShim::TestConditions2String(const std::list<TestCondition>& conditions)
{
    std::string out;
    for (const TestCondition& condition : conditions) {
        const std::string name = tclQuoteElement(condition.name != nullptr ? condition.name : "");
        switch (condition.kind) {
        case TEST_CONDITION_PLAIN:
        case TEST_CONDITION_NUMERIC:
            appendf(out, "{%s %d %d %0.2f %0.2f %d %d %0.2f %0.2f} ", name.c_str(), condition.enabled, condition.kind,
                    static_cast<double>(condition.first.value), static_cast<double>(condition.second.value),
                    condition.tolerance, condition.elementIndex, static_cast<double>(condition.toleratedLow),
                    static_cast<double>(condition.toleratedHigh));
            break;
        case TEST_CONDITION_CHARACTER:
            // Each character as a list element of its own: a blank or a
            // brace must not change the element's shape.
            appendf(out, "{%s %d 2 %s %s %d} ", name.c_str(), condition.enabled,
                    characterElement(condition.first.character).c_str(),
                    characterElement(condition.second.character).c_str(),
                    condition.elementIndex);
            break;
        case TEST_CONDITION_TEXT:
            // The texts may come from outside (decoded barcodes, a PLC):
            // both are escaped, so that neither can end the element.
            // The blank after the opening quote belongs to the answer's form.
            out += "{" + name + " " + std::to_string(condition.enabled) + " 3 \n\t\" " +
                   escapedScriptText(condition.first.text) + "\" \n\t\"" + escapedScriptText(condition.second.text) + "\" \n\t" +
                   std::to_string(condition.elementIndex) + "} ";
            break;
        default:
            break;
        }
    }
    return out;
}

}  // namespace lmsx
