// A private directory for the bytes of a writable mount's changed and new files until the mount
// ends, each under its file's name, so that a directory kept after a failed write-back shows them
// as they were.
#pragma once

#include <string>

namespace cli::mounting {

class Scratch {
public:
    Scratch() = default;
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    // A fresh directory only we can enter, under $TMPDIR or /tmp. 0, or the errno value.
    [[nodiscard]] int make();
    const std::string& path() const { return path_; }

    // A new file for reading and writing, or an unnamed one for an empty `name` (a file removed
    // from the mount while open). The descriptor, or -1 with errno set.
    [[nodiscard]] int create(const std::string& name);
    // Keep the names in step with the mount's; 0, or the errno value.
    [[nodiscard]] int rename(const std::string& from, const std::string& to);
    [[nodiscard]] int remove(const std::string& name);
    // Once the archive holds everything.
    void removeAll();

private:
    std::string path_;
    int fd_ = -1;
};

}  // namespace cli::mounting
