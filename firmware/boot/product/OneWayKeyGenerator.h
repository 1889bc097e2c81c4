#pragma once
// The keyed file digest: MD5 of the data followed by a fixed mixing text, in
// lower-case hexadecimal. The sensor prints it and the updater computes it to
// verify installed files; both must use the same mixing text.
#include <cstddef>
#include <cstdint>

namespace lmsx {

class OneWayKeyGenerator {
public:
    static constexpr int kDigestBytes = 16;
    static constexpr int kReadChunk = 1000;

    OneWayKeyGenerator();
    virtual ~OneWayKeyGenerator();
    OneWayKeyGenerator(const OneWayKeyGenerator&) = delete;
    OneWayKeyGenerator& operator=(const OneWayKeyGenerator&) = delete;

    void Init();
    // Null or zero length adds nothing.
    void Update(const unsigned char* bytes, size_t length);
    void Update(const char* text);
    // Adds the mixing text, finishes, writes 16 bytes and clears the state.
    void Final(unsigned char digest[kDigestBytes]);
    // As above, then writes min(size, 32) / 2 digest bytes as "%02x" pairs.
    void Final(char* text, int size);

    // Digest of a file's contents as text; false, text untouched, when the
    // file cannot be opened.
    static bool GenerateFileKey(const char* path, char* text, int size);

private:
    struct Context;
    Context* m_context;
};

}  // namespace lmsx
