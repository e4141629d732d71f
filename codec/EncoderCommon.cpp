/*
 * Does the work around an encoder's search: it sets up the shared control and the views of the
 * arrays, gathers the sums of the range blocks, and at the end decodes the finished maps to
 * measure their error. The caller and the search talk through the atomic state in the control,
 * which the search has to poll for a pause or stop to take effect. Blocks are numbered by
 * BlockGrid throughout, so the index k means the same block in the statistics, the arrays and the
 * decoder.
 */
#include "codec/EncoderCommon.h"

#include <algorithm>
#include <ctime>
#include <thread>

#include "codec/BlockGrid.h"
#include "codec/CompressedImage.h"
#include "codec/Decoder.h"
#include "platform/CpuTime.h"

namespace encoder {

// The entry holds raw pointers into the request's vectors and a reference to the request itself,
// so neither may be resized or destroyed while it is in use.
Entry Enter(EncoderControl& control, const EncodeRequest& request) {
    control.state.store(Running);
    control.progress.store(0);
    control.currentRow.store(request.startRow);
    control.userCpuMicroseconds.store(0);
    TransformArrays& a = *request.arrays;
    return Entry{control,
                 request,
                 request.picture,
                 request.width,
                 request.height,
                 Maps{a.scales.data(), a.offsets.data(), a.isometries.data(), a.domainX.data(), a.domainY.data(),
                      request.bestError},
                 ScaleStep(request.contrastBits),
                 OffsetStep(request.brightnessBits),
                 platform::ThreadUserCpuMicroseconds()};
}

void CopyRangeBlock(const std::uint8_t* picture, int W, int H, std::size_t k, std::uint8_t* block64) {
    const BlockGrid grid(W, H);
    // With W = 20 there are 3 columns, and k = 5 is column 2 of row 1; that column starts at 12,
    // not 16, to stay inside the picture.
    const int x = grid.ColumnStart(static_cast<int>(k % grid.columns));
    const int y = grid.RowStart(static_cast<int>(k / grid.columns));
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) block64[r * 8 + c] = picture[static_cast<std::size_t>(y + r) * W + x + c];
}

RangeStatistics ComputeRangeStatistics(const std::uint8_t* picture, int W, int H) {
    const BlockGrid grid(W, H);
    RangeStatistics stats;
    stats.sum.assign(grid.count(), 0);
    stats.sumSq.assign(grid.count(), 0);
    // A side below 8 holds no whole block; such a picture is never searched.
    if (W < 8 || H < 8) return stats;
    std::uint8_t block[64];
    for (std::size_t k = 0; k < grid.count(); ++k) {
        CopyRangeBlock(picture, W, H, k, block);
        // 64 squares of 255 make 4161600, well within 32 bits.
        std::int32_t sum = 0, sumSq = 0;
        for (int p = 0; p < 64; ++p) {
            sum += block[p];
            sumSq += block[p] * block[p];
        }
        stats.sum[k] = sum;
        stats.sumSq[k] = sumSq;
    }
    return stats;
}

std::int64_t SampleCount(int W, int H, int range) {
    if (W < 16 || H < 16) return 0;
    // A 16 x 16 domain square has W - 15 by H - 15 positions. The product is widened first and
    // divided last: 256 x 256 at range 10 gives 58081 * 10 / 100 = 5808.
    return static_cast<std::int64_t>(H - 15) * (W - 15) * range / 100;
}

std::uint32_t McSeed(const EncodeRequest& request) {
    if (request.seed) return *request.seed;
    return static_cast<std::uint32_t>(std::time(nullptr));
}

bool PollStopRequested(EncoderControl& control) {
    std::int32_t seen = control.state.load();
    if (seen == StopRequested) return true;
    if (seen != PauseRequested) return false;
    // Only a standing pause request becomes Paused: a stop written between
    // our read and this write must not be overwritten and lost.
    while (!control.state.compare_exchange_strong(seen, Paused)) {
        // A failed exchange has loaded the current state into seen, so these tests judge the newer
        // value.
        if (seen == StopRequested) return true;
        if (seen != PauseRequested) return false;
    }
    for (;;) {
        std::this_thread::sleep_for(control.pauseStep);
        seen = control.state.load();
        if (seen == Running || seen == StopRequested) return false;
        // Let go and asked again before we woke: a new request, answered
        // again, or the asker would wait for ever for a Paused it has seen.
        if (seen == PauseRequested) control.state.compare_exchange_strong(seen, Paused);
    }
}

// The span is first row and end row, cut to the grid: with 10 rows, 4 rows from row 8 give {8,
// 10}, and a first row past the end gives an empty span.
BlockRowSpan SearchedBlockRows(const EncodeRequest& request, int rows) {
    if (request.blockRows == 0) return {0, rows};
    const int first = std::min<int>(request.firstBlockRow, rows);
    return {first, std::min(rows, first + request.blockRows)};
}

int FinalMeasurement(const Entry& entry) {
    return FinalMeasurement(entry.picture, entry.W, entry.H, *entry.request.arrays, entry.u, entry.t);
}

// Decodes from a black picture with 20 passes at original size and returns the mean squared error,
// rounded down. A picture with a side below 16 has no room for a domain square, so it stays black
// and is measured against that.
int FinalMeasurement(const std::uint8_t* picture, int W, int H, const TransformArrays& arrays, double u, double t) {
    const std::size_t pixels = static_cast<std::size_t>(W) * static_cast<std::size_t>(H);
    if (pixels == 0) return 0;
    std::vector<std::uint8_t> decoded(pixels, 0);
    Decoder(arrays, W, H, u, t, 1.0, W, H).Run(20, decoded.data());
    std::uint64_t sum = 0;
    for (std::size_t p = 0; p < pixels; ++p) {
        const int d = static_cast<int>(picture[p]) - static_cast<int>(decoded[p]);
        sum += static_cast<std::uint64_t>(d * d);
    }
    return static_cast<int>(sum / pixels);
}

}  // namespace encoder
