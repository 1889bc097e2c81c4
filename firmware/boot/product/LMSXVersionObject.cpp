// Version values: setting from numbers or text, and comparing.
#include "boot/product/LMSXVersionObject.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "vxworks/sensorAtoi.h"

namespace lmsx {

// Keeps a version as numbers, a suffix and a display text that are set together. The constructors
// and setters all go through ResetVersion or CopyVersion, so a rejected input leaves the reset
// state and not the previous value. Comparisons read the numbers and the suffix but not the text,
// so two versions with different texts can be equal. Ordering uses major, minor and build alone.
LMSXVersionObject::LMSXVersionObject()
{
    ResetVersion();
}

LMSXVersionObject::LMSXVersionObject(int32_t major, int32_t minor, int32_t build, const char* suffix,
                                     int32_t protocol)
{
    SetVersion(major, minor, build, suffix, protocol);
}

LMSXVersionObject::LMSXVersionObject(const LMSXVersionObject& other)
{
    CopyVersion(other);
}

LMSXVersionObject& LMSXVersionObject::operator=(const LMSXVersionObject& other)
{
    if (this != &other) {
        CopyVersion(other);
    }
    return *this;
}

// A reset version still has the text "0.0.0", so a text length above zero does not show that a
// version was set; IsDefined does.
void LMSXVersionObject::ResetVersion()
{
    m_Major = 0;
    m_Minor = 0;
    m_Build = 0;
    m_Protocol = 0;
    std::memset(m_Suffix, 0, sizeof m_Suffix);
    std::memset(m_VersionText, 0, sizeof m_VersionText);
    std::snprintf(m_VersionText, sizeof m_VersionText, "0.0.0");
}

void LMSXVersionObject::CopyVersion(const LMSXVersionObject& other)
{
    m_Major = other.m_Major;
    m_Minor = other.m_Minor;
    m_Build = other.m_Build;
    m_Protocol = other.m_Protocol;
    std::memcpy(m_Suffix, other.m_Suffix, sizeof m_Suffix);
    std::memcpy(m_VersionText, other.m_VersionText, sizeof m_VersionText);
}

bool LMSXVersionObject::SetVersion(int32_t major, int32_t minor, int32_t build, const char* suffix, int32_t protocol)
{
    // Runs before suffix is read, so suffix must not point into this object's own buffers.
    ResetVersion();
    const char* given = suffix != nullptr ? suffix : "";
    if (std::strlen(given) > kMaxSuffix) {
        return false;
    }
    m_Major = major;
    m_Minor = minor;
    m_Build = build;
    m_Protocol = protocol;
    std::snprintf(m_Suffix, sizeof m_Suffix, "%s", given);
    // Three unsigned numbers and a 40-character suffix always fit in 80.
    if (m_Suffix[0] == '\0') {
        std::snprintf(m_VersionText, sizeof m_VersionText, "%u.%u.%u", static_cast<unsigned>(major),
                      static_cast<unsigned>(minor), static_cast<unsigned>(build));
    } else {
        std::snprintf(m_VersionText, sizeof m_VersionText, "%u.%u.%u.%s", static_cast<unsigned>(major),
                      static_cast<unsigned>(minor), static_cast<unsigned>(build), m_Suffix);
    }
    return true;
}

bool LMSXVersionObject::SetVersion(const char* text)
{
    ResetVersion();
    if (text == nullptr) {
        return false;
    }
    const size_t length = std::strlen(text);
    if (length == 0 || length > kMaxText) {
        return false;
    }

    // Fields between dots; empty fields are skipped ("2..7" is 2 and 7).
    std::string copy(text);
    int32_t* const numbers[] = {&m_Major, &m_Minor, &m_Build};
    int fields = 0;
    char* rest = nullptr;
    // At most four fields are taken: "1.2.3.beta.7" gives 1, 2, 3 and the suffix "beta", while
    // m_VersionText keeps the whole input.
    for (char* field = strtok_r(copy.data(), ".", &rest); field != nullptr && fields < 4;
         field = strtok_r(nullptr, ".", &rest), ++fields) {
        if (fields < 3) {
            *numbers[fields] = sensorAtoi(field);
        } else if (std::strlen(field) > kMaxSuffix) {
            // The three numbers are already stored by now and must be cleared again.
            ResetVersion();
            return false;
        } else {
            std::snprintf(m_Suffix, sizeof m_Suffix, "%s", field);
        }
    }
    // A text made only of dots yields no field, so it goes to sensorAtoi whole.
    if (fields == 0) {
        m_Major = sensorAtoi(text);
    }
    std::snprintf(m_VersionText, sizeof m_VersionText, "%s", text);
    return true;
}

int LMSXVersionObject::GetVersionTextLength() const
{
    return static_cast<int>(std::strlen(m_VersionText));
}

bool LMSXVersionObject::IsDefined() const
{
    // The protocol does not count, nor do negative numbers: 0.0.0 with protocol 5 and no suffix is
    // undefined.
    return m_Major > 0 || m_Minor > 0 || m_Build > 0 || HasSuffix();
}

bool LMSXVersionObject::HasSuffix() const
{
    return m_Suffix[0] != '\0';
}

bool LMSXVersionObject::DoesSuffixStartWith(const char* text) const
{
    // A null or empty text is found in every suffix, even an empty one, so the answer is then
    // true.
    return std::strstr(m_Suffix, text != nullptr ? text : "") != nullptr;
}

bool LMSXVersionObject::DoesSuffixMatch(const LMSXVersionObject& other) const
{
    return std::strcmp(m_Suffix, other.m_Suffix) == 0;
}

bool LMSXVersionObject::DoesNumericMatch(const LMSXVersionObject& other) const
{
    return m_Major == other.m_Major && m_Minor == other.m_Minor && m_Build == other.m_Build;
}

bool LMSXVersionObject::DoesNumericProceed(const LMSXVersionObject& other) const
{
    // The first number that differs decides: 2.9.9 precedes 3.0.0 because 2 < 3, and the rest is
    // not compared.
    if (m_Major != other.m_Major) {
        return m_Major < other.m_Major;
    }
    if (m_Minor != other.m_Minor) {
        return m_Minor < other.m_Minor;
    }
    return m_Build < other.m_Build;
}

bool LMSXVersionObject::DoesNumericFollow(const LMSXVersionObject& other) const
{
    // Swapping the operands keeps both tests strict: with equal numbers neither version proceeds
    // or follows.
    return other.DoesNumericProceed(*this);
}

bool LMSXVersionObject::operator==(const LMSXVersionObject& other) const
{
    // Versions parsed from "2..7" and "2.7" are equal here, since both hold 2, 7 and 0.
    return DoesNumericMatch(other) && m_Protocol == other.m_Protocol && DoesSuffixMatch(other);
}

}  // namespace lmsx
