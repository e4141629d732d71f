/*
 * Turns a plan of pictures and codec settings into rows of figures. RunBatch lists the open points
 * up front, then its workers draw them from one shared counter, load a picture at its first point
 * and pass the point to MeasurePoint. Each picture's slot has a lock for its pixels and its count
 * of open points, and one more lock covers the callbacks and the progress. DoneKeys makes the set
 * by which a later run leaves out what is already measured.
 */
#include "rd/Batch.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "job/Quality.h"
#include "platform/Cpus.h"

namespace rd {

// Rows with an error are left out, so a later run tries their points again.
std::set<PointKey> DoneKeys(const std::vector<Row>& rows) {
    std::set<PointKey> keys;
    for (const Row& r : rows)
        if (r.ok()) keys.emplace(r.picture, r.codec, r.setting);
    return keys;
}

Row MeasurePoint(const Picture& picture, const Contender& contender, const std::string& setting, int threads,
                 const StopSignal* stop, std::vector<std::uint8_t>* decoded) {
    Row row;
    // The names are filled in ahead of the try block, so that an error row still tells which point
    // it belongs to.
    row.picture = picture.path;
    row.codec = contender.Name();
    row.setting = setting;
    try {
        Coded coded = contender.Run(picture, setting, threads, stop);
        // Measure gets bare pointers and a single width and height, so a shorter decoding would be
        // read past its end.
        if (coded.decoded.size() != picture.pixels.size()) throw PointError("the decoding is of another size");
        const quality::Figures f =
            quality::Measure(picture.pixels.data(), coded.decoded.data(), picture.width, picture.height);
        row.width = picture.width;
        row.height = picture.height;
        row.bytes = coded.bytes;
        row.bpp = quality::BitsPerPixel(coded.bytes, picture.width, picture.height);
        row.psnr = f.psnr;
        row.ssim = f.ssim;
        row.mse = f.mse;
        row.encodeSeconds = coded.encodeSeconds;
        row.decodeSeconds = coded.decodeSeconds;
        // Comes last, since the move empties the buffer that Measure reads; after an error the
        // caller's vector is as it was.
        if (decoded) *decoded = std::move(coded.decoded);
    } catch (const PointError& e) {
        row.error = e.what();
    } catch (const std::bad_alloc&) {
        row.error = "out of memory";
    }
    return row;
}

namespace {

struct Unit {
    std::size_t picture;
    const Contender* contender;
    std::string setting;
};

// A picture while its points are coded: read by the first worker that needs
// it, let go once its last point is done.
struct PictureSlot {
    std::mutex mutex;
    // Stays true after a failed load, so the picture is not read again for its next point.
    bool tried = false;
    std::shared_ptr<const Picture> picture;
    std::string error;
    std::size_t left = 0;
};

}  // namespace

std::size_t RunBatch(const BatchPlan& plan, const std::set<PointKey>& done, const PictureLoader& load,
                     const std::function<void(const Row&)>& onRow,
                     const std::function<void(const BatchProgress&)>& onProgress, const std::atomic<bool>* stop) {
    // The units in picture order; within a picture the fractal searches,
    // the slow ones, first, so the workers end together.
    std::vector<Unit> units;
    // Held by pointer because a mutex cannot be moved when the vector grows.
    std::vector<std::unique_ptr<PictureSlot>> slots;
    for (std::size_t p = 0; p < plan.pictures.size(); ++p) {
        slots.push_back(std::make_unique<PictureSlot>());
        std::vector<Unit> mine;
        for (const Sweep& sweep : plan.sweeps)
            for (const std::string& setting : sweep.settings)
                if (!done.count({plan.pictures[p], sweep.contender->Name(), setting}))
                    mine.push_back({p, sweep.contender, setting});
        // Sorting one picture at a time keeps its points together, so that few pictures need be in
        // memory at once.
        std::stable_sort(mine.begin(), mine.end(), [](const Unit& a, const Unit& b) {
            return a.contender->Fractal() && !b.contender->Fractal();
        });
        slots[p]->left = mine.size();
        units.insert(units.end(), mine.begin(), mine.end());
    }
    const int jobs = std::max(1, plan.jobs);
    // With 16 CPUs and 3 jobs each search gets 5 threads; with 2 CPUs and 4 jobs the division
    // gives 0, raised to 1.
    const int threads = plan.searchThreads > 0 ? plan.searchThreads : std::max(1, platform::UsableCpuCount() / jobs);

    std::mutex reportMutex;
    BatchProgress progress;
    progress.total = units.size();
    std::atomic<std::size_t> next{0};
    std::atomic<std::size_t> measured{0};

    auto report = [&](const Row* row, const std::string& last) {
        std::lock_guard<std::mutex> lock(reportMutex);
        if (row) onRow(*row);
        ++progress.done;
        progress.last = last;
        if (onProgress) onProgress(progress);
    };

    auto work = [&] {
        for (;;) {
            if (stop && stop->load()) return;
            const std::size_t i = next.fetch_add(1);
            if (i >= units.size()) return;
            const Unit& unit = units[i];
            PictureSlot& slot = *slots[unit.picture];
            const std::string& path = plan.pictures[unit.picture];
            std::shared_ptr<const Picture> picture;
            bool reportError = false;
            {
                std::lock_guard<std::mutex> lock(slot.mutex);
                if (!slot.tried) {
                    slot.tried = true;
                    LoadedPicture loaded = load(path);
                    if (loaded.picture) {
                        // The plan's own path goes into the rows, since a later run looks it up in
                        // the done set.
                        loaded.picture->path = path;
                        slot.picture = std::make_shared<const Picture>(std::move(*loaded.picture));
                    } else {
                        slot.error = loaded.error.empty() ? "the picture does not read" : loaded.error;
                        reportError = true;
                    }
                }
                picture = slot.picture;
            }
            const std::string last = path + " " + unit.contender->Name() + " " + unit.setting;
            if (!picture) {
                // One row says why; the picture's other points only count.
                Row row;
                row.picture = path;
                row.error = slot.error;
                report(reportError ? &row : nullptr, last);
                continue;
            }
            // The stop flag is not passed on, so a point once begun runs to its end.
            const Row row = MeasurePoint(*picture, *unit.contender, unit.setting, threads);
            measured.fetch_add(1);
            report(&row, last);
            std::lock_guard<std::mutex> lock(slot.mutex);
            if (--slot.left == 0) slot.picture.reset();
        }
    };
    std::vector<std::thread> workers;
    // The calling thread is a worker too, hence the start at 1: 4 jobs and 2 units start one
    // thread.
    for (int j = 1; j < jobs && static_cast<std::size_t>(j) < units.size(); ++j) workers.emplace_back(work);
    work();
    for (auto& w : workers) w.join();
    return measured.load();
}

}  // namespace rd
