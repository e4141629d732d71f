// The adaptive-partition encoder, fast: the same candidates in the same
// order as the reference, with the work rearranged.
//   - Every lattice position of every block side is shrunk and summed once,
//     not once for every range block.
//   - The range block is turned instead of the domain block: the dot product
//     of R with domain D turned by l equals that of D with R turned by the
//     inverse of l, so the eight products of one domain block come from one
//     walk over its pixels, eight lanes at a time.
//   - A candidate whose least-squares error (the smallest any scale and
//     offset can give) is a whole unit above the best so far cannot be taken
//     and is not fitted; the bound is tested with a margin far above the
//     rounding of either side, so no candidate the reference takes is lost.
//   - Tiles are shared among threads; each is encoded by one, and its leaves
//     are the same whoever encodes it.

#include <algorithm>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "codec/BlockClass.h"
#include "codec/BlockOps.h"
#include "codec/CompressedImage.h"
#include "codec/dsp/Kernels.h"
#include "codec/quadtree/QuadtreeCommon.h"
#include "codec/quadtree/TileSnapshot.h"
#include "platform/CpuTime.h"
#include "platform/Cpus.h"

namespace quadtree {
namespace {

using detail::Best;
using detail::Lattice;

// The shrunk domain blocks of one side, lattice order.
struct Pool {
    int n = 0;
    Lattice lattice;
    std::vector<std::uint8_t> pixels;  // n * n per position
    std::vector<double> sum;
    std::vector<std::int32_t> sumSq;
    std::vector<std::uint8_t> blockClass;
};

constexpr int kInverse[8] = {0, 3, 2, 1, 4, 5, 6, 7};

// Workers between two pieces of work: a pause holds them, a stop ends them.
class Gate {
public:
    bool MayGoOn() {
        if (stop_.load()) return false;
        if (!hold_.load()) return true;
        std::unique_lock lock(mutex_);
        ++parked_;
        callerWait_.notify_all();
        workersWait_.wait(lock, [&] { return !hold_.load() || stop_.load(); });
        --parked_;
        return !stop_.load();
    }
    void Ended() {
        std::lock_guard lock(mutex_);
        ++ended_;
        callerWait_.notify_all();
    }
    // For the calling thread: holds every worker; returns once all are held
    // or ended.
    void Hold(int workers) {
        std::unique_lock lock(mutex_);
        hold_.store(true);
        callerWait_.wait(lock, [&] { return parked_ + ended_ == workers; });
    }
    void Release() {
        std::lock_guard lock(mutex_);
        hold_.store(false);
        workersWait_.notify_all();
    }
    void Stop() {
        std::lock_guard lock(mutex_);
        stop_.store(true);
        workersWait_.notify_all();
    }
    // Waits a little for a worker's news; true when all have ended.
    bool WaitAWhile(int workers) {
        std::unique_lock lock(mutex_);
        callerWait_.wait_for(lock, std::chrono::milliseconds(5), [&] { return ended_ == workers; });
        return ended_ == workers;
    }

private:
    std::mutex mutex_;
    std::condition_variable workersWait_;
    std::condition_variable callerWait_;
    std::atomic<bool> hold_{false};
    std::atomic<bool> stop_{false};
    int parked_ = 0;
    int ended_ = 0;
};

// The range block turned eight ways is laid out for the dot products in
// pixel pairs, for each pair the eight turns' two values side by side:
// R16[(p / 2) * 16 + l * 2 + p % 2] (an odd count ends with a zero).

// The eight dot products of the turned range block with domain block D.
void DotEightPlain(const std::int16_t* R16, const std::uint8_t* D, int pixels, std::int32_t* dots) {
    std::int32_t acc[8] = {};
    for (int p = 0; p < pixels; ++p) {
        const std::int32_t d = D[p];
        const std::int16_t* r = R16 + (p / 2) * 16 + p % 2;
        for (int l = 0; l < 8; ++l) acc[l] += d * r[l * 2];
    }
    for (int l = 0; l < 8; ++l) dots[l] = acc[l];
}

#if defined(__x86_64__)
__attribute__((target("avx2"))) void DotEightAvx2(const std::int16_t* R16, const std::uint8_t* D, int pixels,
                                                  std::int32_t* dots) {
    __m256i acc = _mm256_setzero_si256();
    int p = 0;
    for (; p + 1 < pixels; p += 2) {
        const int pair = D[p] | (D[p + 1] << 16);
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(R16 + (p / 2) * 16));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(r, _mm256_set1_epi32(pair)));
    }
    if (p < pixels) {
        const __m256i r = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(R16 + (p / 2) * 16));
        acc = _mm256_add_epi32(acc, _mm256_madd_epi16(r, _mm256_set1_epi32(D[p])));
    }
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(dots), acc);
}
#endif

