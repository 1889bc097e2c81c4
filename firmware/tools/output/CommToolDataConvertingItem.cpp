// The plain walk of the bead and profile items.
#include "tools/output/CommToolDataConvertingItem.h"

#include "storage/LMSXFileIO.h"

namespace lmsx {

CommToolDataConvertingItem::CommToolDataConvertingItem(const char* className, bool namesInvalidId)
    : CommToolDataPlain(className, namesInvalidId ? Wording::TOOL_NAMING_ID : Wording::TOOL)
{
}

void CommToolDataConvertingItem::beginWalk()
{
    // The member holds an RwcConverter by value, so the directives of one walk share this copy,
    // and a change made to the camera file's converter midway shows only at the next walk.
    m_converter = m_fileIO->GetRwcConverter();
}

bool CommToolDataConvertingItem::writeValueDirective(CommToolBuffer* buffer,
                                                     CommToolDataFormat* format,
                                                     const TY_COMM_TOOL_TOOL_DATA& directive)
{
    // Relies on beginWalk having filled m_converter; before the first walk it is only
    // default-constructed.
    return writeDirective(buffer, format, directive, m_converter);
}

bool CommToolDataConvertingItem::storeValueDirective(const TY_COMM_TOOL_TOOL_DATA& directive)
{
    return storeDirective(directive, m_converter);
}

}  // namespace lmsx
