#pragma once
// The walk of an item whose directives of types 0, 1 and 2 are all looked up
// by id, and which reports on the console the ids and types it does not
// know: a text directive is its text and the delimiter, an end of line the
// format's end-of-line string. Subclasses write and store one value each.
#include "tools/output/CommToolData.h"

namespace lmsx {

class CommToolDataPlainItem : public CommToolData {
public:
    // Answers true.
    bool add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format) override;
    void StorePlcData() override;

protected:
    // className names the item in its console lines (a constant text).
    explicit CommToolDataPlainItem(const char* className) : m_className(className) {}

    // One directive of types 0 to 2: label, value, delimiter; an id the item
    // does not know writes nothing and is reported by the item.
    virtual void writeValue(CommToolBuffer* buffer, CommToolDataFormat* format,
                            TY_COMM_TOOL_TOOL_DATA_ID id) = 0;
    // Stores one directive of types 0 to 2; false for an id it does not know.
    virtual bool storeValue(const TY_COMM_TOOL_TOOL_DATA& directive) = 0;
    // Whether a text directive of this id is the item's; the others are
    // reported and neither written nor stored.
    virtual bool textAccepted(TY_COMM_TOOL_TOOL_DATA_ID) const { return true; }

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
    const char* m_className;
};

}  // namespace lmsx
