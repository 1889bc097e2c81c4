#include "bindings/ShimValues.h"

#include <tcl.h>

#include <cstdio>

#include "bindings/TCLWrapper.h"

namespace lmsx {

int setIntegerField(Tcl_Interp* interp, const char* key, const char* word, int32_t& field)
{
    int32_t value = 0;
    if (!parseDecimalWord(word, value)) {
        return badValue(interp, key, word);
    }
    field = value;
    return TCL_OK;
}

int setByteField(Tcl_Interp* interp, const char* key, const char* word, uint8_t& field)
{
    int32_t value = 0;
    if (!parseDecimalWord(word, value) || value < 0 || value > 255) {
        return badValue(interp, key, word);
    }
    field = static_cast<uint8_t>(value);
    return TCL_OK;
}

int setFlagField(Tcl_Interp* interp, const char* key, const char* word, int32_t& field)
{
    bool value = false;
    if (!parseFlagWord(word, value)) {
        return badValue(interp, key, word);
    }
    field = value ? 1 : 0;
    return TCL_OK;
}

int setRealField(Tcl_Interp* interp, const char* key, const char* word, float& field)
{
    double value = 0.0;
    if (!parseRealWord(word, value)) {
        return badValue(interp, key, word);
    }
    field = static_cast<float>(value);
    return TCL_OK;
}

int setChoiceField(Tcl_Interp* interp, const char* key, const char* word, const WordValue* table, size_t count,
                   int32_t& field)
{
    if (!parseWordChoice(word, table, count, field)) {
        return badValue(interp, key, word);
    }
    return TCL_OK;
}

void applyRotationKeys(ShimParameterList& list, Tcl_Interp* interp, Tcl_HashTable* table, ShimRotation& rotation)
{
    list.apply("param_rotation_type", [&](const char* word) { return rotation.setType(interp, word); });
    list.apply("param_rotation_tool", [&](const char* name) {
        rotation.setTool(table, name);
        return TCL_OK;
    });
}

void answerOne(Tcl_Interp* interp) { setIntResult(interp, 1); }

bool answerInteger(Tcl_Interp* interp, const char* key, std::initializer_list<IntegerAnswer> answers)
{
    for (const IntegerAnswer& answer : answers) {
        if (std::strcmp(key, answer.key) == 0) {
            setIntResult(interp, answer.value);
            return true;
        }
    }
    return false;
}

}  // namespace lmsx
