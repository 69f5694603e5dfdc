// The on-disk layout of a VCT archive: leading bytes, header lengths, directory records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

namespace vct {

constexpr std::size_t SignatureLength = 4;
constexpr std::size_t KindCount = 5;

// Row i of Signatures pairs with row i of HeaderSizes; rows are tried in order.
constexpr std::array<std::array<std::uint8_t, SignatureLength>, KindCount> Signatures{{
    {0x05, 0x43, 0x6F, 0x00},
    {0x01, 0x42, 0x00, 0x00},
    {0x01, 0x53, 0x00, 0x00},
    {0x0C, 0x53, 0xEB, 0x00},
    {0x0F, 0x54, 0xA2, 0x02},
}};
// Header lengths include the four leading bytes.
constexpr std::array<std::size_t, KindCount> HeaderSizes{20, 8, 8, 41, 50};

constexpr std::size_t MaxEntries = 8192;
constexpr std::size_t MaxMembers = MaxEntries - 1;  // the last slot is needed for the terminator

constexpr std::size_t BaseNameLength = 20;
constexpr std::size_t ExtensionLength = 3;
constexpr std::size_t NameFieldLength = 24;  // base name, extension, one uninterpreted byte
// The base name's last byte stays a space in a member's record: anything else ends the directory.
constexpr std::size_t TerminatorByte = BaseNameLength - 1;
constexpr std::size_t MaxStemLength = TerminatorByte;
constexpr std::size_t DirEntrySize = 32;
constexpr std::uint8_t Pad = 0x20;

// Offsets and sizes are signed 32-bit numbers: member data cannot reach past this byte.
constexpr std::int64_t MaxOffset = std::numeric_limits<std::int32_t>::max();

using NameField = std::array<std::uint8_t, NameFieldLength>;

struct DirEntry {
    NameField name{};
    std::int32_t offset = 0;
    std::int32_t size = 0;
};

}  // namespace vct
