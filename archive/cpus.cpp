/*
 * Counts processors from two independent sources, the scheduler's affinity mask and the CPU quotas
 * of the control group hierarchy. For the quotas, the process's group path comes from /proc, then
 * cpu.max is parsed at each level up to the root and the smallest limit kept. Text that is missing
 * or malformed counts as no limit.
 */
#include "cpus.h"

#include <sched.h>

#include <charconv>
#include <fstream>
#include <sstream>
#include <thread>

namespace vct {

namespace {

constexpr const char* CgroupRoot = "/sys/fs/cgroup";

std::string contents(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return in ? text.str() : std::string();
}

// A whole number at the start of `text`, the rest after it; false when there is none.
bool number(std::string_view& text, unsigned long long& value) {
    const auto [end, e] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (e != std::errc() || end == text.data()) return false;
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return true;
}

}  // namespace

unsigned cpusOfQuota(std::string_view cpuMax) {
    unsigned long long quota = 0, period = 0;
    // "max 100000" ends here, as it does not start with a digit.
    if (!number(cpuMax, quota) || !cpuMax.starts_with(' ')) return 0;
    cpuMax.remove_prefix(1);
    if (!number(cpuMax, period) || period == 0 || quota == 0) return 0;
    if (!cpuMax.empty() && cpuMax != "\n") return 0;
    // "150000 100000" gives 1 + 1 = 2; testing the remainder rounds up without a sum that could
    // overflow.
    const unsigned long long cpus = quota / period + (quota % period != 0);
    return cpus > 0xFFFF ? 0xFFFF : static_cast<unsigned>(cpus);
}

std::string unifiedCgroup(std::string_view procSelfCgroup) {
    while (!procSelfCgroup.empty()) {
        const std::size_t end = procSelfCgroup.find('\n');
        const std::string_view line = procSelfCgroup.substr(0, end);
        // Keeps the leading slash: "0::/a/b" gives "/a/b".
        if (line.starts_with("0::/")) return std::string(line.substr(3));
        if (end == std::string_view::npos) break;
        procSelfCgroup.remove_prefix(end + 1);
    }
    return {};
}

// A limit may be set on any cgroup above this one too, as a container's often is.
unsigned cgroupCpus() {
    std::string path = unifiedCgroup(contents("/proc/self/cgroup"));
    if (path.empty()) return 0;
    unsigned fewest = 0;
    for (;;) {
        const unsigned cpus = cpusOfQuota(contents(CgroupRoot + path + "/cpu.max"));
        if (cpus > 0 && (fewest == 0 || cpus < fewest)) fewest = cpus;
        if (path == "/") return fewest;
        const std::size_t slash = path.rfind('/');
        // Goes from "/a/b" to "/a" to "/": the first slash stays, since the test above ends the
        // loop only on "/".
        path.resize(slash == 0 ? 1 : slash);
    }
}

unsigned allowedCpus() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<unsigned>(CPU_COUNT(&set));
    // Reached when the mask cannot be read; this count may itself be 0, meaning unknown.
    const unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? all : 1;
}

}  // namespace vct
