/*
 * Codes one picture with many codec settings on worker threads and picks out points from the
 * results. RunComparison lists the points not yet done, lets the workers draw them from a shared
 * counter, hands each result with its decoding to onPoint under a lock, and returns once the
 * workers are joined. CurveOf puts one codec's good points in order of size, and NearestAtOrUnder
 * and Smallest both rest on that order.
 */
#include "rd/Comparison.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>

#include "platform/Cpus.h"
#include "platform/ThreadPriority.h"

namespace rd {

std::vector<Sweep> DefaultSweeps() {
    std::vector<Sweep> sweeps;
    for (const Contender* c : Contenders()) sweeps.push_back({c, c->DefaultSettings()});
    return sweeps;
}

// Counts settings already done as well, so it can exceed the total RunComparison reports.
std::size_t PointCount(const std::vector<Sweep>& sweeps) {
    std::size_t n = 0;
    for (const Sweep& s : sweeps) n += s.settings.size();
    return n;
}

void RunComparison(const Picture& picture, const ComparisonPlan& plan, const std::set<PointKey>& done,
                   const StopSignal& stop,
                   const std::function<void(ComparedPoint&&, const ComparisonProgress&)>& onPoint) {
    struct Unit {
        const Contender* contender;
        std::string setting;
    };
    std::vector<Unit> units;
    for (const Sweep& sweep : plan.sweeps)
        for (const std::string& setting : sweep.settings)
            if (!done.count({picture.path, sweep.contender->Name(), setting}))
                units.push_back({sweep.contender, setting});
    // The slow searches first, so the workers end together.
    std::stable_sort(units.begin(), units.end(),
                     [](const Unit& a, const Unit& b) { return a.contender->Fractal() && !b.contender->Fractal(); });

    // No more workers than points, which leaves more threads for each search: 8 CPUs, 4 jobs and 2
    // points give 2 workers of 4 threads. With no points it is still 1, so the division below
    // holds.
    const int jobs = std::max(1, std::min<int>(plan.jobs, static_cast<int>(units.size())));
    const int threads = plan.searchThreads > 0 ? plan.searchThreads : std::max(1, platform::UsableCpuCount() / jobs);
    std::atomic<std::size_t> next{0};
    std::mutex reportMutex;
    ComparisonProgress progress;
    progress.total = units.size();

    auto work = [&] {
        if (plan.lowerPriority) platform::LowerThisThreadsPriority();
        for (;;) {
            if (stop.Requested()) return;
            const std::size_t i = next.fetch_add(1);
            if (i >= units.size()) return;
            ComparedPoint point;
            try {
                point.row =
                    MeasurePoint(picture, *units[i].contender, units[i].setting, threads, &stop, &point.decoded);
            } catch (const std::exception& e) {
                // Whatever else goes wrong with one point, on a worker of a
                // window, is that point's error.
                point.row.picture = picture.path;
                // MeasurePoint threw before its row was assigned, so the names are filled in again
                // here.
                point.row.codec = units[i].contender->Name();
                point.row.setting = units[i].setting;
                point.row.error = e.what();
                point.decoded.clear();
            }
            if (!point.row.ok() && stop.Requested()) return;  // what the stop ended is no result
            // One callback at a time, each seeing done one higher than the last.
            std::lock_guard<std::mutex> lock(reportMutex);
            ++progress.done;
            onPoint(std::move(point), progress);
        }
    };
    std::vector<std::thread> workers;
    // The calling thread codes nothing itself, as LowerThisThreadsPriority would then act on it.
    for (int j = 0; j < jobs; ++j) workers.emplace_back(work);
    for (auto& w : workers) w.join();
}

// Returns indices into points, good as long as that vector is not reordered; equal sizes keep
// their order there.
std::vector<std::size_t> CurveOf(const std::vector<ComparedPoint>& points, const std::string& codec) {
    std::vector<std::size_t> curve;
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].row.ok() && points[i].row.codec == codec) curve.push_back(i);
    std::stable_sort(curve.begin(), curve.end(),
                     [&](std::size_t a, std::size_t b) { return points[a].row.bytes < points[b].row.bytes; });
    return curve;
}

// More bytes win, and PSNR decides only between equal sizes. Under a limit of 1100, points of 900
// bytes, 1000 at 33 dB, 1000 at 32 dB and 1200 give the 33 dB one.
std::optional<std::size_t> NearestAtOrUnder(const std::vector<ComparedPoint>& points, const std::string& codec,
                                            std::uint64_t bytes) {
    std::optional<std::size_t> best;
    for (std::size_t i : CurveOf(points, codec)) {
        const Row& r = points[i].row;
        if (r.bytes > bytes) break;
        // The curve rises in bytes: a later point has more, or as many.
        if (!best || r.bytes > points[*best].row.bytes || r.psnr > points[*best].row.psnr) best = i;
    }
    return best;
}

std::optional<std::size_t> Smallest(const std::vector<ComparedPoint>& points, const std::string& codec) {
    const std::vector<std::size_t> curve = CurveOf(points, codec);
    if (curve.empty()) return std::nullopt;
    return curve.front();
}

// Tries wanted, then jpeg, then the first candidate that is not picked; empty when there is none.
std::string OtherContender(const std::vector<std::string>& candidates, const std::string& picked,
                           const std::string& wanted) {
    const auto has = [&](const std::string& name) {
        return name != picked && std::find(candidates.begin(), candidates.end(), name) != candidates.end();
    };
    if (!wanted.empty() && has(wanted)) return wanted;
    if (has("jpeg")) return "jpeg";
    for (const std::string& c : candidates)
        if (c != picked) return c;
    return {};
}

}  // namespace rd
