#pragma once
// What the three encoders share, reference and fast alike: the entry of a
// call, the range statistics, the fit of one candidate map and its error,
// the acceptance test, the progress figures, the M.C. generator and the
// final measurement.
//
// The fast encoders must give bit for bit what the reference ones give, so
// every floating-point step of a candidate lives here, once, and both call it.

#include <cstdint>
#include <vector>

#include "codec/BlockOps.h"
#include "codec/EncodeRequest.h"
#include "codec/EncoderControl.h"

struct TransformArrays;

namespace encoder {

// Above the largest block error, 64 * 255^2 = 4161600, so the first
// admissible candidate of every block is always taken.
constexpr std::uint32_t kInitialBestError = 4194304;

// The arrays an encoder writes through: the five maps and the best errors,
// one entry per range block.
struct Maps {
    std::int8_t* scales;
    std::uint8_t* offsets;
    std::uint8_t* isometries;
    std::uint16_t* domainX;
    std::uint16_t* domainY;
    std::uint32_t* bestError;
};

// A call as every encoder begins it: the request's picture and arrays, the
// two steps of its bit widths, and the calling thread's user CPU time at
// entry.
struct Entry {
    EncoderControl& control;
    const EncodeRequest& request;
    const std::uint8_t* picture;
    int W;
    int H;
    Maps maps;
    double u;  // scale step
    double t;  // offset step
    std::uint64_t cpuAtEntry;
};

// The entry of every encoder: writes Running, progress 0, currentRow =
// startRow and no CPU time yet, in that order (EncoderThread waits for the
// progress to be written).
Entry Enter(EncoderControl& control, const EncodeRequest& request);

// Sums of the 64 pixels of every range block, in grid order.
struct RangeStatistics {
    std::vector<std::int32_t> sum;    // sum of r
    std::vector<std::int32_t> sumSq;  // sum of r^2
};
RangeStatistics ComputeRangeStatistics(const std::uint8_t* picture, int W, int H);

// Copies range block k (8x8, grid order) out of the picture.
void CopyRangeBlock(const std::uint8_t* picture, int W, int H, std::size_t k, std::uint8_t* block64);

// One candidate map: the quantised fit of a range block to a turned domain
// block, from the five sums, and its squared error.
struct Candidate {
    int s = 0;
    int o = 0;
    double error = 0.0;
    bool admissible = false;  // -1 <= S <= 1 and 0 <= O <= 255
};

// A fit over a block of any number of pixels (64 for the fixed grid's 8x8
// blocks; the adaptive partition's blocks have 16 to 1024). sumD is the
// domain block's pixel sum (held as a double), sumD2 the sum of its squares.
// The steps are u = scale step and t = offset step. Every step is the one
// the fixed grid has always taken with 64 in the place of pixels, so its
// results stay bit for bit what they were.
inline Candidate FitCandidatePixels(int pixels, std::int32_t dot, std::int32_t rangeSum, std::int32_t rangeSq,
                                    double sumD, std::int32_t sumD2, double u, double t) {
    Candidate c;
    const double n = pixels;
    const double den = n * sumD2 - sumD * sumD;
    if (den == 0.0) {
        // A flat domain block: only the offset can fit.
        c.s = 0;
        c.o = RoundHalfAway((rangeSum / pixels) / t);
        if (c.o * t > 255) c.o -= 1;
    } else {
        // The offset is fitted with the unquantised scale.
        const double sigma = (n * dot - rangeSum * sumD) / den;
        c.s = RoundHalfAway(sigma / u);
        c.o = RoundHalfAway(((rangeSum - sigma * sumD) / n) / t);
    }
    const double S = c.s * u;
    const double O = c.o * t;
    c.error = (S * ((S * sumD2 - 2 * dot) + 2 * O * sumD) + O * (n * O - 2 * rangeSum)) + rangeSq;
    c.admissible = S <= 1 && S >= -1 && O >= 0 && O <= 255;
    return c;
}

// The fit of an 8x8 block.
inline Candidate FitCandidate(std::int32_t dot, std::int32_t rangeSum, std::int32_t rangeSq, double sumD,
                              std::int32_t sumD2, double u, double t) {
    return FitCandidatePixels(64, dot, rangeSum, rangeSq, sumD, sumD2, u, t);
}

// The acceptance test against the stored, truncated best error: strictly
// smaller wins, so among equal errors the first candidate met stays.
inline bool Accepts(const Candidate& c, std::uint32_t bestError) { return c.admissible && c.error < bestError; }

// E is a sum of squares; rounding can only leave it a hair below zero.
inline std::uint32_t StoredError(double error) { return error > 0.0 ? static_cast<std::uint32_t>(error) : 0u; }

// Percentage done after domain row i of a picture H high. There are H - 15
// rows but the figure counts H - 16, so the last row would show more than
// 100 on a low picture (104 for H = 40) and H == 16 would divide by zero:
// both are held at 100.
inline int ProgressAfterRow(int i, int H) {
    if (H - 16 <= 0) return 100;
    const int percent = RoundHalfAway(100.0 * (i + 1) / (H - 16));
    return percent < 100 ? percent : 100;
}

// The M.C. sample count: range percent of the (W - 15) x (H - 15) domain
// positions, rounded down; none when the picture has no domain position.
std::int64_t SampleCount(int W, int H, int range);
inline int ProgressAfterSample(std::int64_t m, std::int64_t N) { return RoundHalfAway(100.0 * m / N); }

// The M.C. generator: seed = seed * 214013 + 2531011 (mod 2^32), draws are
// bits 16 to 30 of the new seed, 0..32767.
class McGenerator {
public:
    explicit McGenerator(std::uint32_t seed) : seed_(seed) {}
    int Draw() {
        seed_ = seed_ * 214013u + 2531011u;
        return static_cast<int>((seed_ >> 16) & 0x7fffu);
    }
    // A generator made from this value draws on from here.
    std::uint32_t seed() const { return seed_; }

private:
    std::uint32_t seed_;
};

// The seed of an M.C. run: the request's explicit one, else the calendar
// time in whole seconds.
std::uint32_t McSeed(const EncodeRequest& request);

// A domain column or row from one draw: 0..limit, limit only from 32767.
inline int DrawPosition(int draw, int limit) {
    return static_cast<int>(static_cast<std::int64_t>(draw) * limit / 32767);
}

// The reference poll point: true when the call must stop now. Answers a pause
// request with Paused and sleeps in the control's pause steps until Running
// or StopRequested; a stop seen there is honoured at the next poll point.
bool PollStopRequested(EncoderControl& control);

// The range block rows a request searches, first .. end - 1, of a grid of
// rows rows (every row when the request names none; held inside the grid).
struct BlockRowSpan {
    int first = 0;
    int end = 0;
};
BlockRowSpan SearchedBlockRows(const EncodeRequest& request, int rows);

// 20 passes of the transform set from an all-zero picture, then the mean of
// the squared differences to the source, integer quotient.
int FinalMeasurement(const Entry& entry);
int FinalMeasurement(const std::uint8_t* picture, int W, int H, const TransformArrays& arrays, double u, double t);

}  // namespace encoder
