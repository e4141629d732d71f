#pragma once
// The grid of 8x8 range blocks that every walker of a transform set shares:
// the encoders, the decoder, the file reader and writer, the encoding view.
//
// A W x H picture has ceil(W/8) columns and ceil(H/8) rows of blocks,
// numbered row by row from the top. When a side is not a multiple of 8 the
// last column (row) starts at W - 8 (H - 8) and overlaps its neighbour, so
// every block is a whole square inside the picture.

#include <cstddef>
#include <cstdint>

struct BlockGrid {
    int columns = 0;
    int rows = 0;
    int width = 0;  // transform set's size: fixes the grid
    int height = 0;

    BlockGrid() = default;
    BlockGrid(int w, int h) : columns((w + 7) / 8), rows((h + 7) / 8), width(w), height(h) {}

    std::size_t count() const { return static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows); }

    // Left pixel of column c in a picture pictureWidth wide with blocks of
    // side b (8 at original size, 16 doubled, 4 halved).
    int ColumnStart(int c, int pictureWidth, int b) const { return Start(c, width, pictureWidth, b); }
    int RowStart(int r, int pictureHeight, int b) const { return Start(r, height, pictureHeight, b); }

    // At original size.
    int ColumnStart(int c) const { return Start(c, width, width, 8); }
    int RowStart(int r) const { return Start(r, height, height, 8); }

private:
    static int Start(int index, int size, int pictureSize, int b) {
        if (index < size / 8) return index * b;
        return pictureSize - b;  // the overlapping last column or row
    }
};

inline std::size_t BlockCount(int width, int height) { return BlockGrid(width, height).count(); }
