/*
 * Checks how a worker count follows from a cgroup quota and a thread's affinity mask. The two
 * tables pass literal text to the parsers, so their results do not depend on the machine. The last
 * test asks the running system and builds its expectation from the answers.
 */
#include "cpus.h"

#include <sched.h>

#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vct/extractor.h"

namespace vct {
namespace {

// The first number is divided by the second and rounded up: 150000 / 100000 gives 2, 1000 /
// 1000000 gives 1. Text that sets no usable limit gives 0.
TEST(CpuQuota, GivesTheProcessorsItAllowsRoundedUp) {
    const struct {
        const char* cpuMax;
        unsigned cpus;
    } cases[] = {
        {"max 100000\n", 0},      {"200000 100000\n", 2},
        {"150000 100000\n", 2},   {"50000 100000\n", 1},
        {"100000 100000", 1},     {"1000 1000000\n", 1},
        {"400000 50000\n", 8},    {"", 0},
        {"100000\n", 0},          {"100000 0\n", 0},
        {"0 100000\n", 0},        {"-100 100000\n", 0},
        {"100000 100000 x\n", 0}, {"max\n", 0},
        {" 100000 100000\n", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(cpusOfQuota(c.cpuMax), c.cpus) << '"' << c.cpuMax << '"';
}

TEST(CpuQuota, TheUnifiedCgroupIsTheZeroLine) {
    const struct {
        const char* text;
        const char* path;
    } cases[] = {
        {"0::/user.slice/session-2.scope\n", "/user.slice/session-2.scope"},
        {"0::/\n", "/"},
        {"12:cpu,cpuacct:/a\n1:name=systemd:/b\n0::/c\n", "/c"},
        {"4:memory:/x\n1:cpu:/\n", ""},
        {"0::/last", "/last"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(unifiedCgroup(c.text), c.path) << c.text;
}

// Run on a thread of its own, since the mask is a thread's: each mask of the first n processors
// this process may use gives n workers, as far as a cgroup quota and the cap of four allow.
TEST(DefaultJobs, FollowsTheAffinityMask) {
    cpu_set_t all;
    CPU_ZERO(&all);
    ASSERT_EQ(::sched_getaffinity(0, sizeof all, &all), 0);
    // Processor numbers may have gaps, so masks are built from this list, not from 0 to n - 1.
    std::vector<int> allowed;
    for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
        if (CPU_ISSET(cpu, &all)) allowed.push_back(cpu);
    const unsigned quota = cgroupCpus();
    for (std::size_t n = 1; n <= std::min<std::size_t>(allowed.size(), 6); ++n) {
        // Stays 0 if the mask cannot be set, which fails the check below, as at least 1 is
        // expected.
        unsigned jobs = 0;
        std::thread([&] {
            cpu_set_t some;
            CPU_ZERO(&some);
            for (std::size_t i = 0; i < n; ++i) CPU_SET(allowed[i], &some);
            if (::sched_setaffinity(0, sizeof some, &some) == 0) jobs = defaultJobs();
        }).join();
        unsigned expected = std::min<unsigned>(n, 4);
        // A quota of 0 means none and must not enter the minimum. With n = 6 and a quota of 2, 4
        // becomes 2.
        if (quota > 0) expected = std::min(expected, quota);
        EXPECT_EQ(jobs, expected) << n << " processors";
    }
}

}  // namespace
}  // namespace vct
