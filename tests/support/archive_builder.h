// Builds VCT archives for tests, byte by byte, including broken ones.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vct::testing {

class ArchiveBuilder {
public:
    explicit ArchiveBuilder(std::size_t kind = 0);

    // Bytes 4 and on of the header; padded with zeros or cut to the kind's header length.
    ArchiveBuilder& headerBytes(std::string_view bytes);
    // A member whose base name is `stem` padded with spaces to 20 bytes, and extension `ext`
    // (3 bytes). Its data is placed after the directory unless `offset`/`size` say otherwise.
    ArchiveBuilder& member(std::string_view stem, std::string_view ext, std::string data,
                           std::optional<std::int32_t> offset = {},
                           std::optional<std::int32_t> size = {});
    // A record taken as it stands: 24 name bytes, offset, size. It carries no data of its own.
    ArchiveBuilder& rawRecord(std::string_view nameField, std::int32_t offset, std::int32_t size);
    // The record that ends the directory: byte 19 set to `mark`. Without a call, 'Z' is used;
    // `std::nullopt` writes none (the directory then runs into the data or the end of the file).
    ArchiveBuilder& terminator(std::optional<std::uint8_t> mark);

    std::string bytes() const;
    void write(const std::filesystem::path& path) const;

    std::size_t headerLength() const;
    std::size_t memberCount() const { return records_.size(); }

private:
    struct Record {
        std::array<std::uint8_t, 24> name{};
        std::string data;
        std::optional<std::int32_t> offset, size;
    };
    std::size_t kind_;
    std::string header_;
    std::vector<Record> records_;
    std::optional<std::uint8_t> terminator_ = 'Z';
};

// BG01.BMP "first", SE1.WAV "second!" and 表.TXT "third member", whose trail byte is 0x5C.
ArchiveBuilder threeMembers();

// Appends `v` as 4 little-endian bytes.
void putLe32(std::string& out, std::int32_t v);

}  // namespace vct::testing
