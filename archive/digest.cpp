/*
 * Computes SHA-256 through an OpenSSL context, held as an untyped pointer and owned by the hasher
 * from constructor to destructor. Input may arrive in any number of updates. Finishing returns the
 * digest and starts the context afresh, so the same object can hash another message.
 */
#include "vct/digest.h"

#include <openssl/evp.h>

#include <new>

namespace vct {

namespace {

EVP_MD_CTX* contextOf(void* p) {
    return static_cast<EVP_MD_CTX*>(p);
}

}  // namespace

Hasher::Hasher() : context_(EVP_MD_CTX_new()) {
    if (!context_ || EVP_DigestInit_ex(contextOf(context_), EVP_sha256(), nullptr) != 1)
        throw std::bad_alloc();
}

Hasher::~Hasher() {
    EVP_MD_CTX_free(contextOf(context_));
}

void Hasher::update(const void* bytes, std::size_t count) {
    if (count > 0) EVP_DigestUpdate(contextOf(context_), bytes, count);
}

void Hasher::updateLe64(std::uint64_t value) {
    std::uint8_t bytes[8];
    // Least significant byte first whatever the host's byte order: 0x0102 becomes 02 01 and six
    // zeros.
    for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(value >> (8 * i));
    update(bytes, sizeof bytes);
}

Digest Hasher::finish() {
    Digest d{};
    unsigned int length = 0;
    EVP_DigestFinal_ex(contextOf(context_), d.data(), &length);
    EVP_DigestInit_ex(contextOf(context_), EVP_sha256(), nullptr);
    return d;
}

Digest digestOf(std::span<const std::uint8_t> bytes) {
    Hasher h;
    h.update(bytes);
    return h.finish();
}

std::string hexOf(const Digest& digest) {
    static constexpr char Hex[] = "0123456789abcdef";
    std::string s;
    // High half first: 0xA3 becomes "a3".
    for (const std::uint8_t b : digest) s += Hex[b >> 4], s += Hex[b & 15];
    return s;
}

}  // namespace vct
