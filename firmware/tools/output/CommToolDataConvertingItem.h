#pragma once
// The plain walk as the bead and profile items take it: parameters, results
// and statistics alike through the item's one table, with their own console
// lines for an id the table lacks and for an invalid directive kind. Each
// output call takes a fresh copy of the camera file's converter for the item
// to convert with, so later changes of that converter reach the item.
#include "messaging/RwcConverter.h"
#include "tools/output/CommToolDataPlain.h"

namespace lmsx {

class CommToolDataConvertingItem : public CommToolDataPlain {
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
    void beginWalk() final;
    bool writeValueDirective(CommToolBuffer* buffer, CommToolDataFormat* format,
                             const TY_COMM_TOOL_TOOL_DATA& directive) final;
    bool storeValueDirective(const TY_COMM_TOOL_TOOL_DATA& directive) final;

    RwcConverter m_converter;  // the copy of the current walk
};

}  // namespace lmsx
