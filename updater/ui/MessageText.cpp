/*
 * Builds a notice text piece by piece; the item count tells when a run of numbered items starts or
 * ends.
 */
#include "ui/MessageText.h"

namespace flashlane {

void MessageText::Clear()
{
    m_text.clear();
    m_itemCount = 0;
}

void MessageText::AddLine(const std::string& text)
{
    // This extra line end leaves the blank line after a run, and the reset makes the next run
    // count from 1.
    if (m_itemCount > 0) {
        m_itemCount = 0;
        m_text += "\n";
    }
    if (!m_text.empty()) {
        m_text += "\n";
    }
    m_text += text;
}

void MessageText::AddItem(const std::string& text)
{
    if (m_itemCount == 0) {
        m_text += "\n";
    }
    if (!m_text.empty()) {
        m_text += "\n";
    }
    ++m_itemCount;
    m_text += "  " + std::to_string(m_itemCount) + ".) " + text;
}

}  // namespace flashlane
