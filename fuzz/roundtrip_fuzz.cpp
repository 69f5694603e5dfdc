// Repacking gives back what it took. An input whose first byte is below 0x80 is a set of files:
// the archive our writer makes of them extracts to exactly those files, and repacking the
// extraction like it gives the same archive, byte for byte; an archive the writer refuses to
// make must not appear at all. Any other input is, after that byte, an archive: when it extracts
// without a refusal, repacking the extraction like it keeps its header and, in order, the raw
// name field and bytes of every member that left a file.
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "fuzz_check.h"
#include "support/fake_window.h"
#include "support/files.h"
#include "support/round_trip.h"
#include "support/temp_dir.h"
#include "vct/archive_creator.h"

using namespace vct;
namespace fs = std::filesystem;

namespace {

using testing::Files;

// A set of files, read as: kind byte, header length byte, header bytes, then per file a name
// length byte, the name, a data length byte and the data.
struct Reader {
    const std::uint8_t* p;
    std::size_t left;
    std::string take(std::size_t n) {
        n = std::min(n, left);
        std::string s(reinterpret_cast<const char*>(p), n);
        p += n, left -= n;
        return s;
    }
    std::size_t byte() { return left ? (--left, *p++) : 0; }
};

const fs::path& root() {
    static const fs::path r = [] {
        std::string pattern = (fs::temp_directory_path() / "quillmere-roundtrip-XXXXXX").string();
        FUZZ_CHECK(mkdtemp(pattern.data()) != nullptr);
        std::atexit([] { fs::remove_all(root()); });
        return fs::path(pattern);
    }();
    return r;
}

// Writes the input's files into `in`; names no file can have are left out, and so are those of
// our temporaries, which are never packed.
Files makeFiles(Reader& r, const fs::path& in) {
    Files files;
    while (r.left > 0 && files.size() < 16) {
        const std::string name = r.take(r.byte() % 32);
        const std::string data = r.take(r.byte());
        if (name.empty() || name == "." || name == ".." || files.count(name) ||
            name.find_first_of(std::string("/\0", 2)) != std::string::npos)
            continue;
        std::ofstream f(in / name, std::ios::binary);
        if (!(f << data)) continue;
        if (!isTemporaryName(name)) files[name] = data;
    }
    return files;
}

RunResult extract(const fs::path& archive, const fs::path& out) {
    testing::FakeWindow window;
    window.input = archive;
    window.outDir = out;
    return window.click();
}

void ourOwnArchive(Reader r, const fs::path& dir) {
    const fs::path in = dir / "in", out = dir / "out";
    const fs::path made = dir / "made.vct", again = dir / "again.vct";
    fs::create_directory(in);
    ArchiveHeader header{r.byte() % KindCount, r.take(r.byte() % 64)};
    const Files files = makeFiles(r, in);
    std::vector<std::string> paths;
    std::vector<SkippedEntry> skipped;
    FUZZ_CHECK(gatherFiles({in}, paths, skipped).problem == Problem::None);
    FUZZ_CHECK(paths.size() == files.size());

    const CreateResult created = writeArchive(made, header, fileSources(paths));
    if (created.problem != Problem::None) {
        FUZZ_CHECK(!fs::exists(made));
        NameField field;
        FUZZ_CHECK(created.problem == Problem::RefusedName &&
                   makeNameField(fs::path(created.path).filename().string(), field) ==
                       created.name);
        return;
    }
    const RunResult result = extract(made, out);
    FUZZ_CHECK(result.completed() && result.written == paths.size());
    FUZZ_CHECK(testing::filesIn(out) == files);
    FUZZ_CHECK(testing::repackLike(out, made, again).problem == Problem::None);
    FUZZ_CHECK(testing::readFile(again) == testing::readFile(made));
}

void anyArchive(std::string_view bytes, const fs::path& dir) {
    const fs::path old = dir / "old.vct", out = dir / "out", again = dir / "again.vct";
    testing::writeFile(old, std::string(bytes));
    if (!extract(old, out).completed()) return;
    FUZZ_CHECK(testing::repackLike(out, old, again).problem == Problem::None);
    const std::string difference =
        testing::repackDifference(std::string(bytes), testing::readFile(again));
    if (!difference.empty()) std::fprintf(stderr, "%s\n", difference.c_str());
    FUZZ_CHECK(difference.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path dir = root() / "run";
    fs::remove_all(dir);
    fs::create_directory(dir);
    if (size > 0 && data[0] >= 0x80)
        anyArchive(std::string_view(reinterpret_cast<const char*>(data) + 1, size - 1), dir);
    else
        ourOwnArchive(Reader{data, size}, dir);
    return 0;
}
