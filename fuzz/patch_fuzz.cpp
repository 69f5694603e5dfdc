// The patch reader on any bytes, applied to one archive: it never crashes, never reads outside
// the patch, asks for no more memory than the stated limits, and either writes the archive the
// patch says, whole and checked, under OUT, or nothing at all.
//
// The first byte says how the rest is taken, so that mutations reach past the digest that seals
// a patch and the frame that holds its tables: 0 as it is; 1 sealed afresh; 2 with the tables
// (between where the trail says they start and the trail) in plain bytes, compressed and sealed
// here.
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "fuzz_check.h"
#include "patch_format.h"
#include "patch_pair.h"
#include "support/files.h"
#include "vct/compare.h"
#include "vct/patch.h"

using namespace vct;
namespace fs = std::filesystem;

namespace {

const fs::path& root() {
    static const fs::path r = [] {
        std::string pattern = (fs::temp_directory_path() / "quillmere-patch-XXXXXX").string();
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        std::atexit([] { fs::remove_all(root()); });
        fuzz::patchBase().write(fs::path(pattern) / "GAME.VCT");
        return fs::path(pattern);
    }();
    return r;
}

std::uint64_t le64(const std::string& s, std::size_t at) {
    std::uint64_t v = 0;
    for (std::size_t k = 8; k-- > 0;) v = v << 8 | std::uint8_t(s[at + k]);
    return v;
}

// The patch with its trail written afresh around tables from `tablesAt` to the trail.
std::string seal(std::string p, bool compress) {
    namespace f = patchformat;
    if (p.size() < f::HeadLength + f::TrailLength) return p;
    const std::size_t trailAt = p.size() - f::TrailLength;
    std::uint64_t tablesAt = le64(p, trailAt);
    if (tablesAt < f::HeadLength || tablesAt > trailAt) tablesAt = trailAt;
    std::string tables = p.substr(tablesAt, trailAt - tablesAt);
    if (compress) tables = f::compressTables(tables);
    p.resize(tablesAt);
    p += tables;
    const Digest d = f::patchDigest({reinterpret_cast<const std::uint8_t*>(p.data()), p.size()});
    return p + f::trail(tablesAt, tables.size(), d);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& dir = root();
    const fs::path out = dir / "OUT.VCT";
    fs::remove(out);
    if (size == 0) return 0;
    const int mode = data[0] % 3;
    std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (mode > 0) input = seal(std::move(input), mode == 2);
    Patch patch;
    const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(input.data()),
                                              input.size());
    if (!parsePatch(bytes, patch).empty()) return 0;
    for (const bool reverse : {false, true}) {
        ApplyOptions o;
        o.output = out;
        o.reverse = reverse;
        const ApplyResult r = applyPatch(patch, bytes, dir / "GAME.VCT", o);
        const std::vector<std::string> names = testing::namesIn(dir);
        if (!r.ok()) {
            FUZZ_CHECK(r.problems.size() >= 1 && names == std::vector<std::string>{"GAME.VCT"});
            continue;
        }
        FUZZ_CHECK(names == (std::vector<std::string>{"GAME.VCT", "OUT.VCT"}));
        ArchiveImage made;
        FUZZ_CHECK(readImage(out, made).problem == Problem::None);
        const PatchScript& s = reverse ? patch.backward : patch.forward;
        if (r.exact) FUZZ_CHECK(made.whole == s.to.whole && made.size == s.to.size);
        fs::remove(out);
    }
    return 0;
}
