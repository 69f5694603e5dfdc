// Archives at the layout's limits: a full directory, members near the end of the signed 32-bit
// range in a sparse file of about 2 GiB, and memory that stays flat however large a member is.
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "outcome.h"
#include "support/fake_window.h"
#include "support/temp_dir.h"
#include "vct/extraction.h"

namespace vct::testing {
namespace {

namespace fs = std::filesystem;

TEST(Scale, AFullDirectoryOf8191Members) {
    ArchiveBuilder archive;
    for (int i = 0; i < 8191; ++i)
        archive.member("M" + std::to_string(i), "DAT", std::to_string(i));
    TempDir tmp;
    archive.write(tmp / "FULL.VCT");
    FakeWindow window;
    window.input = tmp / "FULL.VCT";
    window.outDir = tmp / "out";
    const RunResult result = window.click();
    EXPECT_TRUE(result.completed());
    EXPECT_EQ(result.written, 8191u);
    EXPECT_EQ(window.status, " 8191 / 8191");
    const Files files = filesIn(tmp / "out");
    ASSERT_EQ(files.size(), 8191u);
    EXPECT_EQ(files.at("M0.DAT"), "0");
    EXPECT_EQ(files.at("M8190.DAT"), "8190");
}

// Writes `bytes` at `offset` of a file that is otherwise a hole of `size` bytes.
void sparseFile(const fs::path& path, off_t size,
                const std::vector<std::pair<off_t, std::string>>& parts) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, size), 0);
    for (const auto& [offset, bytes] : parts)
        ASSERT_EQ(::pwrite(fd, bytes.data(), bytes.size(), offset), ssize_t(bytes.size()));
    ASSERT_EQ(::close(fd), 0);
}

struct FarMember {
    const char* what;
    std::int32_t offset, size;
};
void PrintTo(const FarMember& c, std::ostream* os) {
    *os << c.what;
}

class NearTheEndOf32Bits : public ::testing::TestWithParam<FarMember> {};

TEST_P(NearTheEndOf32Bits, ExtractsWhatIsInsideAndRefusesWhatIsNot) {
    constexpr off_t end = INT32_MAX;  // the file's size: the last byte a record can address
    const std::string x(4096, 'x'), y = "the very last bytes";
    const std::int32_t atY = end - static_cast<std::int32_t>(y.size());
    const std::int32_t atX = atY - static_cast<std::int32_t>(x.size()) - 1000;
    ArchiveBuilder archive;
    archive.member("X", "BIN", "", atX, x.size())
        .member("Y", "BIN", "", atY, y.size())
        .member("Z", "BIN", "", GetParam().offset, GetParam().size);
    TempDir tmp;
    sparseFile(tmp / "SPARSE.VCT", end, {{0, archive.bytes()}, {atX, x}, {atY, y}});

    FakeWindow window;
    window.input = tmp / "SPARSE.VCT";
    window.outDir = tmp / "out";
    window.click();
    expectEndedAt(window.calls, {"X.BIN", "Y.BIN", "Z.BIN"}, 3, CannotReadBox);
    EXPECT_EQ(window.messages.back().problem, Problem::OutsideArchive);
    EXPECT_EQ(filesIn(tmp / "out"), (Files{{"X.BIN", x}, {"Y.BIN", y}}));
}

INSTANTIATE_TEST_SUITE_P(Refused, NearTheEndOf32Bits,
                         ::testing::Values(FarMember{"PastTheEndByOne", INT32_MAX - 10, 11},
                                           FarMember{"SumPastInt32", INT32_MAX, INT32_MAX},
                                           FarMember{"NegativeOffset", INT32_MIN, 5}),
                         [](const auto& info) { return std::string(info.param.what); });

// The peak resident size, in KiB, of a child that extracts one member of `size` bytes (a hole,
// so that the archive costs no disk).
long peakKiBExtracting(const fs::path& dir, std::int32_t size) {
    ArchiveBuilder archive;
    archive.member("BIG", "BIN", "", 4096, size);
    sparseFile(dir / "BIG.VCT", 4096 + off_t(size), {{0, archive.bytes()}});
    const auto reply = inChild([&] {
        FakeWindow window;
        window.input = dir / "BIG.VCT";
        window.outDir = dir / "out";
        const RunResult result = window.click();
        rusage usage{};
        ::getrusage(RUSAGE_SELF, &usage);
        const bool whole = fs::file_size(dir / "out" / "BIG.BIN") == std::uintmax_t(size);
        return std::vector<std::string>{result.completed() && whole ? "ok" : "",
                                        std::to_string(usage.ru_maxrss)};
    });
    fs::remove_all(dir / "out");
    EXPECT_EQ(reply.at(0), "ok");
    return std::stol(reply.at(1));
}

// QUILLMERE_BIG_MEMBER_MIB sets the large member (default 64; 500 for the measurement).
TEST(Scale, MemoryStaysFlatWhateverTheMemberSize) {
    const char* big = std::getenv("QUILLMERE_BIG_MEMBER_MIB");
    const std::int32_t bigSize = static_cast<std::int32_t>((big ? std::atol(big) : 64) * MiB);
    TempDir tmp;
    const long small = peakKiBExtracting(tmp.path(), MiB);
    const long large = peakKiBExtracting(tmp.path(), bigSize);
    RecordProperty("peak_kib_1mib", std::to_string(small));
    RecordProperty("peak_kib_big", std::to_string(large));
    std::printf("peak RSS: %ld KiB for 1 MiB, %ld KiB for %d MiB\n", small, large,
                int(bigSize / MiB));
    EXPECT_LT(large - small, 8 * 1024) << "a buffer grows with the member";
}

}  // namespace
}  // namespace vct::testing
