#pragma once
// How many CPUs this process may really use: the CPUs of its affinity mask,
// lowered to its control group's CPU quota (cgroup v2 cpu.max, or v1
// cpu.cfs_quota_us over cpu.cfs_period_us), rounded up. On a shared machine
// or in a container that is less than the machine's core count, and more
// threads than that only wait for each other.

#include <optional>
#include <string>

namespace platform {

// At least 1.
int UsableCpuCount();

// The quota in CPUs of a cgroup v2 cpu.max text ("max 100000" or
// "150000 100000"), rounded up; nothing when unlimited or unreadable.
std::optional<int> QuotaFromCpuMax(const std::string& text);
// The same from cgroup v1 values: quota < 0 means unlimited.
std::optional<int> QuotaFromCfs(long long quota, long long period);

}  // namespace platform
