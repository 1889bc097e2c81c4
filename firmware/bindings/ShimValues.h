#pragma once
// The values of the tool bindings' keys: setters of parameter fields from
// script words, shared by the creation from the parameter list and the set
// through an instance call, so that a key parses the same either way
// (ShimWords.h holds the parsers); and the answers of result keys from a
// table.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "bindings/ShimWords.h"
#include "bindings/ToolBinding.h"

struct Tcl_Interp;
struct Tcl_HashTable;

namespace lmsx {

// The number and flag setters read any word (ShimWords.h's conversions)
// and answer TCL_OK.

// integerOfWord.
int setIntegerField(Tcl_Interp* interp, const char* key, const char* word, int32_t& field);
// integerOfWord, its low 8 bits.
int setByteField(Tcl_Interp* interp, const char* key, const char* word, uint8_t& field);
// flagOfWord, stored as 1 or 0.
int setFlagField(Tcl_Interp* interp, const char* key, const char* word, int32_t& field);
// realOfWord, narrowed to float.
int setRealField(Tcl_Interp* interp, const char* key, const char* word, float& field);
// Sets the result to 1.
void answerOne(Tcl_Interp* interp);

// The integer a key answers; answerInteger sets the result to the value of
// the key and is false when the key is none of the answers'.
struct IntegerAnswer {
    const char* key;
    int value;
};
bool answerInteger(Tcl_Interp* interp, const char* key, std::initializer_list<IntegerAnswer> answers);

// "param_rotation_type" and "param_rotation_tool" of a parameter list; a
// rotation type of no table refuses the list.
void applyRotationKeys(ShimParameterList& list, Tcl_Interp* interp, Tcl_HashTable* table, ShimRotation& rotation);
// The same where a rotation type of no table leaves the type as it was and
// the creation goes on.
void applyLenientRotationKeys(ShimParameterList& list, Tcl_Interp* interp, Tcl_HashTable* table,
                              ShimRotation& rotation);

// One result key of a binding: its answer from the results record. The
// three-word form (a set, which changes nothing) answers 1 for the keys
// marked so, and the value for the others.
template <class Results>
struct ResultKey {
    const char* key;
    bool setAnswersOne;
    void (*answer)(Tcl_Interp* interp, const Results& results);
};

// Answers the key from the table; false when the table does not hold it.
template <class Results, size_t N>
bool answerResultKey(Tcl_Interp* interp, const char* key, bool setting, const ResultKey<Results> (&table)[N],
                     const Results& results)
{
    for (const ResultKey<Results>& entry : table) {
        if (std::strcmp(key, entry.key) == 0) {
            if (setting && entry.setAnswersOne) {
                answerOne(interp);
            } else {
                entry.answer(interp, results);
            }
            return true;
        }
    }
    return false;
}

// Whether the key is one of the table's.
template <size_t N>
bool isKeyOf(const char* key, const char* const (&keys)[N])
{
    for (const char* known : keys) {
        if (std::strcmp(key, known) == 0) {
            return true;
        }
    }
    return false;
}

// A parameter field under its key.
template <class Field>
struct KeyedField {
    const char* key;
    Field& field;
};

// Stores the word into the field the table holds under the key, through
// `set` (one of the setters above), with its code in `code`; false when the
// table does not hold the key.
template <class Field, size_t N>
bool setKeyedField(Tcl_Interp* interp, const char* key, const char* word, const KeyedField<Field> (&table)[N],
                   int (*set)(Tcl_Interp*, const char*, const char*, Field&), int& code)
{
    for (const KeyedField<Field>& entry : table) {
        if (std::strcmp(key, entry.key) == 0) {
            code = set(interp, key, word, entry.field);
            return true;
        }
    }
    return false;
}

// Reads each key of the table that the creation's list holds into its field.
template <class Field, size_t N>
void applyKeyedFields(ShimParameterList& list, Tcl_Interp* interp, const KeyedField<Field> (&table)[N],
                      int (*set)(Tcl_Interp*, const char*, const char*, Field&))
{
    for (const KeyedField<Field>& entry : table) {
        list.apply(entry.key, [&](const char* word) { return set(interp, entry.key, word, entry.field); });
    }
}

}  // namespace lmsx
