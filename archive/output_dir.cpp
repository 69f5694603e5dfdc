/*
 * Proposes an output directory for an archive by dropping the last extension from its path, under
 * POSIX or Windows rules. The path is cut into drive, directory and base, views into the caller's
 * text, which are then joined into a new string without the extension.
 */
#include "vct/output_dir.h"

#include <cstdint>
#include <vector>

#include "vct/cp932.h"

namespace vct {

namespace {

struct Split {
    std::string_view drive, directory, base;
};

Split splitPosix(std::string_view path) {
    const auto slash = path.rfind('/');
    const std::size_t start = slash == std::string_view::npos ? 0 : slash + 1;
    std::string_view final = path.substr(start);
    // The dot is sought in the last component only, so /a.d/b stays whole, while /a/b.c.vct gives
    // /a/b.c.
    const auto dot = final.rfind('.');
    if (dot != std::string_view::npos) final = final.substr(0, dot);
    return {{}, path.substr(0, start), final};
}

// Marks the bytes that begin a character, so that a trail byte is never taken for "\", "." or ":".
std::vector<bool> characterStarts(std::string_view path) {
    std::vector<bool> starts(path.size(), false);
    for (std::size_t i = 0; i < path.size(); ++i) {
        starts[i] = true;
        if (cp932::isLeadByte(static_cast<std::uint8_t>(path[i]))) ++i;
    }
    return starts;
}

Split splitWindows(std::string_view path) {
    const auto starts = characterStarts(path);
    // A colon counts as a drive mark only when it is a character of its own.
    const bool hasDrive = path.size() >= 2 && starts[1] && path[1] == ':';
    const std::size_t root = hasDrive ? 2 : 0;
    std::size_t start = root;
    for (std::size_t i = root; i < path.size(); ++i)
        if (starts[i] && (path[i] == '\\' || path[i] == '/')) start = i + 1;
    std::size_t end = path.size();
    for (std::size_t i = path.size(); i-- > start;) {
        if (starts[i] && path[i] == '.') {
            end = i;
            break;
        }
    }
    return {path.substr(0, root), path.substr(root, start - root), path.substr(start, end - start)};
}

}  // namespace

std::string proposedOutputDir(std::string_view archivePath, PathSyntax syntax) {
    const Split s =
        syntax == PathSyntax::Posix ? splitPosix(archivePath) : splitWindows(archivePath);
    // The directory part always ends with its separator, so joining needs none of its own.
    std::string joined;
    // The result only drops bytes, so the path's own length is room enough.
    joined.reserve(archivePath.size());
    joined.append(s.drive).append(s.directory).append(s.base);
    return joined;
}

}  // namespace vct
