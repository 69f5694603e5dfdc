// How many processors this process may use: its affinity mask and its cgroup's CPU quota.
#pragma once

#include <string>
#include <string_view>

namespace vct {

// The processors a cgroup's cpu.max ("QUOTA PERIOD", microseconds) gives, rounded up since a
// fraction of one still does work; 0 when it sets no limit ("max ...") or cannot be read.
unsigned cpusOfQuota(std::string_view cpuMax);

// The unified hierarchy's path of the process's cgroup in /proc/self/cgroup's text (its "0::"
// line), or empty when there is none.
std::string unifiedCgroup(std::string_view procSelfCgroup);

// The fewest processors a quota of this process's cgroup or of one above it gives; 0 when none
// sets a limit.
unsigned cgroupCpus();

// The processors the affinity mask allows, at least 1.
unsigned allowedCpus();

}  // namespace vct
