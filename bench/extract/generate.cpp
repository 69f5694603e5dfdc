// Writes the benchmark inputs: each case as a VCT archive and as the same members in a plain
// directory (which the script packs with tar), so every extractor produces identical trees.
// Cases: tiny (many 100-byte members), mixed (16 B to 4 MiB), huge (one member), quad (four
// equal members).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "support/archive_builder.h"
#include "vct/io.h"
#include "vct/vct_format.h"

namespace fs = std::filesystem;

namespace {

constexpr std::uint64_t MinSize = 16;
constexpr std::uint64_t MaxSize = 4ull << 20;

struct Case {
    std::string name;
    char prefix;
    std::string ext;
    std::vector<std::uint64_t> sizes;
};

// Log-uniform sizes until `total` bytes are reached; small totals get small members so that
// a scaled-down run still has many of them.
std::vector<std::uint64_t> mixedSizes(std::uint64_t total, std::mt19937_64& rng) {
    const std::uint64_t top = std::clamp<std::uint64_t>(total / 8, MinSize, MaxSize);
    std::uniform_real_distribution<double> logSize(std::log(double(MinSize)),
                                                   std::log(double(top)));
    std::vector<std::uint64_t> sizes;
    std::uint64_t sum = 0;
    while (sum < total && sizes.size() < vct::MaxMembers) {
        const auto size = static_cast<std::uint64_t>(std::llround(std::exp(logSize(rng))));
        sizes.push_back(std::clamp(size, MinSize, top));
        sum += sizes.back();
    }
    return sizes;
}

// The core's short-write handling, turned into an exception naming the file.
void writeAll(int fd, const std::uint8_t* p, std::size_t n, const fs::path& path) {
    if (vct::writeAll(vct::Io::system(), fd, p, n) != 0)
        throw std::runtime_error("cannot write " + path.string());
}

int create(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw std::runtime_error("cannot create " + path.string());
    return fd;
}

void closeChecked(int fd, const fs::path& path) {
    if (::close(fd) != 0) throw std::runtime_error("cannot close " + path.string());
}

// Unique, sortable names: a prefix letter and five digits.
std::string memberStem(const Case& c, std::size_t i) {
    const std::string digits = std::to_string(i);
    return c.prefix + std::string(5 - std::min<std::size_t>(5, digits.size()), '0') + digits;
}

// The directory goes through the test builder; the data, up to hundreds of MiB, is streamed.
std::string directoryBytes(const Case& c) {
    vct::testing::ArchiveBuilder builder;
    const std::size_t dataStart = builder.headerLength() + (c.sizes.size() + 1) * vct::DirEntrySize;
    std::uint64_t at = dataStart;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
        if (at + c.sizes[i] > INT32_MAX) throw std::runtime_error("archive too large");
        builder.member(memberStem(c, i), c.ext, {}, static_cast<std::int32_t>(at),
                       static_cast<std::int32_t>(c.sizes[i]));
        at += c.sizes[i];
    }
    return builder.bytes();
}

void fill(std::vector<std::uint8_t>& data, std::mt19937_64& rng) {
    for (std::size_t i = 0; i < data.size(); i += 8) {
        const std::uint64_t v = rng();
        std::copy_n(reinterpret_cast<const std::uint8_t*>(&v),
                    std::min<std::size_t>(8, data.size() - i),
                    data.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// Members of a GiB are written in pieces, each to the archive and to the member's own file.
constexpr std::uint64_t Piece = 4ull << 20;

void writeCase(const fs::path& work, const Case& c, std::mt19937_64& rng) {
    const fs::path archive = work / (c.name + ".vct");
    const fs::path tree = work / c.name;
    fs::remove_all(tree);
    fs::create_directories(tree);
    const int out = create(archive);
    const std::string directory = directoryBytes(c);
    writeAll(out, reinterpret_cast<const std::uint8_t*>(directory.data()), directory.size(),
             archive);
    std::vector<std::uint8_t> data;
    for (std::size_t i = 0; i < c.sizes.size(); ++i) {
        const fs::path file = tree / (memberStem(c, i) + "." + c.ext);
        const int fd = create(file);
        for (std::uint64_t left = c.sizes[i]; left > 0;) {
            data.resize(std::min(left, Piece));
            fill(data, rng);
            writeAll(out, data.data(), data.size(), archive);
            writeAll(fd, data.data(), data.size(), file);
            left -= data.size();
        }
        closeChecked(fd, file);
    }
    closeChecked(out, archive);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(
            stderr,
            "usage: %s WORKDIR TINY_MEMBERS MIXED_BYTES HUGE_BYTES QUAD_MEMBER_BYTES SEED\n",
            argv[0]);
        return 2;
    }
    try {
        const fs::path work = argv[1];
        const auto tinyMembers = std::min<std::uint64_t>(std::stoull(argv[2]), vct::MaxMembers);
        std::mt19937_64 rng(std::stoull(argv[6]));
        fs::create_directories(work);
        const Case tiny{"tiny", 'T', "DAT",
                        std::vector<std::uint64_t>(std::max<std::uint64_t>(tinyMembers, 1), 100)};
        const Case mixed{"mixed", 'M', "BIN", mixedSizes(std::stoull(argv[3]), rng)};
        const Case huge{"huge", 'H', "BIN", {std::max<std::uint64_t>(std::stoull(argv[4]), 1)}};
        const Case quad{
            "quad", 'Q', "BIN",
            std::vector<std::uint64_t>(4, std::max<std::uint64_t>(std::stoull(argv[5]), 1))};
        for (const Case& c : {tiny, mixed, huge, quad}) writeCase(work, c, rng);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", argv[0], e.what());
        return 1;
    }
    return 0;
}
