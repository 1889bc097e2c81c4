/*
 * Lets a fieldbus write replace the expected barcode text, and where given its mask, in a
 * condition list that the binding owns. The condition holds bare pointers, so the tool keeps the
 * characters in its own strings, which must live as long as the list uses them.
 */
#include "tools/inspection/TestTool.h"

#include <cstdio>
#include <cstring>

namespace lmsx {

bool TestTool::IsEthernetUpdatable(int& region, bool& masked)
{
    region = BARCODE_COMPARE_REGION;
    masked = false;
    return m_conditions != nullptr;
}

bool TestTool::UpdateEthernetConstant(const char* text, const char* mask, bool maskGiven, int,
                                      int)
{
    if (m_conditions == nullptr) {
        return false;
    }
    // The text comes from the fieldbus: never read past the longest accepted.
    const size_t length = text ? strnlen(text, MAX_FIELDBUS_TEXT + 1) : 0;
    if (length == 0 || length > MAX_FIELDBUS_TEXT) {
        std::printf(
            "TestTool Error UpdateEthernetConstant() Invalid params - str: %.*s  strLen: %d \n",
            static_cast<int>(MAX_FIELDBUS_TEXT), text ? text : "", static_cast<int>(length));
        return false;
    }
    for (TestCondition& c : *m_conditions) {
        if (c.name == nullptr || std::strcmp(c.name, "result_data_read_from_barcode") != 0) {
            continue;
        }
        m_text.assign(text, length);
        c.first.text = m_text.c_str();
        // A mask counts at exactly the text's length: for 5 characters the scan stops at 6, so 4
        // or 6 are both refused. A stored mask of 5 then stays in force.
        if (maskGiven && mask != nullptr && strnlen(mask, length + 1) == length) {
            m_mask.assign(mask, length);
            c.second.text = m_mask.c_str();
        } else if (c.second.text != nullptr && strnlen(c.second.text, length + 1) != length) {
            c.second.text = nullptr;
        }
        return true;
    }
    return true;
}

}  // namespace lmsx
