#include "tools/output/RccQuotedText.h"

#include <cstring>
#include <vector>

#include "runtime/portstead/RCCEscape.h"
#include "tools/output/CommToolBuffer.h"

namespace lmsx {

bool addRccQuotedText(CommToolBuffer* buffer, const char* bytes, int count)
{
    // The escaped length counts its terminator, except for no bytes at all.
    const int escaped = count > 0 ? rccStrLenWithEscChar(bytes, count) : 1;
    std::vector<char> text(static_cast<size_t>(escaped) + 2, '\0');
    text[0] = '"';
    if (count > 0) {
        rccOutAddEscChar(bytes, count, text.data() + 1, escaped);
    }
    const size_t end = 1 + std::strlen(text.data() + 1);
    text[end] = '"';
    text[end + 1] = '\0';
    return buffer->add_string(text.data());
}

}  // namespace lmsx
