#pragma once
// A dotted IPv4 address read from a list cell, for ordering the sensor list
// numerically by address.
#include <array>
#include <string>

namespace flashlane {

class IPAddressValue {
public:
    // Accepts 7 to 15 characters of four dot-separated decimal parts, each
    // 0 to 255; anything else gives a value that holds no address.
    explicit IPAddressValue(const std::string& text);

    // The part for 0 to 3, -1 otherwise or when the value is not valid.
    int GetPart(int index) const;
    bool IsValid() const { return m_parts[0] >= 0; }
    // False when either value is invalid; else the first differing part decides.
    bool IsLess(const IPAddressValue& other) const;

private:
    std::array<int, 4> m_parts{-1, -1, -1, -1};
};

// The sensor list's comparison for its address column: true only when both
// texts are addresses and the first is lower.
bool IPAddressTextLess(const std::string& a, const std::string& b);

}  // namespace flashlane
