#pragma once
// The eight turned dot products of two 8x8 blocks from one set of products.
//
// The eight isometries form a group G (the symmetries of the square) that
// permutes the 64 pixels: seen from the block's centre, isometry l moves a
// pixel by a 2x2 signed permutation matrix M_l. The pixels fall into ten
// orbits: six of eight pixels off the diagonals and four of four on them.
// On each orbit a block is a function f on G, f(g) = pixel at M_g v0, and
// turning the block by l shifts that function by l. Fourier analysis on G
// (its four one-dimensional characters and its two-dimensional
// representation M_g itself) turns that shift into a sign per character and
// a 2x2 matrix product, so that for every l at once
//
//   64 * sum_p turned_l(d)[p] r[p] = sum_c chi_c(l) a_c + sum_ij (M_l)_ij b_ij
//
// where the four a_c and the four b_ij are dot products of the two blocks'
// spectra: 96 products of 16-bit integers instead of 8 x 64, all in exact
// integer arithmetic. (Plancherel on G: sum_g x(g) y(g) = (1/8) (sum_c
// x^_c y^_c + 2 tr(X^ Y^T)); an orbit on a diagonal is met twice by the
// sum over G, so it weighs half, and its 2x2 transform has two equal
// columns, of which one is kept.)
//
// A block's spectrum is 64 int16, in pairs that never straddle two sums:
//   [0, 10)   chi_1 (trivial)          over the 6 + 4 orbits
//   [10, 16)  chi_2 (determinant)      over the 6 orbits off the diagonals
//   [16, 22)  chi_3 (+1 keeping axes, -1 swapping them), the same 6
//   [22, 32)  chi_4 = chi_2 chi_3      over the 6 + 4 orbits
//   [32, 48)  row 0 of the 2x2 transforms: 2 per orbit off the diagonals,
//             then 1 per orbit on them
//   [48, 64)  row 1, likewise
// A domain block's spectrum holds the transforms as they are (|value| <=
// 2040); a range block's is weighed so that the products come out as above
// (|value| <= 16320): 4 w_o for the characters, w_o = 2 off the diagonals
// and 1 on them, and 16 for the matrix rows.
//
// One plain version defines every result; the SIMD versions give the same
// integers and bits.

#include <cstdint>

#include "codec/dsp/Chunk.h"

namespace dsp {

constexpr int kSpectrum = 64;
constexpr int kRowZero = 32;  // of the 2x2 transforms
constexpr int kRowOne = 48;

void ToDomainSpectrum(const std::uint8_t* pixels, std::int16_t* spectrum);
void ToRangeSpectrum(const std::uint8_t* pixels, std::int16_t* spectrum);

// The eight sums a_1..a_4, b_00, b_01, b_10, b_11 of one pair, and from
// them 64 times the dot product of the domain block turned by l with the
// range block, l = 0..7 (ApplyIsometry's numbering).
void SpectrumSums(const std::int16_t* domain, const std::int16_t* range, std::int32_t* sums);
void TurnedDots(const std::int32_t* sums, std::int32_t* dots64);

// The search's screen over a chunk of sixteen domain spectra against a range
// block's spectrum: bit p of the result is set when place p is flat or when
// some turn l has
//   low[p] < |C| < high[p],  C = 64 * (turned dot product) - rangeSum * sum[p],
// with low[p] = floor(rootLimit * root[p]) as an int32, the product in
// single precision rounded to nearest; and C[16 l + p] is that C for every
// place p whose bit is set (the others may be left as they were). Every
// integer fits 32 bits.
using ChunkTurnsFn = std::uint32_t (*)(const std::int16_t* range, std::int32_t rangeSum, float rootLimit,
                                       const std::int16_t* chunk, const ChunkScreen& screen, std::int32_t* C);
std::uint32_t ChunkTurnsPlain(const std::int16_t* range, std::int32_t rangeSum, float rootLimit,
                              const std::int16_t* chunk, const ChunkScreen& screen, std::int32_t* C);

// One range block of a screen of two over the same chunk: what ChunkTurns
// takes of it, and its result (pass) and products (C).
struct ScreenedRange {
    const std::int16_t* spectrum;
    std::int32_t sum;
    float rootLimit;
    std::int32_t* C;
    std::uint32_t pass;
};
// ChunkTurns for two range blocks at once, each chunk value loaded once for
// both: a.pass and b.pass are set as ChunkTurns would return them.
using ChunkTurnsTwoFn = void (*)(ScreenedRange& a, ScreenedRange& b, const std::int16_t* chunk,
                                 const ChunkScreen& screen);
void ChunkTurnsTwoPlain(ScreenedRange& a, ScreenedRange& b, const std::int16_t* chunk, const ChunkScreen& screen);
#if defined(__x86_64__) || defined(__i386__)
std::uint32_t ChunkTurnsAvx2(const std::int16_t* range, std::int32_t rangeSum, float rootLimit,
                             const std::int16_t* chunk, const ChunkScreen& screen, std::int32_t* C);
void ChunkTurnsTwoAvx2(ScreenedRange& a, ScreenedRange& b, const std::int16_t* chunk, const ChunkScreen& screen);
std::uint32_t ChunkTurnsAvx512Vnni(const std::int16_t* range, std::int32_t rangeSum, float rootLimit,
                                   const std::int16_t* chunk, const ChunkScreen& screen, std::int32_t* C);
void ChunkTurnsTwoAvx512Vnni(ScreenedRange& a, ScreenedRange& b, const std::int16_t* chunk, const ChunkScreen& screen);
#endif
#if defined(__aarch64__)
std::uint32_t ChunkTurnsNeon(const std::int16_t* range, std::int32_t rangeSum, float rootLimit,
                             const std::int16_t* chunk, const ChunkScreen& screen, std::int32_t* C);
void ChunkTurnsTwoNeon(ScreenedRange& a, ScreenedRange& b, const std::int16_t* chunk, const ChunkScreen& screen);
#endif

}  // namespace dsp
