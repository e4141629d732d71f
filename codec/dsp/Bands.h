#pragma once
// The pruned search's view of an 8x8 block: its 2x2 cells in the Haar basis,
// and the staged dot products of the eight turned copies of a range block
// with many domain blocks in that basis.
//
// A 2x2 cell p00 p01 / p10 p11 has the four coefficients
//   S = p00 + p01 + p10 + p11   (sum)
//   H = p00 + p01 - p10 - p11   (top against bottom)
//   V = p00 - p01 + p10 - p11   (left against right)
//   D = p00 - p01 - p10 + p11   (diagonal)
// and, since the four patterns are orthogonal with squared norm 4, the dot
// product of two blocks is a quarter of the sum of their coefficient
// products: 4 * sum(x * y) = sum over cells of Sx Sy + Hx Hy + Vx Vy + Dx Dy.
// So the dot product can be summed band by band, coarse first, and the
// search can stop after any band when a bound on the rest shows that the
// candidate cannot win.
//
// One plain version defines every result; the SIMD versions give the same
// integers and bits.

#include <cstdint>

namespace dsp {

// Offsets of the bands in a block's 64 coefficients: 16 cells each, cell
// (row cy, column cx) at index 4 * cy + cx.
constexpr int kBandS = 0;
constexpr int kBandH = 16;
constexpr int kBandV = 32;
constexpr int kBandD = 48;

// The 64 coefficients of an 8x8 block of pixels (rows of 8, top first).
void ToBands(const std::uint8_t* pixels, std::int16_t* bands);

// The search meets domain blocks sixteen at a time ("a chunk"), their bands
// interleaved so that one vector holds one pair of coefficients of all
// sixteen: coefficient 2q + j of the chunk's block p at 32 * q + 2 * p + j.
constexpr int kChunk = 16;
constexpr int kChunkValues = 64 * kChunk;
// Puts the 64 coefficients of a block into place p of a chunk.
void PlaceInChunk(const std::int16_t* bands, int p, std::int16_t* chunk);

// One stage of the bounds over a chunk, for every turn l in the bit set
// turns: for every place p, acc[16 l + p] = sum of range[64 l + i] *
// (coefficient i of block p) over i = first .. first + count - 1, added to
// what acc held unless first is 0 (first and count multiples of 8), and bit p of pass[l] is set when |16 acc[16 l + p]
// - base[p]| > limit[p] (so a negative limit lets the block through). For a turn not in the set, acc is left alone and
// pass[l] is 0. Every value fits 32 bits: |acc| <= 4 * 64 * 255^2 and |16 acc - base| < 2^30.
using ChunkStageFn = void (*)(const std::int16_t* range, const std::int16_t* chunk, int first, int count,
                              unsigned turns, const std::int32_t* base, const std::int32_t* low,
                              const std::int32_t* high, std::int32_t* acc, std::uint32_t* pass);

void ChunkStagePlain(const std::int16_t* range, const std::int16_t* chunk, int first, int count, unsigned turns,
                     const std::int32_t* base, const std::int32_t* low, const std::int32_t* high, std::int32_t* acc,
                     std::uint32_t* pass);
#if defined(__x86_64__) || defined(__i386__)
void ChunkStageAvx2(const std::int16_t* range, const std::int16_t* chunk, int first, int count, unsigned turns,
                    const std::int32_t* base, const std::int32_t* low, const std::int32_t* high, std::int32_t* acc,
                    std::uint32_t* pass);
// Need AVX-512 F, BW, VL and VNNI.
void ChunkStageAvx512(const std::int16_t* range, const std::int16_t* chunk, int first, int count, unsigned turns,
                      const std::int32_t* base, const std::int32_t* low, const std::int32_t* high, std::int32_t* acc,
                      std::uint32_t* pass);
#endif

// What the bounds know of the blocks of a chunk apart from their bands, side
// by side, and of the range block, for the limits of the stages (see the
// search): the low limit of a stage for place p is
//   L = rootSpread[p] * rootX - rest_r * rest[p] - 0.01,
// as the int32 floor(max(L, -1)) (-1: no limit), the high one
//   U = steepest * spread[p] + rest_r * rest[p] + 0.01,
// as the int32 floor(U) + 1, or INT32_MAX for a flat block (spread 0); the
// range's rests come already multiplied by the stage's factor.
struct ChunkFigures {
    alignas(64) double spread[kChunk];
    alignas(64) double rootSpread[kChunk];
    alignas(64) double restOfQuadrants[kChunk];
    alignas(64) double restOfCells[kChunk];
    alignas(64) double restOfBands[kChunk];
    alignas(64) std::int32_t quadrantH[kChunk];
    alignas(64) std::int32_t quadrantV[kChunk];
    alignas(64) std::int32_t quadrantG[kChunk];
};
struct RangeFigures {
    double rootX;
    double steepest;
    double restOfQuadrants, restOfCells, restOfBands;
    std::int32_t quadrantH, quadrantV, quadrantG;  // their absolute values
};
// Writes the limits of the cell and the band stage (low and high, 16 each)
// and returns the places
// that the quadrant screen lets through: bit p is set unless
//   max(|h_r h_p| + |v_r v_p|, |h_r v_p| + |v_r h_p|) + |g_r g_p| <= limit
// with the quadrant low limit (a bound on |C| after the quadrants in all
// eight turns, which move h and v into each other and change signs).
using ChunkLimitsFn = unsigned (*)(const RangeFigures& range, const ChunkFigures& chunk, std::int32_t* cellLimit,
                                   std::int32_t* bandLimit);
unsigned ChunkLimitsPlain(const RangeFigures& range, const ChunkFigures& chunk, std::int32_t* cellLimit,
                          std::int32_t* bandLimit);
#if defined(__x86_64__) || defined(__i386__)
unsigned ChunkLimitsAvx2(const RangeFigures& range, const ChunkFigures& chunk, std::int32_t* cellLimit,
                         std::int32_t* bandLimit);
unsigned ChunkLimitsAvx512(const RangeFigures& range, const ChunkFigures& chunk, std::int32_t* cellLimit,
                           std::int32_t* bandLimit);
#endif

}  // namespace dsp
