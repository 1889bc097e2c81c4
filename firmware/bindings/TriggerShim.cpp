/*
 * Carries the camera's trigger settings between a script and the camera task. A table ties each
 * script key to a message number and a value kind, and both the creation list and the run-time
 * command go through it: the text is parsed, wrapped in a variant and posted to the camera task.
 * Reading takes another path, straight from the CamTask object, so a value read just after it was
 * sent can still be the previous one.
 */
#include "bindings/TriggerShim.h"

#include <tcl.h>

#include <cstring>
#include <iterator>
#include <string>

#include "acquisition/CamTask.h"
#include "bindings/ShimCommands.h"
#include "bindings/ShimWords.h"
#include "bindings/TCLWrapper.h"
#include "bindings/ToolPackage.h"

namespace lmsx {

namespace {

constexpr const char* kTriggerShimArray = "tcl_trigger";

constexpr WordValue kModes[] = {
    {"immediate", TRIGGER_IMMEDIATE}, {"triggered", TRIGGER_TRIGGERED}, {"soft_triggered", TRIGGER_SOFT_TRIGGERED}};
constexpr WordValue kTriggerShimPolarities[] = {{"positive", TRIGGER_POSITIVE}, {"negative", TRIGGER_NEGATIVE}};

// UNSIGNED and SIGNED share one parser and differ only in the variant type that send() builds.
enum class ValueKind { MODE, POLARITY, UNSIGNED, SIGNED };

// One setting: its key, the camera task's message and how its value reads and travels.
struct TriggerKey {
    const char* key;
    // Also the case label in currentValue(): a new or renumbered entry needs its case there, or
    // the read falls to the default and returns the polarity.
    uint32_t message;
    ValueKind kind;
};

// In the order the parameter list applies them.
constexpr TriggerKey kKeys[] = {
    {"param_mode", 76, ValueKind::MODE},           {"param_divide", 78, ValueKind::UNSIGNED},
    {"param_delay", 79, ValueKind::UNSIGNED},      {"param_width", 89, ValueKind::SIGNED},
    {"param_polarity", 80, ValueKind::POLARITY},
};

const TriggerKey* findKey(const char* key)
{
    for (const TriggerKey& entry : kKeys) {
        if (std::strcmp(entry.key, key) == 0) {
            return &entry;
        }
    }
    return nullptr;
}

// The one parser of each key's value, at creation and at run time.
bool parseValue(const TriggerKey& key, const char* text, int32_t& value)
{
    switch (key.kind) {
    case ValueKind::MODE:
        return parseWordChoice(text, kModes, std::size(kModes), value);
    case ValueKind::POLARITY:
        return parseWordChoice(text, kTriggerShimPolarities, std::size(kTriggerShimPolarities), value);
    // Numbers are not refused here, so only the two word kinds can make apply() fail.
    default:
        value = integerOfWord(text);
        return true;
    }
}

void send(const TriggerKey& key, int32_t value)
{
    CMF_Variant variant;
    switch (key.kind) {
    case ValueKind::MODE:
        variant = CMF_Variant::ofU16(static_cast<uint16_t>(value));
        break;
    case ValueKind::SIGNED:
        variant = CMF_Variant::ofI32(value);
        break;
    default:
        // The cast keeps the bits: -1 travels as 4294967295.
        variant = CMF_Variant::ofU32(static_cast<uint32_t>(value));
        break;
    }
    postNewCommand(TASK_CAMTASK, key.message, variant);
}

// Parses and sends; a bad value is a Tcl error and sends nothing.
int apply(Tcl_Interp* interp, const TriggerKey& key, const char* text)
{
    int32_t value = 0;
    if (!parseValue(key, text, value)) {
        return badValue(interp, key.key, text);
    }
    send(key, value);
    return TCL_OK;
}

int32_t currentValue(CamTask* camtask, const TriggerKey& key)
{
    int32_t value = 0;
    switch (key.message) {
    case 76: {
        TY_TRIGGER_MODE mode = TRIGGER_IMMEDIATE;
        camtask->get_trigger_mode(mode);
        return mode;
    }
    case 78:
        camtask->get_trigger_divide(value);
        return value;
    case 79:
        camtask->get_trigger_delay(value);
        return value;
    case 89:
        camtask->get_trigger_width(value);
        return value;
    // Reached by message 80, the one entry of kKeys without a case of its own.
    default: {
        TY_TRIGGER_POLARITY polarity = TRIGGER_POSITIVE;
        camtask->get_trigger_polarity(polarity);
        return polarity;
    }
    }
}

Shim* makeTriggerShim(const char* name, Tcl_HashTable*, TOOLTYPE) { return new TriggerShim(name); }
// Runs during static initialisation. The maker array sits in a function-local static, so the order
// in which source files initialise does not matter.
const ShimMakerRegistration triggerShimRegistration(TT_TRIGGER, makeTriggerShim);

}  // namespace

// The pointer serves reads only; settings are posted to the task by its id.
TriggerShim::TriggerShim(const char* name) : Shim(name, TT_TRIGGER), m_camtask(CamTask::Instance()) {}

int TriggerShim::CreateShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc != 3) {
        return wrongArgs(interp, "trigger name ?parameters?");
    }
    // Tcl's own "array set" splits the list, so a malformed one fails before anything is sent. The
    // order in the list is lost and a repeated key keeps its last value: "param_delay 5 param_mode
    // triggered" still sends the mode first.
    const char* words[] = {"array", "set", kTriggerShimArray, Tcl_GetString(objv[2])};
    if (TCLWrapper::TclInvoke(interp, 4, words) != TCL_OK) {
        return TCL_ERROR;
    }
    int code = TCL_OK;
    for (const TriggerKey& key : kKeys) {
        const char* text = TCLWrapper::Tcl_GetVar2(interp, kTriggerShimArray, key.key, 0);
        // An absent key is skipped and its setting stays as it is. A refused value ends the loop,
        // but the settings already posted are not taken back.
        if (text != nullptr && (code = apply(interp, key, text)) != TCL_OK) {
            break;
        }
    }
    // Reached after a refused value too; elements left behind would be merged into the next
    // trigger's list and sent again.
    Tcl_UnsetVar(interp, kTriggerShimArray, 0);
    return code;
}

