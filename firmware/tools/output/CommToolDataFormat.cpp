/*
 * Builds the end-of-line and delimiter strings that shape a tool's text output. The end of line
 * sits in a fixed three-byte array, while the delimiter is a heap copy that the object owns,
 * replaces and frees. The delimiter word EOL is resolved at the moment it is set, so a later
 * change of the end of line does not reach it.
 */
#include "tools/output/CommToolDataFormat.h"

#include <cstring>

namespace lmsx {

namespace {

// A NUL-terminated copy of the first n bytes of text.
char* copyText(const char* text, int n)
{
    char* copy = new char[static_cast<size_t>(n) + 1];
    std::memcpy(copy, text, static_cast<size_t>(n));
    copy[n] = '\0';
    return copy;
}

}  // namespace

CommToolDataFormat::CommToolDataFormat() = default;

CommToolDataFormat::~CommToolDataFormat() { delete[] m_delimiter; }

void CommToolDataFormat::set_eol_string(TY_EOL_TYPE type)
{
    switch (type) {
    case EOL_CR_LF:
        m_eol[0] = '\r';
        m_eol[1] = '\n';
        m_eolLength = 2;
        break;
    case EOL_LF_CR:
        m_eol[0] = '\n';
        m_eol[1] = '\r';
        m_eolLength = 2;
        break;
    case EOL_CR:
        m_eol[0] = '\r';
        m_eolLength = 1;
        break;
    case EOL_LF:
        m_eol[0] = '\n';
        m_eolLength = 1;
        break;
    default:
        return;
    }
    // Cuts the string to its new length: going from CR LF to CR alone leaves "\r", not "\r"
    // followed by the old LF.
    m_eol[m_eolLength] = '\0';
    m_eolType = type;
}

void CommToolDataFormat::set_delimiter_string(const char* text)
{
    delete[] m_delimiter;
    m_delimiter = nullptr;
    m_delimiterLength = 0;
    if (text == nullptr) {
        return;
    }
    if (std::strcmp(text, "EOL") == 0) {
        m_delimiterLength = m_eolLength;
        m_delimiter = copyText(m_eol, m_eolLength);
        return;
    }
    m_delimiterLength = static_cast<int>(std::strlen(text));
    m_delimiter = copyText(text, m_delimiterLength);
}

}  // namespace lmsx
