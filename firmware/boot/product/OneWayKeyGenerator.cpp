// The keyed file digest over OpenSSL's MD5: the same bytes as the block
// transform of RFC 1321, with the mixing text fed through the ordinary update
// so that the bit count includes it.
#include "boot/product/OneWayKeyGenerator.h"

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "vxworks/ioLib.h"

namespace lmsx {

namespace {

// Shared by every sensor, update service and updater build: a digest made
// with another text matches nothing.
constexpr char kMixingText[] = "lmsx.keyed.digest.mix.2011";
static_assert(sizeof kMixingText - 1 == 26, "the mixing text has 26 characters");

constexpr int kHexDigits = 2 * OneWayKeyGenerator::kDigestBytes;

}  // namespace

// One MD5 computation; inactive before Init, after Final and when OpenSSL
// could not give a context.
struct OneWayKeyGenerator::Context {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    bool active = false;
    ~Context() { EVP_MD_CTX_free(md); }
};

OneWayKeyGenerator::OneWayKeyGenerator() : m_context(new Context) {}

OneWayKeyGenerator::~OneWayKeyGenerator()
{
    delete m_context;
}

void OneWayKeyGenerator::Init()
{
    m_context->active = m_context->md != nullptr && EVP_DigestInit_ex(m_context->md, EVP_md5(), nullptr) == 1;
}

void OneWayKeyGenerator::Update(const unsigned char* bytes, size_t length)
{
    if (bytes == nullptr || length == 0 || !m_context->active) {
        return;
    }
    m_context->active = EVP_DigestUpdate(m_context->md, bytes, length) == 1;
}

void OneWayKeyGenerator::Update(const char* text)
{
    if (text != nullptr) {
        Update(reinterpret_cast<const unsigned char*>(text), std::strlen(text));
    }
}

void OneWayKeyGenerator::Final(unsigned char digest[kDigestBytes])
{
    Update(kMixingText);
    unsigned int written = 0;
    // A computation that never started, or failed, gives the cleared state's zeros.
    if (!m_context->active || EVP_DigestFinal_ex(m_context->md, digest, &written) != 1 ||
        written != kDigestBytes) {
        std::memset(digest, 0, kDigestBytes);
    }
    EVP_MD_CTX_reset(m_context->md);
    m_context->active = false;
}

void OneWayKeyGenerator::Final(char* text, int size)
{
    unsigned char digest[kDigestBytes];
    Final(digest);
    if (text == nullptr || size <= 0) {
        return;
    }
    // size counts digits, not the buffer: 32 writes 32 digits and a terminator.
    const int bytes = std::min(size, kHexDigits) / 2;
    text[0] = '\0';
    for (int i = 0; i < bytes; ++i) {
        std::snprintf(text + 2 * i, 3, "%02x", digest[i]);
    }
}

bool OneWayKeyGenerator::GenerateFileKey(const char* path, char* text, int size)
{
    FILE* file = path != nullptr ? ioFopen(path, "rb") : nullptr;
    if (file == nullptr) {
        return false;
    }
    OneWayKeyGenerator generator;
    generator.Init();
    unsigned char chunk[kReadChunk];
    size_t got = 0;
    // A read error ends the file like its end.
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        generator.Update(chunk, got);
    }
    std::fclose(file);
    generator.Final(text, size);
    return true;
}

}  // namespace lmsx
