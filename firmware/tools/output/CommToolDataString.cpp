/*
 * Owns a heap copy of one text from construction to destruction and appends it to the buffer on
 * each add2buffer call.
 */
#include "tools/output/CommToolDataString.h"

#include <cstring>

#include "tools/output/CommToolBuffer.h"

namespace lmsx {

CommToolDataString::CommToolDataString(const char* text)
{
    const char* source = text != nullptr ? text : "";
    // The extra byte makes memcpy carry the terminator along.
    const size_t size = std::strlen(source) + 1;
    m_text = new char[size];
    std::memcpy(m_text, source, size);
}

CommToolDataString::~CommToolDataString() { delete[] m_text; }

bool CommToolDataString::add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format)
{
    buffer->add_string(m_text);
    addDelimiter(buffer, format);
    return !buffer->is_overflowed();
}

}  // namespace lmsx
