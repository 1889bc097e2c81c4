#pragma once
// Setters of a binding's parameter fields from script words, shared by the
// creation from the parameter list and the set through an instance call,
// so that a key parses the same either way (ShimWords.h holds the parsers).
// Each answers TCL_OK, or a Tcl error "bad <key> "<word>"" and leaves the
// field as it was. And the current field of view, which the bindings' default
// regions cover.
#include <cstddef>
#include <cstdint>

#include "bindings/ShimWords.h"
#include "script/ScriptRecords.h"

struct Tcl_Interp;

namespace lmsx {

// A decimal integer.
int setIntegerField(Tcl_Interp* interp, const char* key, const char* word, int32_t& field);
// A decimal integer from 0 to 255 (the record keeps a byte: a larger number
// would wrap into another value).
int setByteField(Tcl_Interp* interp, const char* key, const char* word, uint8_t& field);
// A flag word (parseFlagWord), stored as 1 or 0.
int setFlagField(Tcl_Interp* interp, const char* key, const char* word, int32_t& field);
// A real number.
int setRealField(Tcl_Interp* interp, const char* key, const char* word, float& field);
// One word of the table.
int setChoiceField(Tcl_Interp* interp, const char* key, const char* word, const WordValue* table, size_t count,
                   int32_t& field);
template <size_t N>
int setChoiceField(Tcl_Interp* interp, const char* key, const char* word, const WordValue (&table)[N],
                   int32_t& field)
{
    return setChoiceField(interp, key, word, table, N, field);
}

// The current imager's field of view; false when there is no camera.
bool currentFieldOfView(int32_t& width, int32_t& height);
// The rectangle over a whole view: 0, 0, width - 1, height - 1.
Tcl_Region fullViewRegion(int32_t width, int32_t height);

}  // namespace lmsx
