#include "ui/IPAddressValue.h"

namespace flashlane {

IPAddressValue::IPAddressValue(const std::string& text)
{
    if (text.size() < 7 || text.size() > 15) {
        return;
    }
    std::array<int, 4> parts{};
    size_t partIndex = 0;
    size_t digits = 0;
    int value = 0;
    // The added dot ends the fourth part as the others are ended; a fifth part finds partIndex at
    // 4 and is refused.
    for (const char c : text + ".") {
        if (c == '.') {
            if (digits == 0 || value > 255 || partIndex == parts.size()) {
                return;
            }
            parts[partIndex++] = value;
            digits = 0;
            value = 0;
        } else if (c >= '0' && c <= '9') {
            ++digits;
            value = value * 10 + (c - '0');
            // Held at 256, so a long run of digits stays out of range without overflowing int.
            if (value > 255) {
                value = 256;
            }
        } else {
            return;
        }
    }
    if (partIndex == parts.size()) {
        m_parts = parts;
    }
}

int IPAddressValue::GetPart(int index) const
{
    return index >= 0 && index < 4 ? m_parts[static_cast<size_t>(index)] : -1;
}

bool IPAddressValue::IsLess(const IPAddressValue& other) const
{
    if (!IsValid() || !other.IsValid()) {
        return false;
    }
    return m_parts < other.m_parts;
}

bool IPAddressTextLess(const std::string& a, const std::string& b)
{
    return IPAddressValue(a).IsLess(IPAddressValue(b));
}

}  // namespace flashlane