using DotEightKernel = void (*)(const std::int16_t*, const std::uint8_t*, int, std::int32_t*);

DotEightKernel PickDotEight() {
#if defined(__x86_64__)
    // Integer sums: either kernel gives the same products. The search's
    // kernel choice decides, so TESSARAN_KERNEL=plain runs the plain one.
    if (std::string(dsp::ActiveKernels().name) != "plain" && __builtin_cpu_supports("avx2")) return DotEightAvx2;
#endif
    return DotEightPlain;
}

struct Job {
    const Request& request;
    detail::Steps steps;
    Pool pools[4];  // sides 32, 16, 8, 4
    Gate gate;
    DotEightKernel dotEight = PickDotEight();

    const Pool& PoolOf(int n) const {
        for (const Pool& pool : pools)
            if (pool.n == n) return pool;
        return pools[3];
    }
};

void FillPool(const Request& request, Pool& pool, int n, int first, int stride) {
    const int pixels = n * n;
    for (int index = first; index < pool.lattice.count(); index += stride) {
        std::uint8_t* D = pool.pixels.data() + static_cast<std::size_t>(index) * pixels;
        Downsample(request.picture, request.width, 2 * n, pool.lattice.X(index), pool.lattice.Y(index), D);
        double sumD = 0.0;
        std::int32_t sumD2 = 0;
        for (int p = 0; p < pixels; ++p) {
            sumD += D[p];
            sumD2 += D[p] * D[p];
        }
        pool.sum[index] = sumD;
        pool.sumSq[index] = sumD2;
        pool.blockClass[index] = request.classes ? static_cast<std::uint8_t>(ClassifyPixels(D, pixels)) : 0;
    }
}

Best FitBlock(const Job& job, int x, int y, int n, std::int32_t& rangeSum, std::vector<std::int16_t>& R16) {
    const Request& request = job.request;
    const Pool& pool = job.PoolOf(n);
    const int pixels = n * n;
    std::vector<std::uint8_t> R(pixels), turned(pixels);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c)
            R[r * n + c] = request.picture[static_cast<std::size_t>(y + r) * request.width + x + c];
    rangeSum = 0;
    std::int32_t rangeSq = 0;
    for (const auto v : R) {
        rangeSum += v;
        rangeSq += v * v;
    }
    R16.assign(static_cast<std::size_t>(pixels + 1) / 2 * 16, 0);
    for (int l = 0; l < 8; ++l) {
        ApplyIsometry(R.data(), turned.data(), n, kInverse[l]);
        for (int p = 0; p < pixels; ++p) R16[static_cast<std::size_t>(p / 2) * 16 + l * 2 + p % 2] = turned[p];
    }
    const int rangeClass = request.classes ? ClassifyPixels(R.data(), pixels) : 0;
    const double nd = pixels;
    const double A = nd * rangeSq - static_cast<double>(rangeSum) * rangeSum;
    const detail::PositionBits places(pool.lattice);
    const NearWindow window = MakeNearWindow(request.width, request.height, x, y, n, request.domainStep);
    const detail::Cost lambda = detail::Lambda(request.tolerance);
    // Only a map cheaper than the flat block can outlast Settle, so the
    // search starts from the flat block's cost: the bound below is tight
    // from the first position on. Unless a map passes it, the search ends
    // with no map, and Settle takes the flat block, as it would have over
    // the best map.
    Best best;
    best.cost = detail::FlatFit(pixels, rangeSum, rangeSq, job.steps).cost;
    auto consider = [&](const std::uint8_t* D, double sumD, std::int32_t sumD2, int position, int dx, int dy,
                        int positionBits) {
        const double den = nd * sumD2 - sumD * sumD;
        // A flat domain block fits with scale 0 only, which the search
        // passes over.
        if (den == 0.0) return;
        // A turn is taken only when 16 E + bits < best, E its stored
        // error: so E < limit below. n E_LS = A - num^2 / den bounds n E
        // from below, and a turn is passed over when E_LS >= limit + 1.
        // The best at the position's start bounds every later one, so one
        // test serves all eight turns.
        const double limit = best.cost == detail::kNoCost
                                 ? 1e30
                                 : (static_cast<double>(best.cost) -
                                    static_cast<double>(lambda) * (detail::kIsometryBits + positionBits)) /
                                       16.0;
        if (limit < 0.0) return;
        std::int32_t dots[8];
        job.dotEight(R16.data(), D, pixels, dots);
        const double room = (A - nd * (limit + 1.0)) * den * (1.0 - 1e-9);
        const double rangeSumD = rangeSum * sumD;
        bool wanted[8];
        for (int l = 0; l < 8; ++l) {
            const double num = nd * dots[l] - rangeSumD;
            wanted[l] = num * num > room;
        }
        for (int l = 0; l < 8; ++l)
            if (wanted[l])
                detail::Try(best, pixels, dots[l], rangeSum, rangeSq, sumD, sumD2, job.steps, lambda, positionBits,
                            position, dx, dy, l);
    };
    std::vector<std::uint8_t> near(pixels);
    for (int pass = 0; pass < 2; ++pass) {
        bool metOwnClass = false;
        for (int index = 0; index < pool.lattice.count(); ++index) {
            if (pass == 0 && request.classes && pool.blockClass[index] != rangeClass) continue;
            metOwnClass = true;
            consider(pool.pixels.data() + static_cast<std::size_t>(index) * pixels, pool.sum[index], pool.sumSq[index],
                     index, pool.lattice.X(index), pool.lattice.Y(index), places.lattice);
        }
        // The near window is not in the pool: its blocks are shrunk here.
        for (int row = 0; row < 2 * kNearReach; ++row)
            for (int column = 0; column < 2 * kNearReach; ++column) {
                const int dx = window.X(column);
                const int dy = window.Y(row);
                if (window.Column(dx) < 0 || window.Row(dy) < 0) continue;
                Downsample(request.picture, request.width, 2 * n, dx, dy, near.data());
                if (pass == 0 && request.classes && ClassifyPixels(near.data(), pixels) != rangeClass) continue;
                metOwnClass = true;
                double sumD = 0.0;
                std::int32_t sumD2 = 0;
                for (int p = 0; p < pixels; ++p) {
                    sumD += near[p];
                    sumD2 += near[p] * near[p];
                }
                consider(near.data(), sumD, sumD2, pool.lattice.count() + row * 2 * kNearReach + column, dx, dy,
                         places.Near(column, row));
            }
        if (metOwnClass || !request.classes) break;
    }
    return best;
}

