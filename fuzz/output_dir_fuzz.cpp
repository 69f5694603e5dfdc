// The proposed output directory on arbitrary paths, in both path syntaxes.
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "vct/cp932.h"
#include "vct/output_dir.h"

using namespace vct;

namespace {

// Whether byte i of `path` is where a character begins (never a code page 932 trail byte).
std::vector<bool> starts(std::string_view path, bool windows) {
    std::vector<bool> s(path.size(), true);
    if (!windows) return s;
    for (std::size_t i = 0; i + 1 < path.size(); ++i)
        if (cp932::isLeadByte(static_cast<std::uint8_t>(path[i]))) s[++i] = false;
    return s;
}

bool separator(char c, bool windows) {
    return c == '/' || (windows && c == '\\');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const bool windows = data[0] & 1;
    const std::string_view path(reinterpret_cast<const char*>(data) + 1, size - 1);
    const std::string dir =
        proposedOutputDir(path, windows ? PathSyntax::Windows : PathSyntax::Posix);

    // The result is the path with at most its final component's last extension taken off.
    FUZZ_CHECK(dir.size() <= path.size() && path.substr(0, dir.size()) == dir);
    const auto s = starts(path, windows);
    const std::string_view cut = path.substr(dir.size());
    FUZZ_CHECK(cut.empty() || (cut[0] == '.' && s[dir.size()]));
    for (std::size_t i = dir.size(); i < path.size(); ++i) {
        FUZZ_CHECK(!s[i] || !separator(path[i], windows));
        FUZZ_CHECK(!s[i] || i == dir.size() || path[i] != '.');
    }
    // Nothing is cut when the final component has no dot of its own; a drive is no component.
    const bool drive = windows && path.size() >= 2 && s[1] && path[1] == ':';
    const std::size_t root = drive ? 2 : 0;
    if (drive) FUZZ_CHECK(dir.size() >= root);
    if (cut.empty()) {
        for (std::size_t i = dir.size(); i-- > root && !(s[i] && separator(path[i], windows));)
            FUZZ_CHECK(!s[i] || path[i] != '.');
    }
    return 0;
}