int TriggerShim::AccessShim(Tcl_Interp* interp, int objc, Tcl_Obj* const objv[])
{
    if (objc <= 1) {
        return TCL_OK;
    }
    if (objc > 3) {
        return wrongArgs(interp, "trigger key ?value?");
    }
    const TriggerKey* key = findKey(Tcl_GetString(objv[1]));
    if (key == nullptr) {
        return TCL_OK;
    }
    // A refused value returns here, keeping the error text that apply() left in the interpreter
    // instead of overwriting it with the current setting.
    if (objc == 3 && apply(interp, *key, Tcl_GetString(objv[2])) != TCL_OK) {
        return TCL_ERROR;
    }
    const int32_t value = currentValue(m_camtask, *key);
    if (key->kind == ValueKind::MODE || key->kind == ValueKind::POLARITY) {
        const char* word = key->kind == ValueKind::MODE ? wordOfValue(value, kModes, std::size(kModes))
                                                        : wordOfValue(value, kTriggerShimPolarities, std::size(kTriggerShimPolarities));
        // The camera task's number is looked up in the same table that parses the words, so a
        // value outside it has no word to return and becomes an error that shows the number.
        if (word == nullptr) {
            const std::string message =
                std::string(key->key) + ": the camera reports " + std::to_string(value) + ", which has no word";
            setStringResult(interp, message.c_str());
            return TCL_ERROR;
        }
        setStringResult(interp, word);
    } else {
        setIntResult(interp, value);
    }
    return TCL_OK;
}

}  // namespace lmsx
