#include "support/files.h"

#include <algorithm>
#include <stdexcept>

#include "support/temp_dir.h"

namespace vct::testing {

namespace fs = std::filesystem;

Files filesIn(const fs::path& dir) {
    Files files;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (!entry.is_regular_file() || entry.is_symlink())
            throw std::runtime_error(entry.path().string() + " is not a regular file");
        files[entry.path().filename().string()] = readFile(entry.path());
    }
    return files;
}

std::vector<std::string> namesIn(const fs::path& dir) {
    std::vector<std::string> names;
    if (!fs::exists(dir)) return names;
    for (const auto& entry : fs::directory_iterator(dir))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace vct::testing
