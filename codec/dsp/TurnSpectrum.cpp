#include "codec/dsp/TurnSpectrum.h"

#include <cmath>
#include <cstdint>

namespace dsp {
namespace {

// M_l of ApplyIsometry's turn l on centred coordinates (2 row - 7, 2 column
// - 7): the turned block's pixel at v is the block's pixel at M_l v.
constexpr int kTurn[8][2][2] = {
    {{1, 0}, {0, 1}},  {{0, -1}, {1, 0}}, {{-1, 0}, {0, -1}}, {{0, 1}, {-1, 0}},
    {{-1, 0}, {0, 1}}, {{1, 0}, {0, -1}}, {{0, 1}, {1, 0}},   {{0, -1}, {-1, 0}},
};

// The four characters of G at turn l: 1, det M_l, +1 when M_l keeps the
// axes (-1 when it swaps them), and the product of the last two.
constexpr int Character(int c, int l) {
    const int det = kTurn[l][0][0] * kTurn[l][1][1] - kTurn[l][0][1] * kTurn[l][1][0];
    const int keeps = kTurn[l][0][1] == 0 ? 1 : -1;
    return c == 0 ? 1 : c == 1 ? det : c == 2 ? keeps : det * keeps;
}

// The orbits' first points (centred coordinates): six off the diagonals,
// then four on the main one, whose turn 6 (the transpose) keeps them.
constexpr int kOrbits = 10;
constexpr int kOffDiagonal = 6;
constexpr int kFirst[kOrbits][2] = {{1, 3}, {1, 5}, {1, 7}, {3, 5}, {3, 7}, {5, 7}, {1, 1}, {3, 3}, {5, 5}, {7, 7}};

// The pixel of orbit o at group element g: M_g applied to the first point.
struct OrbitPixels {
    std::uint8_t at[kOrbits][8];
    constexpr OrbitPixels() : at() {
        for (int o = 0; o < kOrbits; ++o)
            for (int g = 0; g < 8; ++g) {
                const int a = kTurn[g][0][0] * kFirst[o][0] + kTurn[g][0][1] * kFirst[o][1];
                const int b = kTurn[g][1][0] * kFirst[o][0] + kTurn[g][1][1] * kFirst[o][1];
                at[o][g] = static_cast<std::uint8_t>(8 * ((a + 7) / 2) + (b + 7) / 2);
            }
    }
};
constexpr OrbitPixels kOrbitPixels;

// Where the character c of orbit o sits in a spectrum, or -1 where it is 0
// for every block (characters 2 and 3 on the diagonal orbits).
constexpr int CharacterPlace(int c, int o) {
    if (o >= kOffDiagonal && (c == 1 || c == 2)) return -1;
    constexpr int start[4] = {0, 10, 16, 22};
    return start[c] + o;
}

// The spectrum with the range block's weights (Wc for the characters of an
// orbit off the diagonals, Wd on them, Wm for the matrix rows) or without.
// Unrolled whole, so that every coefficient is a constant and the sums are
// additions and subtractions of the eight pixels.
template <int Wc, int Wd, int Wm>
void ToSpectrum(const std::uint8_t* pixels, std::int16_t* spectrum) {
#pragma GCC unroll 10
    for (int o = 0; o < kOrbits; ++o) {
        int f[8];
#pragma GCC unroll 8
        for (int g = 0; g < 8; ++g) f[g] = pixels[kOrbitPixels.at[o][g]];
        const bool diagonal = o >= kOffDiagonal;
        const int weight = diagonal ? Wd : Wc;
#pragma GCC unroll 4
        for (int c = 0; c < 4; ++c) {
            const int place = CharacterPlace(c, o);
            if (place < 0) continue;
            int sum = 0;
#pragma GCC unroll 8
            for (int g = 0; g < 8; ++g) sum += Character(c, g) * f[g];
            spectrum[place] = static_cast<std::int16_t>(weight * sum);
        }
#pragma GCC unroll 2
        for (int i = 0; i < 2; ++i)
#pragma GCC unroll 2
            for (int k = 0; k < 2; ++k) {
                if (diagonal && k == 1) continue;
                int sum = 0;
#pragma GCC unroll 8
                for (int g = 0; g < 8; ++g) sum += kTurn[g][i][k] * f[g];
                const int place =
                    (i == 0 ? kRowZero : kRowOne) + (diagonal ? 2 * kOffDiagonal + o - kOffDiagonal : 2 * o + k);
                spectrum[place] = static_cast<std::int16_t>(Wm * sum);
            }
    }
}

}  // namespace

void ToDomainSpectrum(const std::uint8_t* pixels, std::int16_t* spectrum) { ToSpectrum<1, 1, 1>(pixels, spectrum); }

void ToRangeSpectrum(const std::uint8_t* pixels, std::int16_t* spectrum) { ToSpectrum<8, 4, 16>(pixels, spectrum); }

void SpectrumSums(const std::int16_t* domain, const std::int16_t* range, std::int32_t* sums) {
    constexpr int start[5] = {0, 10, 16, 22, 32};
    for (int c = 0; c < 4; ++c) {
        std::int32_t sum = 0;
        for (int q = start[c]; q < start[c + 1]; ++q) sum += domain[q] * range[q];
        sums[c] = sum;
    }
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            const std::int16_t* d = domain + (i == 0 ? kRowZero : kRowOne);
            const std::int16_t* r = range + (j == 0 ? kRowZero : kRowOne);
            std::int32_t sum = 0;
            for (int m = 0; m < 16; ++m) sum += d[m] * r[m];
            sums[4 + 2 * i + j] = sum;
        }
}

