#pragma once
// A version: major, minor, build, protocol, an optional suffix and its text
// form. Firmware, boot-ROM, hardware and media versions are all of this kind.
// Plain C++ value class: the updater compiles it too.
#include <cstdint>

namespace lmsx {

class LMSXVersionObject {
public:
    static constexpr int kMaxSuffix = 40;
    static constexpr int kMaxText = 80;

    LMSXVersionObject();
    LMSXVersionObject(int32_t major, int32_t minor, int32_t build, const char* suffix, int32_t protocol);
    LMSXVersionObject(const LMSXVersionObject& other);
    LMSXVersionObject& operator=(const LMSXVersionObject& other);

    void ResetVersion();
    void CopyVersion(const LMSXVersionObject& other);
    // False (and reset) for a suffix over 40 characters.
    bool SetVersion(int32_t major, int32_t minor, int32_t build, const char* suffix, int32_t protocol);
    // Parses "major.minor.build[.suffix]"; false (and reset) for an empty text,
    // one over 80 characters, or a suffix over 40.
    bool SetVersion(const char* text);

    int32_t GetMajorVersion() const { return m_Major; }
    int32_t GetMinorVersion() const { return m_Minor; }
    int32_t GetBuildNumber() const { return m_Build; }
    int32_t GetProtocolVersion() const { return m_Protocol; }
    const char* GetSuffix() const { return m_Suffix; }
    const char* GetVersionText() const { return m_VersionText; }
    operator const char*() const { return m_VersionText; }
    int GetVersionTextLength() const;

    bool IsDefined() const;
    bool HasSuffix() const;
    // Containment, not a prefix test: true when text occurs anywhere in the suffix.
    bool DoesSuffixStartWith(const char* text) const;
    bool DoesSuffixMatch(const LMSXVersionObject& other) const;
    bool DoesNumericMatch(const LMSXVersionObject& other) const;
    // This version is older than other (major, minor, build).
    bool DoesNumericProceed(const LMSXVersionObject& other) const;
    // This version is newer than other.
    bool DoesNumericFollow(const LMSXVersionObject& other) const;
    bool operator==(const LMSXVersionObject& other) const;
    bool operator!=(const LMSXVersionObject& other) const { return !(*this == other); }

private:
    int32_t m_Major;
    int32_t m_Minor;
    int32_t m_Build;
    int32_t m_Protocol;
    char m_Suffix[kMaxSuffix + 1];
    char m_VersionText[kMaxText + 1];
};

}  // namespace lmsx
