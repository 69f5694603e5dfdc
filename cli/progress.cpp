/*
 * Draws a progress bar on stderr by rewriting one line in place. update() and clear() share
 * shown_, which tells whether a bar is on the line now.
 */
#include "cli/progress.h"

#include <cstdio>

#include "vct/messages.h"

namespace cli {

namespace {

constexpr int BarWidth = 30;
// Redrawing for every member of thousands of tiny ones would cost more than writing them.
constexpr auto FrameTime = std::chrono::milliseconds(50);

}  // namespace

std::string humanBytes(std::uint64_t bytes) {
    static constexpr const char* units[] = {"B", "KiB", "MiB", "GiB", "TiB"};
    double value = static_cast<double>(bytes);
    std::size_t unit = 0;
    while (value >= 1024 && unit + 1 < std::size(units)) value /= 1024, ++unit;
    char text[32];
    // Whole bytes get no decimals: 1023 gives "1023 B", 1536 gives "1.5 KiB".
    std::snprintf(text, sizeof text, unit == 0 ? "%.0f %s" : "%.1f %s", value, units[unit]);
    return text;
}

void Progress::update(std::size_t done, std::size_t members, std::uint64_t bytes) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    // The first bar, the first after clear() and the final one are drawn whatever the time.
    if (shown_ && done != members && now - last_ < FrameTime) return;
    last_ = now;
    // 7 of 20 gives 7 * 30 / 20 = 10 marks; no members at all gives a full bar. `done` must not
    // exceed `members`, or the count of dashes turns negative.
    const int filled = members ? static_cast<int>(done * BarWidth / members) : BarWidth;
    const std::string bar = std::string(filled, '#') + std::string(BarWidth - filled, '-');
    std::fprintf(stderr, "\r[%s]%s  %s\033[K", bar.c_str(),
                 vct::progressText(done, members).c_str(), humanBytes(bytes).c_str());
    std::fflush(stderr);
    shown_ = true;
}

void Progress::clear() {
    if (!shown_) return;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    shown_ = false;
}

}  // namespace cli
