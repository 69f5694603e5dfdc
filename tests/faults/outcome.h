// What every failing run must leave behind, checked the same way for every kind of fault.
#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "support/archive_builder.h"

namespace vct::testing {

using Files = std::map<std::string, std::string>;  // file name → contents

inline const std::string CannotReadBox = "box:エラー|ファイルが読めません|48";
inline const std::string CannotWriteBox = "box:エラー|ファイルが書けないよ|48";
inline const std::string CannotCreateBox =
    "box:だめ|ここにはディレクトリつくれないよ。\n出力ディレクトリ先がCD-ROMだったりしない?|0";
inline const std::string WillCreateBox = "box:つくっちゃう|ディレクトリをつくっちゃうよ|0";

// Every entry directly in `dir`; anything but a regular file fails the test.
Files filesIn(const std::filesystem::path& dir);

// Members A.TXT (small), B.TXT (several copy buffers long) and C.TXT, with their contents.
struct ThreeMembers {
    ArchiveBuilder archive;
    std::vector<std::string> names;
    std::vector<std::string> data;
    std::size_t offsetOf(std::size_t member) const;  // where its bytes start in the archive
};
ThreeMembers threeMembers();

// The calls of a run that ended with `box` after listing the first `listed` of `names`: no
// member after those listed, then the caption back to idle.
void expectEndedAt(const std::vector<std::string>& calls, const std::vector<std::string>& names,
                   std::size_t listed, const std::string& box);

// Runs `body` in a forked child and returns the calls it sent back; `body` fills them in.
std::vector<std::string> inChild(const std::function<std::vector<std::string>()>& body);

}  // namespace vct::testing
