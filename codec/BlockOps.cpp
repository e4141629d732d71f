/*
 * Shrinks squares of a picture to half their side and turns square blocks, the two pixel steps
 * between a domain square and its range block. The decoder runs them in that order, shrinking into
 * a scratch block and then using the turn. Nothing here checks bounds, so the caller keeps every
 * square inside the picture.
 */
#include "codec/BlockOps.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

void Downsample(const std::uint8_t* picture, int pictureWidth, int side, int x, int y, std::uint8_t* out) {
    const int half = side / 2;
    for (int r = 0; r < half; ++r) {
        const std::uint8_t* top = picture + static_cast<long>(y + 2 * r) * pictureWidth + x;
        const std::uint8_t* bottom = top + pictureWidth;
        for (int c = 0; c < half; ++c) {
            // Four bytes add up to at most 1020, and the division drops the fraction: 10, 11, 11,
            // 11 give 43 / 4 = 10.
            const int sum = top[2 * c] + top[2 * c + 1] + bottom[2 * c] + bottom[2 * c + 1];
            out[r * half + c] = static_cast<std::uint8_t>(sum / 4);
        }
    }
}

void DownsampleSixteen(const std::uint8_t* picture, int pictureWidth, int x, int y, std::uint8_t* out) {
#if defined(__SSE2__)
    // Each row's pairs as 16-bit lanes: the low byte and the high one added.
    const __m128i lowBytes = _mm_set1_epi16(0x00ff);
    for (int r = 0; r < 8; ++r) {
        const std::uint8_t* top = picture + static_cast<long>(y + 2 * r) * pictureWidth + x;
        const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + pictureWidth));
        const __m128i sum = _mm_add_epi16(_mm_add_epi16(_mm_and_si128(t, lowBytes), _mm_srli_epi16(t, 8)),
                                          _mm_add_epi16(_mm_and_si128(b, lowBytes), _mm_srli_epi16(b, 8)));
        // The shifted lanes are at most 1020 / 4 = 255, so the packing never saturates and the
        // bytes equal those of Downsample.
        const __m128i mean = _mm_srli_epi16(sum, 2);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 8 * r), _mm_packus_epi16(mean, mean));
    }
#else
    Downsample(picture, pictureWidth, 16, x, y, out);
#endif
}

// Walks the destination and looks up where each pixel comes from, so source must stay unchanged
// meanwhile. With N = 8 and number 1, destination (0, 0) takes source (7, 0): the bottom left
// corner moves to the top left.
void ApplyIsometry(const std::uint8_t* source, std::uint8_t* destination, int N, int number) {
    const int m = N - 1;
    for (int r = 0; r < N; ++r) {
        for (int c = 0; c < N; ++c) {
            int sr = r, sc = c;
            // One line per isometry: the switch reads as the table it is.
            // clang-format off
            switch (number & 7) {
                case 0: sr = r;     sc = c;     break;
                case 1: sr = m - c; sc = r;     break;
                case 2: sr = m - r; sc = m - c; break;
                case 3: sr = c;     sc = m - r; break;
                case 4: sr = m - r; sc = c;     break;
                case 5: sr = r;     sc = m - c; break;
                case 6: sr = c;     sc = r;     break;
                case 7: sr = m - c; sc = m - r; break;
            }
            // clang-format on
            destination[r * N + c] = source[sr * N + sc];
        }
    }
}
