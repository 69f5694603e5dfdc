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

}  // namespace vct::testing
