// Patches made from any two archives, applied to any third: the archive a patch was made from
// becomes the other one byte for byte and back again; any other is patched or refused, and a
// refusal writes nothing. Input: the length of OLD (2 bytes), OLD, the length of NEW (2 bytes),
// NEW, then pairs of a position and a byte that, XORed into OLD, make the third archive.
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "fuzz_check.h"
#include "support/files.h"
#include "support/temp_dir.h"
#include "vct/compare.h"
#include "vct/patch.h"

using namespace vct;
namespace fs = std::filesystem;

namespace {

const fs::path& root() {
    static const fs::path r = [] {
        std::string pattern = (fs::temp_directory_path() / "quillmere-patches-XXXXXX").string();
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        std::atexit([] { fs::remove_all(root()); });
        return fs::path(pattern);
    }();
    return r;
}

struct Reader {
    const std::uint8_t* p;
    std::size_t left;
    std::string take(std::size_t n) {
        n = std::min(n, left);
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n, left -= n;
        return s;
    }
    std::size_t le16() {
        const std::string b = take(2);
        return b.size() < 2 ? 0 : std::uint8_t(b[0]) | std::uint8_t(b[1]) << 8;
    }
};

void put(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Applies FIX.QMP to `archive` into `out`: refused with nothing written, or written.
bool apply(const fs::path& archive, const fs::path& out, bool reverse) {
    const std::vector<std::string> before = testing::namesIn(root());
    ApplyOptions o;
    o.output = out;
    o.reverse = reverse;
    const ApplyResult r = applyPatch(root() / "FIX.QMP", archive, o);
    if (!r.ok()) FUZZ_CHECK(testing::namesIn(root()) == before);
    return r.ok();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path& dir = root();
    for (const std::string& name : testing::namesIn(dir)) fs::remove(dir / name);
    Reader r{data, size};
    const std::string older = r.take(r.le16()), newer = r.take(r.le16());
    std::string third = older;
    while (r.left >= 3 && !third.empty()) {
        const std::size_t at = r.le16() % third.size();
        third[at] = static_cast<char>(third[at] ^ r.take(1)[0]);
    }
    put(dir / "OLD.VCT", older);
    put(dir / "NEW.VCT", newer);
    put(dir / "THIRD.VCT", third);
    if (!createPatch(dir / "OLD.VCT", dir / "NEW.VCT", dir / "FIX.QMP", true).empty()) {
        FUZZ_CHECK(!fs::exists(dir / "FIX.QMP"));
        return 0;
    }
    if (older != newer) {
        FUZZ_CHECK(apply(dir / "OLD.VCT", dir / "OUT.VCT", false));
        FUZZ_CHECK(testing::readFile(dir / "OUT.VCT") == newer);
        FUZZ_CHECK(apply(dir / "OUT.VCT", dir / "BACK.VCT", true));
        FUZZ_CHECK(testing::readFile(dir / "BACK.VCT") == older);
    }
    if (third != older && apply(dir / "THIRD.VCT", dir / "THIRD-OUT.VCT", false)) {
        ArchiveImage made;
        FUZZ_CHECK(readImage(dir / "THIRD-OUT.VCT", made).problem == Problem::None);
    }
    return 0;
}
