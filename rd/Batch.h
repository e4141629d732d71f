#pragma once
// A comparison over many pictures: every setting of every sweep on every
// picture, on a pool of workers, each finished point handed on as a row at
// once. Points already in the table (by picture, codec and setting, measured
// without an error) are skipped, so a run that was stopped goes on where it
// stopped. A picture that does not read gives one row with its reason and no
// points; the others go on.

#include <atomic>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "rd/Contender.h"
#include "rd/ResultTable.h"

namespace rd {

struct Sweep {
    const Contender* contender = nullptr;
    std::vector<std::string> settings;
};

// The picture of a path, or why there is none.
struct LoadedPicture {
    std::optional<Picture> picture;
    std::string error;
};
using PictureLoader = std::function<LoadedPicture(const std::string& path)>;

using PointKey = std::tuple<std::string, std::string, std::string>;  // picture, codec, setting

// The keys of the measured rows of a table.
std::set<PointKey> DoneKeys(const std::vector<Row>& rows);

struct BatchPlan {
    std::vector<std::string> pictures;
    std::vector<Sweep> sweeps;
    int jobs = 1;           // points coded at once
    int searchThreads = 0;  // threads of one fractal search; 0: the CPUs shared among the jobs
};

struct BatchProgress {
    std::size_t done = 0, total = 0;  // points of this run, skipped ones not counted
    std::string last;                 // "picture codec setting" of the point just finished
};

// Measures a point: codes and decodes the picture and takes its figures.
// stop, when given, can end it (an error row); decoded, when given, takes
// the decoding of a measured point.
Row MeasurePoint(const Picture& picture, const Contender& contender, const std::string& setting, int threads,
                 const StopSignal* stop = nullptr, std::vector<std::uint8_t>* decoded = nullptr);

// Runs the plan. onRow and onProgress are called one at a time, from the
// worker that finished; stop, when set, ends the run after the points in
// hand. Returns the number of points measured.
std::size_t RunBatch(const BatchPlan& plan, const std::set<PointKey>& done, const PictureLoader& load,
                     const std::function<void(const Row&)>& onRow,
                     const std::function<void(const BatchProgress&)>& onProgress,
                     const std::atomic<bool>* stop = nullptr);

}  // namespace rd
