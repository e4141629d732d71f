#pragma once
// The comparison of one picture in memory, as the Compare window runs it:
// every setting of its sweeps coded on a pool of workers, each point handed
// on with its decoding as soon as it is measured, a stop ending the searches
// in hand; and the questions asked of the points afterwards: a contender's
// curve, and the point of another contender at or under the bytes of a
// chosen one.

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "rd/Batch.h"
#include "rd/Contender.h"
#include "rd/ResultTable.h"
#include "rd/StopSignal.h"

namespace rd {

struct ComparedPoint {
    Row row;
    std::vector<std::uint8_t> decoded;  // width x height; empty for a row with an error
};

// Every contender of the build, each over its default settings.
std::vector<Sweep> DefaultSweeps();
std::size_t PointCount(const std::vector<Sweep>& sweeps);

struct ComparisonPlan {
    std::vector<Sweep> sweeps;
    int jobs = 1;                // points coded at once
    int searchThreads = 0;       // threads of one fractal search; 0: the CPUs shared among the jobs
    bool lowerPriority = false;  // the workers below normal priority, so a window stays responsive
};

struct ComparisonProgress {
    std::size_t done = 0, total = 0;  // points of this run, those of done not counted
};

// Codes picture at every setting of plan whose key (picture.path, codec,
// setting) is not in done, the fractal searches first. onPoint is called
// one point at a time, from the worker that finished it, with the point
// (measured, or with the error that ended it) and the progress; a point that
// stop ended is not handed on. Returns once every worker has ended: after
// the last point, or soon after stop was requested.
void RunComparison(const Picture& picture, const ComparisonPlan& plan, const std::set<PointKey>& done,
                   const StopSignal& stop,
                   const std::function<void(ComparedPoint&&, const ComparisonProgress&)>& onPoint);

// The measured points of codec, by bytes, fewer first (equal bytes in the
// order given).
std::vector<std::size_t> CurveOf(const std::vector<ComparedPoint>& points, const std::string& codec);

// Of codec's measured points, the one of the most bytes not above bytes
// (of equal bytes, the higher PSNR); none when every one is above.
std::optional<std::size_t> NearestAtOrUnder(const std::vector<ComparedPoint>& points, const std::string& codec,
                                            std::uint64_t bytes);

// Of codec's measured points, the one of the fewest bytes; none without one.
std::optional<std::size_t> Smallest(const std::vector<ComparedPoint>& points, const std::string& codec);

// The contender shown beside a point of picked: wanted when it is one of
// candidates other than picked, else JPEG, else the first of candidates
// other than picked; empty when there is none.
std::string OtherContender(const std::vector<std::string>& candidates, const std::string& picked,
                           const std::string& wanted);

}  // namespace rd
