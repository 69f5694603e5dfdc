// SHA-256, the digest that patches and comparisons identify bytes by. It is collision resistant,
// so a patch cannot be made to match a member it was not made from, and with the processor's
// SHA instructions it hashes faster than the disk gives bytes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace vct {

constexpr std::size_t DigestLength = 32;
using Digest = std::array<std::uint8_t, DigestLength>;

class Hasher {
public:
    Hasher();
    ~Hasher();
    Hasher(const Hasher&) = delete;
    Hasher& operator=(const Hasher&) = delete;

    void update(const void* bytes, std::size_t count);
    void update(std::span<const std::uint8_t> bytes) { update(bytes.data(), bytes.size()); }
    void updateLe64(std::uint64_t value);
    // The digest of everything given so far; the hasher starts afresh.
    Digest finish();

private:
    void* context_;
};

Digest digestOf(std::span<const std::uint8_t> bytes);
std::string hexOf(const Digest& digest);

}  // namespace vct
