#pragma once
// Test helper: byte strings written as hexadecimal text ("00 1E 61").
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

namespace lmsx::test {

using Bytes = std::vector<uint8_t>;

inline Bytes hexBytes(const std::string& text)
{
    Bytes out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        out.push_back(static_cast<uint8_t>(std::stoul(word, nullptr, 16)));
    }
    return out;
}

}  // namespace lmsx::test
