// Archives our own writer makes must extract to exactly the files they were made from, under
// the same names; an archive the writer refuses to make must not appear at all.
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "fuzz_check.h"
#include "support/fake_window.h"
#include "support/files.h"
#include "vct/archive_creator.h"

using namespace vct;
namespace fs = std::filesystem;

namespace {

using testing::Files;

// The input, read as: kind byte, then per file a name length byte, the name, a data length
// byte and the data.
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

// Writes the input's files into `in`; names no file can have are left out.
std::vector<std::string> makeFiles(Reader& r, const fs::path& in, Files& files) {
    std::vector<std::string> paths;
    while (r.left > 0 && paths.size() < 16) {
        const std::string name = r.take(r.byte() % 32);
        const std::string data = r.take(r.byte());
        if (name.empty() || name == "." || name == ".." || files.count(name) ||
            name.find_first_of(std::string("/\0", 2)) != std::string::npos)
            continue;
        std::ofstream f(in / name, std::ios::binary);
        if (!(f << data)) continue;
        files[name] = data;
        paths.push_back(in / name);
    }
    return paths;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path in = root() / "in", out = root() / "out", archive = root() / "made.vct";
    fs::remove_all(in), fs::remove_all(out), fs::remove(archive);
    fs::create_directory(in);
    Reader r{data, size};
    ArchiveHeader header{r.byte() % KindCount, r.take(r.byte() % 64)};
    Files files;
    const std::vector<std::string> paths = makeFiles(r, in, files);

    const CreateResult made = writeArchive(archive, header, fileSources(paths));
    if (made.problem != CreateProblem::None) {
        FUZZ_CHECK(!fs::exists(archive));
        NameField field;
        const bool nameProblem = made.problem == CreateProblem::RefusedName;
        FUZZ_CHECK(!nameProblem ||
                   makeNameField(fs::path(made.path).filename().string(), field) == made.name);
        return 0;
    }
    testing::FakeWindow window;
    window.input = archive;
    window.outDir = out;
    const RunResult result = window.click();
    FUZZ_CHECK(result.outcome == RunOutcome::Completed && result.written == paths.size());
    FUZZ_CHECK(window.messages.size() == 1 && window.messages[0].id == MessageId::WillCreateDir);
    FUZZ_CHECK(testing::filesIn(out) == files);
    return 0;
}