namespace {
// TurnedDots' coefficients: chi_c(l) for the a_c, (M_l)_ij for the b_ij.
struct TurnTable {
    int of[8][8];
    constexpr TurnTable() : of() {
        for (int l = 0; l < 8; ++l) {
            for (int c = 0; c < 4; ++c) of[l][c] = Character(c, l);
            for (int i = 0; i < 2; ++i)
                for (int j = 0; j < 2; ++j) of[l][4 + 2 * i + j] = kTurn[l][i][j];
        }
    }
};
constexpr TurnTable kTurnTable;
}  // namespace

void TurnedDots(const std::int32_t* sums, std::int32_t* dots64) {
    for (int l = 0; l < 8; ++l) {
        std::int32_t dot = 0;
        for (int m = 0; m < 8; ++m) dot += kTurnTable.of[l][m] * sums[m];
        dots64[l] = dot;
    }
}

std::uint32_t ChunkTurnsPlain(const std::int16_t* range, std::int32_t rangeSum, float rootLimit,
                              const std::int16_t* chunk, const ChunkScreen& screen, std::int32_t* C) {
    std::uint32_t pass = screen.flat;
    for (int p = 0; p < kChunk; ++p) {
        std::int16_t domain[kSpectrum];
        for (int q = 0; q < kSpectrum / 2; ++q) {
            domain[2 * q] = chunk[32 * q + 2 * p];
            domain[2 * q + 1] = chunk[32 * q + 2 * p + 1];
        }
        std::int32_t sums[8], dots[8];
        SpectrumSums(domain, range, sums);
        TurnedDots(sums, dots);
        const float product = rootLimit * screen.root[p];
        const auto low = static_cast<std::int32_t>(std::floor(product));
        for (int l = 0; l < 8; ++l) {
            const std::int32_t c = dots[l] - rangeSum * screen.sum[p];
            C[kChunk * l + p] = c;
            const std::int32_t magnitude = c < 0 ? -c : c;
            if (magnitude > low && magnitude < screen.high[p]) pass |= 1u << p;
        }
    }
    return pass;
}

void ChunkTurnsTwoPlain(ScreenedRange& a, ScreenedRange& b, const std::int16_t* chunk, const ChunkScreen& screen) {
    a.pass = ChunkTurnsPlain(a.spectrum, a.sum, a.rootLimit, chunk, screen, a.C);
    b.pass = ChunkTurnsPlain(b.spectrum, b.sum, b.rootLimit, chunk, screen, b.C);
}

}  // namespace dsp
