// The plain walk of the bead and profile items.
#include "tools/output/CommToolDataConvertingItem.h"

#include "storage/LMSXFileIO.h"
#include "vxworks/console.h"

namespace lmsx {

CommToolDataConvertingItem::CommToolDataConvertingItem(const char* className, bool namesInvalidId)
    : m_className(className), m_namesInvalidId(namesInvalidId)
{
}

bool CommToolDataConvertingItem::add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format)
{
    const RwcConverter converter = m_fileIO->GetRwcConverter();
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        switch (directive.type) {
            case COMM_TOOL_TEXT:
                addTextDirective(buffer, format, directive);
                break;
            case COMM_TOOL_EOL:
                addEol(buffer, format);
                break;
            case COMM_TOOL_PARAM:
            case COMM_TOOL_RESULT:
            case COMM_TOOL_STAT:
                if (writeDirective(buffer, format, directive, converter)) {
                    break;
                }
                if (m_namesInvalidId) {
                    conPrintf("%s::add2buffer() ERROR - Invalid TOOLID=%d \n", m_className,
                              static_cast<int>(directive.id));
                } else {
                    conPrintf("%s::add2buffer() ERROR - Invalid TOOLID \n", m_className);
                }
                break;
            default:
                conPrintf("ERROR:  %s::add2buffer() - Invalid data type (%d) \n", m_className,
                          static_cast<int>(directive.type));
                break;
        }
    }
    return true;
}

void CommToolDataConvertingItem::StorePlcData()
{
    const RwcConverter converter = m_fileIO->GetRwcConverter();
    for (const TY_COMM_TOOL_TOOL_DATA& directive : m_directives) {
        switch (directive.type) {
            case COMM_TOOL_TEXT:
                storeTextDirective(directive);
                break;
            case COMM_TOOL_EOL:
                break;
            case COMM_TOOL_PARAM:
            case COMM_TOOL_RESULT:
            case COMM_TOOL_STAT:
                // No location or count check: the table refuses what lies
                // outside it with its own line.
                if (!storeDirective(directive, converter)) {
                    conPrintf("%s::StorePlcData() ERROR - Invalid TOOLID \n", m_className);
                }
                break;
            default:
                conPrintf("ERROR:  %s::StorePlcData() - Invalid data type (%d) \n", m_className,
                          static_cast<int>(directive.type));
                break;
        }
    }
}

}  // namespace lmsx
