/*
 * Ends a line of output with the format's EOL string and reports overflow.
 */
#include "tools/output/CommToolDataEOL.h"

#include "tools/output/CommToolBuffer.h"

namespace lmsx {

bool CommToolDataEOL::add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format)
{
    addEol(buffer, format);
    return !buffer->is_overflowed();
}

}  // namespace lmsx
