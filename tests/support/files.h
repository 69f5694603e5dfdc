// What a test finds in a directory, and the sizes tests build their archives with.
#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace vct::testing {

constexpr std::size_t MiB = 1 << 20;

using Files = std::map<std::string, std::string>;  // file name → contents

// Every entry directly in `dir` with its contents; anything but a regular file throws, so a
// link or a directory left behind fails the test.
Files filesIn(const std::filesystem::path& dir);

// The names of every entry directly in `dir`, whatever it is, sorted; none for a missing `dir`.
std::vector<std::string> namesIn(const std::filesystem::path& dir);

// What stands at each entry of `dir`, links not followed: its type, inode, device numbers and
// link text, so that a node or a link replaced by a file shows.
std::map<std::string, std::string> entriesIn(const std::filesystem::path& dir);

// Entries that are not regular files, for the places where only a regular file may be replaced.
enum class Node { Directory, Fifo, Socket, Device, DanglingLink };
const char* nameOf(Node node);
// False where the system lets this process make no device node (a container without the right).
[[nodiscard]] bool makeNode(const std::filesystem::path& path, Node node);

// Writes `bytes` over the start of the file in place and puts its modification time back, as a
// program may: only the change time tells. Waits first, so that the change time moves even where
// the clock is coarse. False when a step failed.
[[nodiscard]] bool rewriteInPlaceKeepingTheTime(const std::filesystem::path& path,
                                                const std::string& bytes);

}  // namespace vct::testing
