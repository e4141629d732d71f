/*
 * Works out a CPU count from the affinity mask and the kernel's cgroup text files. UsableCpuCount
 * starts with the mask and lowers it to what CgroupQuota finds. That walk hands the text of each
 * file to one of the two QuotaFrom parsers, which share the rounding in QuotaFromCfs. A file that
 * is absent or does not parse counts as no limit.
 */
#include "platform/Cpus.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace platform {

namespace {

std::string ReadFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The smallest quota on the way from the process's cgroup up to the root:
// a parent's limit holds for all below it.
std::optional<int> CgroupQuota() {
    std::optional<int> least;
    const auto lower = [&least](std::optional<int> q) {
        if (q && (!least || *q < *least)) least = q;
    };
    std::ifstream groups("/proc/self/cgroup");
    std::string line;
    while (std::getline(groups, line)) {
        // "hierarchy-id:controllers:path"
        const std::size_t first = line.find(':');
        const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
        // Only the first two colons split the line, so a path may hold more of them; a line with
        // fewer is skipped.
        if (second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1);
        std::string path = line.substr(second + 1);
        // The v2 line looks like "0::/a/b". A v1 line such as "4:cpu,cpuacct:/a/b" counts only for
        // the exact entry "cpu", not for "cpuacct" alone.
        const bool v2 = line.compare(0, first, "0") == 0 && controllers.empty();
        bool v1 = false;
        std::stringstream list(controllers);
        for (std::string c; std::getline(list, c, ',');) v1 = v1 || c == "cpu";
        if (!v2 && !v1) continue;
        // For "/a/b" the passes read "/a/b", "/a" and "/", and the loop ends after the root.
        for (;;) {
            if (v2) {
                lower(QuotaFromCpuMax(ReadFirstLine("/sys/fs/cgroup" + path + "/cpu.max")));
            } else {
                for (const char* mount : {"/sys/fs/cgroup/cpu,cpuacct", "/sys/fs/cgroup/cpu"}) {
                    const std::string dir = std::string(mount) + path;
                    const std::string quota = ReadFirstLine(dir + "/cpu.cfs_quota_us");
                    const std::string period = ReadFirstLine(dir + "/cpu.cfs_period_us");
                    // The controller may be mounted under either name; the first mount that has
                    // both files ends the search.
                    if (quota.empty() || period.empty()) continue;
                    try {
                        lower(QuotaFromCfs(std::stoll(quota), std::stoll(period)));
                    } catch (...) {}
                    break;
                }
            }
            if (path.empty() || path == "/") break;
            const std::size_t slash = path.find_last_of('/');
            path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
        }
    }
    return least;
}

}  // namespace

std::optional<int> QuotaFromCpuMax(const std::string& text) {
    std::istringstream in(text);
    std::string quota;
    long long period = 0;
    // The quota is read as text first, because "max" is not a number.
    if (!(in >> quota >> period) || quota == "max" || period <= 0) return std::nullopt;
    try {
        return QuotaFromCfs(std::stoll(quota), period);
    } catch (...) {
        return std::nullopt;
    }
}

std::optional<int> QuotaFromCfs(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return std::nullopt;
    // Rounds up: 150000 over 100000 gives 249999 / 100000 = 2.
    return static_cast<int>(std::max<long long>(1, (quota + period - 1) / period));
}

int UsableCpuCount() {
    int cpus = 0;
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) cpus = CPU_COUNT(&set);
#endif
    // hardware_concurrency may return 0 when the count is unknown; the last line then still yields
    // 1.
    if (cpus <= 0) cpus = static_cast<int>(std::thread::hardware_concurrency());
    if (const std::optional<int> quota = CgroupQuota()) cpus = std::min(cpus, *quota);
    return std::max(1, cpus);
}

}  // namespace platform