bool FitOrHide(Job& job, std::uint32_t tile, int x, int y, int n, detail::Fitted& fitted,
               std::vector<std::int16_t>& R16) {
    if (!job.gate.MayGoOn()) return false;
    fitted = {};
    if (detail::Hidden(TileGrid(job.request.width, job.request.height), tile, x, y)) {
        fitted.hidden = true;
        detail::Settle(fitted, x, y, n, job.request, job.steps);
        return true;
    }
    fitted.best = FitBlock(job, x, y, n, fitted.rangeSum, R16);
    detail::Settle(fitted, x, y, n, job.request, job.steps);
    return true;
}

bool EncodeBlock(Job& job, std::uint32_t tile, int x, int y, int n, const detail::Fitted& fitted,
                 std::vector<Leaf>& leaves, std::vector<std::int16_t>& R16) {
    const int h = n / 2;
    const int qx[4] = {x, x + h, x, x + h};
    const int qy[4] = {y, y, y + h, y + h};
    detail::Fitted quarters[4];
    bool split = detail::SplitMayPay(fitted, n, job.request);
    if (split) {
        for (int q = 0; q < 4; ++q)
            if (!FitOrHide(job, tile, qx[q], qy[q], h, quarters[q], R16)) return false;
        split = detail::SplitPays(fitted, quarters, n, job.request);
    }
    if (!split) {
        leaves.push_back(detail::MakeLeaf(tile, x, y, n, fitted.best));
        return true;
    }
    for (int q = 0; q < 4; ++q)
        if (!EncodeBlock(job, tile, qx[q], qy[q], h, quarters[q], leaves, R16)) return false;
    return true;
}

bool EncodeTile(Job& job, std::uint32_t tile, int x, int y, std::vector<Leaf>& leaves, std::vector<std::int16_t>& R16) {
    detail::Fitted whole;
    return FitOrHide(job, tile, x, y, kLargestSide, whole, R16) &&
           EncodeBlock(job, tile, x, y, kLargestSide, whole, leaves, R16);
}

}  // namespace

