/*
 * Stores script words in parameter fields and answers integer keys. The setters share one
 * signature so that the keyed-field templates can take them as function pointers, which is why
 * they accept an interpreter and key they do not use.
 */
#include "bindings/ShimValues.h"

#include <tcl.h>

#include <cstdio>

#include "bindings/TCLWrapper.h"

namespace lmsx {

int setIntegerField(Tcl_Interp*, const char*, const char* word, int32_t& field)
{
    field = integerOfWord(word);
    return TCL_OK;
}

int setByteField(Tcl_Interp*, const char*, const char* word, uint8_t& field)
{
    // Only the low 8 bits stay: 300 is stored as 44 and -1 as 255.
    field = static_cast<uint8_t>(integerOfWord(word) & 0xFF);
    return TCL_OK;
}

int setFlagField(Tcl_Interp*, const char*, const char* word, int32_t& field)
{
    field = flagOfWord(word) ? 1 : 0;
    return TCL_OK;
}

int setRealField(Tcl_Interp*, const char*, const char* word, float& field)
{
    field = static_cast<float>(realOfWord(word));
    return TCL_OK;
}

// Only the type key can refuse the list; the tool key answers TCL_OK whatever setTool does.
void applyRotationKeys(ShimParameterList& list, Tcl_Interp* interp, Tcl_HashTable* table, ShimRotation& rotation)
{
    list.apply("param_rotation_type", [&](const char* word) { return rotation.setType(interp, word); });
    list.apply("param_rotation_tool", [&](const char* name) {
        rotation.setTool(table, name);
        return TCL_OK;
    });
}

// The code of setType is dropped here, which is the one difference from applyRotationKeys.
void applyLenientRotationKeys(ShimParameterList& list, Tcl_Interp* interp, Tcl_HashTable* table,
                              ShimRotation& rotation)
{
    list.apply("param_rotation_type", [&](const char* word) {
        rotation.setType(interp, word);
        return TCL_OK;
    });
    list.apply("param_rotation_tool", [&](const char* name) {
        rotation.setTool(table, name);
        return TCL_OK;
    });
}

void answerOne(Tcl_Interp* interp) { setIntResult(interp, 1); }

// The first matching entry wins; without a match the interpreter's result stays untouched.
bool answerInteger(Tcl_Interp* interp, const char* key, std::initializer_list<IntegerAnswer> answers)
{
    if (key == nullptr) {
        return false;
    }
    for (const IntegerAnswer& answer : answers) {
        if (std::strcmp(key, answer.key) == 0) {
            setIntResult(interp, answer.value);
            return true;
        }
    }
    return false;
}

}  // namespace lmsx
