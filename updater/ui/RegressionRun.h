#pragma once
// The update page's regression-test mode: a file of target sensors (one
// section per sensor address, keys Local and Root) run through a number of
// connect-and-update cycles without operator dialogs.
#include <array>
#include <cstdint>
#include <string>

#include "boot/modloader/INIFile.h"

namespace flashlane {

struct RegressionTarget {
    std::string local = "C:";
    std::string root;
    std::array<uint8_t, 4> address{};
};

class RegressionRun {
public:
    enum class Next { None, Target, NotAnAddress };

    bool IsActive() const { return m_nCyclesRemaining > 0; }
    int32_t CyclesRemaining() const { return m_nCyclesRemaining; }
    int32_t Index() const { return m_nRegressionIndex; }
    const char* FileName() const { return m_RegressionFile.GetFileName(); }
    bool m_bRegressionRunning = false;

    // Sections emptied, the name kept even when the file cannot be read.
    bool Load(const std::string& path);
    void AddCycle();
    void RemoveCycle();
    // The section at the index: Target when it has a Root and its name is a
    // sensor address; NotAnAddress for any other name (never 0.0.0.0).
    Next NextTarget(RegressionTarget& target);
    // After a successful update: true while cycles remain.
    bool Advance();
    void Abort();
    // The cycle display for the state, or empty when nothing is to be shown.
    std::string CycleDisplay(const char* state) const;
    // Strict dotted decimal: four parts of one to three digits, each at most 255.
    static bool ParseSectionAddress(const std::string& text, std::array<uint8_t, 4>& bytes);

private:
    int32_t m_nCyclesRemaining = 0;
    int32_t m_nRegressionIndex = 0;
    lmsx::INIFile m_RegressionFile;
};

}  // namespace flashlane
