#pragma once
// A PC disk that is full below one folder. While a FullDiskBelow lives,
// every statvfs in the process (the one the C++ library's free-space query
// makes) reports no free block for a path in that folder; every other path,
// and every path otherwise, gets the C library's answer.
#include <string>

namespace flashlane_test {

class FullDiskBelow {
public:
    explicit FullDiskBelow(const std::string& folder);
    ~FullDiskBelow();
    FullDiskBelow(const FullDiskBelow&) = delete;
    FullDiskBelow& operator=(const FullDiskBelow&) = delete;
};

}  // namespace flashlane_test
