/*
 * Searches, for each 8 x 8 range block, the 16 x 16 domain block that fits it best once shrunk,
 * turned, scaled and lifted. Each entry point builds a Job, classifies the blocks where it filters
 * by class, calls PrepareSearch, feeds domain positions to SearchPosition and ends in Finish or
 * Stopped. The best candidate so far lives in the caller's maps together with its error, which is
 * what lets a run begin at a later startRow.
 */
#include "codec/reference/ReferenceEncoders.h"

#include <cstddef>
#include <vector>

#include "codec/BlockClass.h"
#include "codec/BlockGrid.h"
#include "codec/BlockOps.h"
#include "codec/CompressedImage.h"
#include "codec/EncoderCommon.h"
#include "platform/CpuTime.h"

namespace reference {
namespace {

using encoder::Candidate;

using encoder::Maps;

// One encoding call's fixed inputs and working storage.
struct Job : encoder::Entry {
    // The Entry base is copied first, so W and H are set when grid is built; grid has to stay
    // declared before rows, which reads grid.rows.
    explicit Job(const encoder::Entry& entry)
        : encoder::Entry(entry), grid(W, H), rows(encoder::SearchedBlockRows(entry.request, grid.rows)) {}

    BlockGrid grid;
    encoder::BlockRowSpan rows;  // the rows of range blocks searched
    encoder::RangeStatistics stats;
    std::vector<std::uint8_t> rangeClass;   // fast and M.C. only
    std::vector<std::uint8_t> domainClass;  // (H - 15) x (W - 15), fast and M.C. only

