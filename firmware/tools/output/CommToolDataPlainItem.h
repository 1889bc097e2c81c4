#pragma once
// The plain walk for an item that writes each directive of types 0, 1 and 2
// itself (reporting an id it does not know in its own console line) and
// stores it, reporting an unknown id in the walk's line. Subclasses write
// and store one value each.
#include "tools/output/CommToolDataPlain.h"

namespace lmsx {

class CommToolDataPlainItem : public CommToolDataPlain {
protected:
    // className names the item in its console lines (a constant text).
    explicit CommToolDataPlainItem(const char* className) : CommToolDataPlain(className) {}

    // One directive of types 0 to 2: label, value, delimiter; an id the item
    // does not know writes nothing and is reported by the item.
    virtual void writeValue(CommToolBuffer* buffer, CommToolDataFormat* format,
                            TY_COMM_TOOL_TOOL_DATA_ID id) = 0;
    // Stores one directive of types 0 to 2; false for an id it does not know.
    virtual bool storeValue(const TY_COMM_TOOL_TOOL_DATA& directive) = 0;

    // What every run leaves, as the tool holds it (times in milliseconds).
    struct RunValues {
        int success;
        float time;
        float timeMin;
        float timeMax;
    };
    // Stores the success flag or a time for ids 7, 4, 5 and 6, valid; false
    // for any other id.
    static bool storeRunValue(const TY_COMM_TOOL_TOOL_DATA& directive, const RunValues& run);

private:
    bool writeValueDirective(CommToolBuffer* buffer, CommToolDataFormat* format,
                             const TY_COMM_TOOL_TOOL_DATA& directive) final;
    bool storeValueDirective(const TY_COMM_TOOL_TOOL_DATA& directive) final;
};

}  // namespace lmsx
