/*
 * Steps through the sections of an INI file, one target each, for a set number of cycles. Load
 * fills the sections and rewinds the index; NextTarget reads the section at the index without
 * moving on, and Advance moves the index and counts a cycle down when it wraps. The cycle count is
 * set apart from the file, by AddCycle and RemoveCycle, and Abort clears both.
 */
#include "ui/RegressionRun.h"

#include <cstdio>

namespace flashlane {

bool RegressionRun::Load(const std::string& path)
{
    m_RegressionFile.m_Sections.clear();
    if (!m_RegressionFile.LoadFile(path.c_str())) {
        // The name stays so that the display still says which file was chosen.
        m_RegressionFile.m_Sections.clear();
        return false;
    }
    m_nRegressionIndex = 0;
    return true;
}

void RegressionRun::AddCycle()
{
    // Advance can take the count below zero; lifting it first makes one call always give at least
    // one cycle.
    if (m_nCyclesRemaining < 0) {
        m_nCyclesRemaining = 0;
    }
    ++m_nCyclesRemaining;
}

void RegressionRun::RemoveCycle()
{
    if (--m_nCyclesRemaining < 0) {
        m_nCyclesRemaining = 0;
    }
}

bool RegressionRun::ParseSectionAddress(const std::string& text, std::array<uint8_t, 4>& bytes)
{
    size_t start = 0;
    for (size_t part = 0; part < bytes.size(); ++part) {
        // The last part takes all remaining text, so in "1.2.3.4.5" it is "4.5" and fails the
        // digit test.
        const size_t end = part < 3 ? text.find('.', start) : text.size();
        // Three digits at most keep the value within 999, so the sum below cannot overflow. An
        // empty part, as in "1..2.3", fails here too.
        if (end == std::string::npos || end == start || end - start > 3) {
            return false;
        }
        int value = 0;
        for (size_t i = start; i < end; ++i) {
            if (text[i] < '0' || text[i] > '9') {
                return false;
            }
            value = value * 10 + (text[i] - '0');
        }
        if (value > 255) {
            return false;
        }
        // Parts are stored as they pass, so after a false return the leading bytes may already be
        // changed.
        bytes[part] = static_cast<uint8_t>(value);
        start = end + 1;
    }
    return true;
}

RegressionRun::Next RegressionRun::NextTarget(RegressionTarget& target)
{
    target = RegressionTarget{};
    if (m_nRegressionIndex >= m_RegressionFile.GetTotalSections()) {
        return Next::None;
    }
    lmsx::INISection& section = m_RegressionFile.m_Sections[static_cast<size_t>(m_nRegressionIndex)];
    // Without a Local entry the target keeps its default, "C:".
    if (const lmsx::INIEntry* local = section.GetEntry("Local")) {
        target.local = local->GetValue();
    }
    const lmsx::INIEntry* root = section.GetEntry("Root");
    // A section without Root gives the same answer as the end of the list.
    if (root == nullptr) {
        return Next::None;
    }
    target.root = root->GetValue();
    if (!ParseSectionAddress(section.GetSectionID(), target.address)) {
        return Next::NotAnAddress;
    }
    return Next::Target;
}

bool RegressionRun::Advance()
{
    // With two sections and two cycles, successive calls return true, true, true and false: the
    // second and fourth wrap the index and lower the count.
    ++m_nRegressionIndex;
    if (m_nRegressionIndex >= m_RegressionFile.GetTotalSections()) {
        m_nRegressionIndex = 0;
        --m_nCyclesRemaining;
    }
    return m_nCyclesRemaining > 0;
}

void RegressionRun::Abort()
{
    m_bRegressionRunning = false;
    m_nCyclesRemaining = 0;
    m_nRegressionIndex = 0;
    m_RegressionFile.m_Sections.clear();
}

std::string RegressionRun::CycleDisplay(const char* state) const
{
    char text[600];
    // A file name is shown even at zero cycles. snprintf cuts text that does not fit the buffer.
    if (FileName()[0] != '\0') {
        std::snprintf(text, sizeof text, "\n\n\nCycles Remaining = %li\n'%s'\n{%s}",
                      static_cast<long>(m_nCyclesRemaining), FileName(), state);
    } else if (m_nCyclesRemaining > 0) {
        std::snprintf(text, sizeof text, "\n\n\nCycles Remaining = %li\n<NO TEST FILE>\n{%s}",
                      static_cast<long>(m_nCyclesRemaining), state);
    } else {
        return "";
    }
    return text;
}

}  // namespace flashlane
