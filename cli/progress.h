// A one-line progress bar on a terminal: members handled, the window's count text, bytes.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

namespace cli {

class Progress {
public:
    // Draws nothing unless `enabled`.
    explicit Progress(bool enabled) : enabled_(enabled) {}
    ~Progress() { clear(); }
    Progress(const Progress&) = delete;
    Progress& operator=(const Progress&) = delete;

    // `done` of `members` handled, `bytes` written so far.
    void update(std::size_t done, std::size_t members, std::uint64_t bytes);
    // Removes the bar so that a line can be printed; the next update draws it again.
    void clear();

private:
    bool enabled_;
    bool shown_ = false;
    std::chrono::steady_clock::time_point last_{};
};

// "1.5 MiB"
std::string humanBytes(std::uint64_t bytes);

}  // namespace cli