    bool HasDomains() const { return W >= 16 && H >= 16; }
    // Measures the calling thread alone, so it has to run on the thread that took cpuAtEntry.
    void PublishCpu() { control.userCpuMicroseconds.store(platform::ThreadUserCpuMicroseconds() - cpuAtEntry); }
};

// Resets bestError for a fresh run and sums the range blocks.
void PrepareSearch(Job& job, std::uint16_t startRow) {
    // With a startRow above 0 the errors already in the maps stand, and the new candidates are
    // judged against them.
    if (startRow == 0)
        for (std::size_t k = 0; k < job.grid.count(); ++k) job.maps.bestError[k] = encoder::kInitialBestError;
    job.stats = encoder::ComputeRangeStatistics(job.picture, job.W, job.H);
}

// Classifies every domain position and every range block; false when a stop
// came meanwhile, before anything of the caller's was touched.
bool Classify(Job& job) {
    // Without a domain position the class tables stay empty; SearchRows then visits no position
    // and never indexes them.
    if (!job.HasDomains()) return true;
    // Positions run from 0 to W - 16, which makes W - 15 of them: a picture 20 wide has five, 0 to
    // 4.
    const int columns = job.W - 15;
    job.domainClass.assign(static_cast<std::size_t>(columns) * (job.H - 15), 0);
    std::uint8_t shrunk[64];
    for (int i = 0; i <= job.H - 16; ++i) {
        if (encoder::PollStopRequested(job.control)) return false;
        for (int j = 0; j <= job.W - 16; ++j) {
            Downsample(job.picture, job.W, 16, j, i, shrunk);
            job.domainClass[static_cast<std::size_t>(i) * columns + j] =
                static_cast<std::uint8_t>(ClassifyBlock(shrunk));
        }
    }
    job.rangeClass.assign(job.grid.count(), 0);
    std::uint8_t block[64];
    for (int row = 0; row < job.grid.rows; ++row) {
        if (encoder::PollStopRequested(job.control)) return false;
        for (int column = 0; column < job.grid.columns; ++column) {
            const std::size_t k = static_cast<std::size_t>(row) * job.grid.columns + column;
            encoder::CopyRangeBlock(job.picture, job.W, job.H, k, block);
            job.rangeClass[k] = static_cast<std::uint8_t>(ClassifyBlock(block));
        }
    }
    return true;
}

// Tries the domain block at (j, i) in all eight isometries against every
// range block (of its class when filtered); false when a stop came.
bool SearchPosition(Job& job, int j, int i, bool filtered) {
    std::uint8_t D[64];
    std::uint8_t T[64];
    Downsample(job.picture, job.W, 16, j, i, D);
    // An isometry only moves pixels about, so these sums serve all eight. The largest sum of
    // squares, 64 * 255 * 255 = 4161600, fits 32 bits.
    double sumD = 0.0;
    std::int32_t sumD2 = 0;
    for (int p = 0; p < 64; ++p) {
        sumD += D[p];
        sumD2 += D[p] * D[p];
    }
    const int domainClass = filtered ? job.domainClass[static_cast<std::size_t>(i) * (job.W - 15) + j] : 0;
    std::uint8_t R[64];
    // Candidates reach a given range block by position first, then by isometry. An encoder
    // compared with this one has to settle equal errors as this order does.
    for (int l = 0; l < 8; ++l) {
        ApplyIsometry(D, T, 8, l);
        // Starts at the first searched row: row 3 of a grid 32 blocks wide begins at k = 96. The
        // loop header advances k, so blocks of another class are counted too.
        std::size_t k = static_cast<std::size_t>(job.rows.first) * job.grid.columns;
        for (int row = job.rows.first; row < job.rows.end; ++row) {
            if (encoder::PollStopRequested(job.control)) return false;
            for (int column = 0; column < job.grid.columns; ++column, ++k) {
                if (filtered && job.rangeClass[k] != domainClass) continue;
                encoder::CopyRangeBlock(job.picture, job.W, job.H, k, R);
                std::int32_t dot = 0;
                for (int p = 0; p < 64; ++p) dot += R[p] * T[p];
                const Candidate c =
                    encoder::FitCandidate(dot, job.stats.sum[k], job.stats.sumSq[k], sumD, sumD2, job.u, job.t);
                if (!encoder::Accepts(c, job.maps.bestError[k])) continue;
                // Later candidates are compared with this stored form of the error, not with
                // c.error itself.
                job.maps.bestError[k] = encoder::StoredError(c.error);
                job.maps.domainX[k] = static_cast<std::uint16_t>(j);
                job.maps.domainY[k] = static_cast<std::uint16_t>(i);
                job.maps.scales[k] = static_cast<std::int8_t>(c.s);
                job.maps.offsets[k] = static_cast<std::uint8_t>(c.o);
                job.maps.isometries[k] = static_cast<std::uint8_t>(l);
            }
        }
    }
    return true;
}

// Every domain row from startRow, every column; false when a stop came.
bool SearchRows(Job& job, std::uint16_t startRow, bool filtered) {
    // A startRow beyond H - 16 leaves nothing to search and counts as complete, so the caller goes
    // on to Finish.
    for (int i = startRow; i <= job.H - 16; ++i) {
        // Set before the row is searched, so after a stop it names the row that was interrupted.
        job.control.currentRow.store(static_cast<std::uint16_t>(i));
        for (int j = 0; j <= job.W - 16; ++j)
            if (!SearchPosition(job, j, i, filtered)) return false;
        job.control.progress.store(encoder::ProgressAfterRow(i, job.H));
        job.PublishCpu();
    }
    return true;
}

// The state changes last: a thread that sees Finished finds the final error and CPU time already
// in place.
bool Finish(Job& job) {
    job.control.meanSquaredError.store(encoder::FinalMeasurement(job));
    job.PublishCpu();
    job.control.state.store(Finished);
    return true;
}

// Leaves control.state alone; the maps keep the best candidates found up to the stop.
bool Stopped(Job& job) {
    job.PublishCpu();
    return false;
}

}  // namespace

bool EncodeClassical(EncoderControl& control, const EncodeRequest& request) {
    Job job(encoder::Enter(control, request));
    PrepareSearch(job, request.startRow);
    if (!SearchRows(job, request.startRow, false)) return Stopped(job);
    return Finish(job);
}

bool EncodeFast(EncoderControl& control, const EncodeRequest& request) {
    Job job(encoder::Enter(control, request));
    // Has to come before PrepareSearch, which may reset bestError: a stop while classifying must
    // leave the caller's maps as they were.
    if (!Classify(job)) return Stopped(job);
    PrepareSearch(job, request.startRow);
    if (!SearchRows(job, request.startRow, true)) return Stopped(job);
    return Finish(job);
}

bool EncodeMC(EncoderControl& control, const EncodeRequest& request) {
    Job job(encoder::Enter(control, request));
    if (!Classify(job)) return Stopped(job);
    PrepareSearch(job, request.startRow);
    const int W = job.W, H = job.H;
    const std::int64_t N = encoder::SampleCount(W, H, request.range);
    encoder::McGenerator generator(encoder::McSeed(request));
    // A row here means W samples, so startRow and currentRow keep one unit: with W = 256, startRow
    // 10 begins at sample 2560, and 2560 / 256 reports row 10 again.
    for (std::int64_t m = static_cast<std::int64_t>(W) * request.startRow; m < N;) {
        control.currentRow.store(static_cast<std::uint16_t>(m / W));
        // Each sample takes two draws, the column before the row; swapping them would give other
        // positions from the same seed.
        const int j = encoder::DrawPosition(generator.Draw(), W - 16);
        const int i = encoder::DrawPosition(generator.Draw(), H - 16);
        if (!SearchPosition(job, j, i, true)) return Stopped(job);
        // Counted only once the sample has been searched, so progress covers completed samples.
        ++m;
        control.progress.store(encoder::ProgressAfterSample(m, N));
        if (m % W == 0) job.PublishCpu();
    }
    return Finish(job);
}

}  // namespace reference
