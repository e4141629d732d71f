// The CPUs a process may use: affinity mask and control group quota.
#include <gtest/gtest.h>
#if defined(__linux__)
#include <sched.h>
#endif

#include <thread>

#include "platform/Cpus.h"

TEST(UsableCpus, QuotasRoundUpAndUnlimitedIsNone) {
    EXPECT_FALSE(platform::QuotaFromCpuMax("max 100000"));
    EXPECT_EQ(platform::QuotaFromCpuMax("150000 100000"), 2);
    EXPECT_EQ(platform::QuotaFromCpuMax("400000 100000\n"), 4);
    EXPECT_EQ(platform::QuotaFromCpuMax("5000 100000"), 1);
    EXPECT_FALSE(platform::QuotaFromCpuMax(""));
    EXPECT_FALSE(platform::QuotaFromCpuMax("garbage"));
    EXPECT_FALSE(platform::QuotaFromCpuMax("100000 0"));
    EXPECT_FALSE(platform::QuotaFromCfs(-1, 100000));
    EXPECT_EQ(platform::QuotaFromCfs(250000, 100000), 3);
}

TEST(UsableCpus, FollowTheAffinityMask) {
    const int all = platform::UsableCpuCount();
    EXPECT_GE(all, 1);
    EXPECT_LE(all, static_cast<int>(std::max(1u, std::thread::hardware_concurrency())));
#if defined(__linux__)
    // Narrowed to one CPU, this thread's process counts one (the mask read
    // is the calling thread's).
    cpu_set_t before, one;
    ASSERT_EQ(sched_getaffinity(0, sizeof before, &before), 0);
    int first = 0;
    while (!CPU_ISSET(first, &before)) ++first;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(platform::UsableCpuCount(), 1);
    ASSERT_EQ(sched_setaffinity(0, sizeof before, &before), 0);
    EXPECT_EQ(platform::UsableCpuCount(), all);
#endif
}
