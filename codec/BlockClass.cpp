#include "codec/BlockClass.h"

int ClassifyBlock(const std::uint8_t* block64) { return ClassifyPixels(block64, 64); }

int ClassifyPixels(const std::uint8_t* pixels, int count) {
    int h[64] = {};
    for (int p = 0; p < count; ++p) ++h[pixels[p] / 4];

    // A non-empty bin is part of a hill unless it is a valley, strictly
    // below both neighbours; the end bins have one neighbour and never are.
    bool marked[64];
    marked[0] = h[0] != 0;
    marked[63] = h[63] != 0;
    for (int k = 1; k < 63; ++k) marked[k] = h[k] != 0 && (h[k] >= h[k + 1] || h[k] >= h[k - 1]);

    // Runs of marked bins are hills; an unmarked bin ends one. The index is
    // at most the number of bins before the current one, so it stays inside.
    int mass[64] = {};
    int index = 0;
    for (int k = 0; k < 64; ++k) {
        if (marked[k])
            mass[index] += h[k];
        else
            ++index;
    }
    // Only the two largest masses of the sorted list matter.
    int first = 0, second = 0;
    for (int k = 0; k <= index && k < 64; ++k) {
        if (mass[k] > first) {
            second = first;
            first = mass[k];
        } else if (mass[k] > second) {
            second = mass[k];
        }
    }
    if (first == count) return 0;
    // A valley has a hill on each side, so the second mass is not 0 here.
    const int q = first / second;
    return q > 8 ? 2 : 1;
}
