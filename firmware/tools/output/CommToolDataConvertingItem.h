#pragma once
// The walk the bead and profile items share: text and end-of-line
// directives as every item writes them, and parameters, results and
// statistics alike through the item's one table, with a console line for
// an id the table lacks and for an invalid directive kind. Each output call
// takes a fresh copy of the camera file's converter for the item to
// convert with, so later changes of that converter reach the item.
#include "messaging/RwcConverter.h"
#include "tools/output/CommToolData.h"

namespace lmsx {

class CommToolDataConvertingItem : public CommToolData {
public:
    // Always true.
    bool add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format) final;
    void StorePlcData() final;

protected:
    // className prefixes the console lines; namesInvalidId: the text walk's
    // invalid-id line carries the id.
    CommToolDataConvertingItem(const char* className, bool namesInvalidId);

    // A parameter, result or statistic directive; false when the id is not
    // in the item's table (nothing written).
    virtual bool writeDirective(CommToolBuffer* buffer, CommToolDataFormat* format,
                                const TY_COMM_TOOL_TOOL_DATA& directive,
                                const RwcConverter& converter) = 0;
    virtual bool storeDirective(const TY_COMM_TOOL_TOOL_DATA& directive,
                                const RwcConverter& converter) = 0;

private:
    const char* m_className;
    bool m_namesInvalidId;
};

}  // namespace lmsx
