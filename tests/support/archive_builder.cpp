/*
 * Assembles archives byte by byte, so tests can also make ones whose records point outside the
 * file or have negative sizes. Calls on the builder only collect records and settings; bytes()
 * then lays out signature, header, directory and data in that order, filling in the offsets and
 * sizes that no call fixed, and write() puts the result in a file.
 */
#include "support/archive_builder.h"

#include <fstream>
#include <stdexcept>

#include "vct/vct_format.h"

namespace vct::testing {

void putLe32(std::string& out, std::int32_t v) {
    // Shifting unsigned bits makes negative values plain: -5 is written as FB FF FF FF.
    const auto u = static_cast<std::uint32_t>(v);
    for (int shift = 0; shift < 32; shift += 8) out += static_cast<char>((u >> shift) & 0xFF);
}

ArchiveBuilder::ArchiveBuilder(std::size_t kind) : kind_(kind) {}

std::size_t ArchiveBuilder::headerLength() const {
    return HeaderSizes.at(kind_);
}

ArchiveBuilder& ArchiveBuilder::headerBytes(std::string_view bytes) {
    header_ = bytes;
    return *this;
}

ArchiveBuilder& ArchiveBuilder::member(std::string_view stem, std::string_view ext,
                                       std::string data, std::optional<std::int32_t> offset,
                                       std::optional<std::int32_t> size) {
    if (stem.size() > BaseNameLength || ext.size() > ExtensionLength)
        throw std::invalid_argument("stem or extension too long");
    Record r;
    r.name.fill(Pad);
    std::copy(stem.begin(), stem.end(), r.name.begin());
    std::copy(ext.begin(), ext.end(), r.name.begin() + BaseNameLength);
    r.name[23] = 0;
    r.data = std::move(data);
    r.offset = offset;
    r.size = size;
    records_.push_back(std::move(r));
    return *this;
}

// The record brings no data of its own; offset 0 and size 4, for instance, point it at the
// signature.
ArchiveBuilder& ArchiveBuilder::rawRecord(std::string_view nameField, std::int32_t offset,
                                          std::int32_t size) {
    if (nameField.size() != NameFieldLength) throw std::invalid_argument("name field is 24 bytes");
    Record r;
    std::copy(nameField.begin(), nameField.end(), r.name.begin());
    r.offset = offset;
    r.size = size;
    records_.push_back(std::move(r));
    return *this;
}

ArchiveBuilder& ArchiveBuilder::terminator(std::optional<std::uint8_t> mark) {
    terminator_ = mark;
    return *this;
}

std::string ArchiveBuilder::bytes() const {
    std::string out(reinterpret_cast<const char*>(Signatures.at(kind_).data()), SignatureLength);
    std::string rest = header_;
    // Fills a short header up with zeros and cuts a long one, so the directory starts where the
    // kind has it.
    rest.resize(headerLength() - SignatureLength, '\0');
    out += rest;
    // Needed before the first record is written, as data starts here. Kind 3 with two records and
    // a terminator gives 41 + 3 * 32 = 137.
    const std::size_t directoryEnd =
        out.size() + (records_.size() + (terminator_ ? 1 : 0)) * DirEntrySize;
    std::size_t dataAt = directoryEnd;
    std::string data;
    for (const Record& r : records_) {
        out.append(reinterpret_cast<const char*>(r.name.data()), r.name.size());
        putLe32(out, r.offset.value_or(static_cast<std::int32_t>(dataAt)));
        putLe32(out, r.size.value_or(static_cast<std::int32_t>(r.data.size())));
        data += r.data;
        // Moves on even when the record has an offset of its own, since its data is appended all
        // the same.
        dataAt += r.data.size();
    }
    if (terminator_) {
        std::string t(DirEntrySize, '\0');
        t.replace(0, BaseNameLength, BaseNameLength, ' ');
        t[BaseNameLength - 1] = static_cast<char>(*terminator_);
        out += t;
    }
    return out + data;
}

ArchiveBuilder threeMembers() {
    return ArchiveBuilder()
        .member("BG01", "BMP", "first")
        .member("SE1", "WAV", "second!")
        .member("\x95\x5C", "TXT", "third member");
}

void ArchiveBuilder::write(const std::filesystem::path& path) const {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    const std::string b = bytes();
    f.write(b.data(), static_cast<std::streamsize>(b.size()));
    if (!f) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace vct::testing
