// The output directory proposed for an archive: beside it, named after it without its extension.
#pragma once

#include <string>
#include <string_view>

namespace vct {

enum class PathSyntax {
    Posix,    // "/" separates; bytes are not interpreted further
    Windows,  // optional drive "X:", "\" and "/" separate, code page 932 trail bytes are skipped
};

std::string proposedOutputDir(std::string_view archivePath, PathSyntax syntax = PathSyntax::Posix);

}  // namespace vct
