#include "codec/dsp/Bands.h"

namespace dsp {

void ToBands(const std::uint8_t* pixels, std::int16_t* bands) {
    for (int cy = 0; cy < 4; ++cy)
        for (int cx = 0; cx < 4; ++cx) {
            const std::uint8_t* p = pixels + 16 * cy + 2 * cx;
            const int a = p[0], b = p[1], c = p[8], d = p[9];
            const int cell = 4 * cy + cx;
            bands[kBandS + cell] = static_cast<std::int16_t>(a + b + c + d);
            bands[kBandH + cell] = static_cast<std::int16_t>(a + b - c - d);
            bands[kBandV + cell] = static_cast<std::int16_t>(a - b + c - d);
            bands[kBandD + cell] = static_cast<std::int16_t>(a - b - c + d);
        }
}

void PlaceInChunk(const std::int16_t* bands, int p, std::int16_t* chunk) {
    for (int q = 0; q < 32; ++q) {
        chunk[32 * q + 2 * p] = bands[2 * q];
        chunk[32 * q + 2 * p + 1] = bands[2 * q + 1];
    }
}

void ChunkStagePlain(const std::int16_t* range, const std::int16_t* chunk, int first, int count, unsigned turns,
                     const std::int32_t* base, const std::int32_t* limit, std::int32_t* acc, std::uint32_t* pass) {
    for (int l = 0; l < 8; ++l) {
        pass[l] = 0;
        if (!(turns >> l & 1)) continue;
        const std::int16_t* r = range + 64 * l;
        for (int p = 0; p < kChunk; ++p) {
            std::int32_t sum = 0;
            for (int i = first; i < first + count; ++i) sum += r[i] * chunk[32 * (i / 2) + 2 * p + i % 2];
            std::int32_t& a = acc[kChunk * l + p];
            a = (first == 0 ? 0 : a) + sum;
            const std::int32_t C = 16 * a - base[p];
            if ((C < 0 ? -C : C) > limit[p]) pass[l] |= 1u << p;
        }
    }
}

}  // namespace dsp
