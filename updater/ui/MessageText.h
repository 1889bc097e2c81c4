#pragma once
// Multi-line notice texts: plain lines, and runs of numbered items set off
// from the lines around them by one blank line.
#include <string>

namespace flashlane {

class MessageText {
public:
    void Clear();
    void AddLine(const std::string& text);
    // Appends "  n.) text", n counting from 1 since the last plain line.
    void AddItem(const std::string& text);
    bool IsEmpty() const { return m_text.empty(); }
    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
    int m_itemCount = 0;
};

}  // namespace flashlane
