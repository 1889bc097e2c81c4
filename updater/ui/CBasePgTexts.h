#pragma once
// Texts the page's files share: a Latin-1 string for a control and the
// dotted form of the address field's record.
#include <QString>

#include <array>
#include <cstdint>
#include <string>

namespace flashlane {

inline QString DottedAddress(const std::array<uint8_t, 5>& record)
{
    return QString("%1.%2.%3.%4").arg(record[0]).arg(record[1]).arg(record[2]).arg(record[3]);
}

inline QString Wide(const std::string& text)
{
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace flashlane
