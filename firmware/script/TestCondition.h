#pragma once
// One pass/fail condition of a test tool on one named result of another
// tool, as the test tool keeps it and the script model writes it. The texts
// are not owned by the record.
// Plain C++: the updater compiles it too.
#include <cstdint>

namespace lmsx {

enum TestConditionKind : int32_t {
    TEST_CONDITION_PLAIN = 0,      // numeric, kept in the plain condition list
    TEST_CONDITION_NUMERIC = 1,    // kept in the typed condition list, as are 2 and 3
    TEST_CONDITION_CHARACTER = 2,
    TEST_CONDITION_TEXT = 3,
};

struct TestCondition {
    // A limit: a float for kinds 0 and 1, a character for kind 2, a text for
    // kind 3 (the compare string first, then the mask, which may be null).
    union Limit {
        float value;
        char character;
        const char* text;
    };

    const char* name = nullptr;  // the result that the condition tests
    int32_t enabled = 0;         // 1 enabled
    int32_t kind = TEST_CONDITION_PLAIN;
    // The pointer is the widest member: starting from it clears every byte,
    // so a limit that is never set reads as 0.0f, '\0' or a null text.
    Limit first{.text = nullptr};
    Limit second{.text = nullptr};
    int32_t tolerance = 0;     // percent from which the toleranced limits follow
    int32_t elementIndex = 0;  // 1-based element of the result; 0 when not indexed
    float toleratedLow = 0.0f;
    float toleratedHigh = 0.0f;
};

}  // namespace lmsx
