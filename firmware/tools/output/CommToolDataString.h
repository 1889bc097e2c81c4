#pragma once
// An output item holding one fixed text, written as it is and followed by
// the delimiter. Never stored in the PLC table.
#include "tools/output/CommToolData.h"

namespace lmsx {

class CommToolDataString : public CommToolData {
public:
    // Keeps its own copy of the text; null is taken as the empty text.
    explicit CommToolDataString(const char* text);
    ~CommToolDataString() override;

    // True while the buffer has not overflowed.
    bool add2buffer(CommToolBuffer* buffer, CommToolDataFormat* format) override;

    const char* text() const { return m_text; }

private:
    char* m_text;
};

}  // namespace lmsx