int EncodeFast(Control& control, const Request& request, Tiles& tiles) {
    detail::Enter(control, request, tiles);
    const std::uint64_t cpuAtEntry = platform::ThreadUserCpuMicroseconds();
    const TileGrid grid(request.width, request.height);
    const TileSpan span = SearchedTiles(request);
    const std::size_t first = span.first;
    const int workers = std::max(1, control.threads > 0 ? control.threads : platform::UsableCpuCount());

    Job job{request, detail::Steps(request), {}, {}};
    const bool search = first < span.end;
    if (search) {
        for (int s = 0; s < 4; ++s) {
            Pool& pool = job.pools[s];
            pool.n = kLargestSide >> s;
            pool.lattice = detail::MakeLattice(request.width, request.height, pool.n, request.domainStep);
            const auto count = static_cast<std::size_t>(pool.lattice.count());
            pool.pixels.resize(count * pool.n * pool.n);
            pool.sum.resize(count);
            pool.sumSq.resize(count);
            pool.blockClass.resize(count);
        }
    }

    std::vector<std::uint8_t> done(tiles.size(), 0);
    std::atomic<std::size_t> next{first};
    std::atomic<int> poolsFilled{0};
    std::mutex doneMutex;
    std::vector<std::uint64_t> cpu(static_cast<std::size_t>(workers), 0);
    std::atomic<std::uint64_t> cpuSum{0};
    // Meeting point between filling the pools and the search.
    std::mutex meetMutex;
    std::condition_variable meetWait;

    auto work = [&](int w) {
        const std::uint64_t start = platform::ThreadUserCpuMicroseconds();
        if (search) {
            for (Pool& pool : job.pools) FillPool(request, pool, pool.n, w, workers);
            {
                std::unique_lock lock(meetMutex);
                if (++poolsFilled == workers) meetWait.notify_all();
                meetWait.wait(lock, [&] { return poolsFilled.load() == workers; });
            }
            std::vector<std::int16_t> R16;
            for (;;) {
                const std::size_t k = next.fetch_add(1);
                if (k >= span.end) break;
                const int row = static_cast<int>(k / grid.columns);
                std::vector<Leaf> leaves;
                if (!EncodeTile(job, static_cast<std::uint32_t>(k),
                                grid.ColumnStart(static_cast<int>(k % grid.columns)), grid.RowStart(row), leaves, R16))
                    break;
                // Nothing of the caller's is written while a pause holds.
                if (!job.gate.MayGoOn()) break;
                std::lock_guard lock(doneMutex);
                tiles[k] = std::move(leaves);
                done[k] = 1;
            }
        }
        cpuSum.fetch_add(platform::ThreadUserCpuMicroseconds() - start);
        job.gate.Ended();
    };

    // The first contiguous tiles done name the row to go on from.
    std::size_t prefix = first;
    auto publish = [&] {
        std::lock_guard lock(doneMutex);
        std::size_t count = first - span.begin;
        while (prefix < span.end && done[prefix]) ++prefix;
        for (std::size_t k = first; k < span.end; ++k) count += done[k];
        control.currentRow.store(
            static_cast<std::uint16_t>(prefix < span.end ? prefix / grid.columns : (span.end - 1) / grid.columns));
        control.progress.store(detail::ProgressAfterTiles(count, span.end - span.begin));
        if (request.snapshot && request.snapshot->wanted()) request.snapshot->Offer(tiles, done, first);
    };

    std::vector<std::thread> threads;
    for (int w = 1; w < workers; ++w) threads.emplace_back(work, w);
    std::thread mine(work, 0);
    bool stopped = false;
    for (;;) {
        if (job.gate.WaitAWhile(workers)) break;
        const std::int32_t seen = control.state.load();
        if (seen == StopRequested) {
            job.gate.Stop();
            stopped = true;
            break;
        }
        if (seen == PauseRequested) {
            job.gate.Hold(workers);
            if (search) publish();
            const bool stop = detail::PollStopRequested(control);
            job.gate.Release();
            if (stop) {
                job.gate.Stop();
                stopped = true;
                break;
            }
        }
        if (search) publish();
        control.userCpuMicroseconds.store(cpuSum.load() + platform::ThreadUserCpuMicroseconds() - cpuAtEntry);
    }
    mine.join();
    for (auto& thread : threads) thread.join();
    const std::uint64_t own = platform::ThreadUserCpuMicroseconds() - cpuAtEntry;
    if (stopped) {
        control.userCpuMicroseconds.store(cpuSum.load() + own);
        return 0;
    }
    if (search) publish();
    const int result = detail::Finish(control, request, tiles);
    control.userCpuMicroseconds.store(cpuSum.load() + platform::ThreadUserCpuMicroseconds() - cpuAtEntry);
    return result;
}

}  // namespace quadtree
