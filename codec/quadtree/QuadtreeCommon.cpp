#include "codec/quadtree/QuadtreeCommon.h"

#include <algorithm>
#include <string>

#include "codec/CompressedImage.h"
#include "codec/EncoderCommon.h"
#include "platform/CpuTime.h"
#include "platform/Memory.h"

namespace quadtree {

Tiles SplitIntoTiles(const QuadtreeImage& image) {
    Tiles tiles(image.grid().count());
    for (const Leaf& leaf : image.leaves)
        if (leaf.tile < tiles.size()) tiles[leaf.tile].push_back(leaf);
    return tiles;
}

QuadtreeImage Assemble(const Request& request, const Tiles& tiles) {
    QuadtreeImage image;
    image.width = request.width;
    image.height = request.height;
    image.contrastBits = request.contrastBits;
    image.brightnessBits = request.brightnessBits;
    image.domainStep = static_cast<std::uint8_t>(request.domainStep);
    for (const auto& tile : tiles) image.leaves.insert(image.leaves.end(), tile.begin(), tile.end());
    return image;
}

TileSpan SearchedTiles(const Request& request) {
    const TileGrid grid(request.width, request.height);
    const std::size_t count = PictureFits(request.width, request.height) ? grid.count() : 0;
    const auto rowStart = [&](std::size_t row) { return std::min(row * grid.columns, count); };
    TileSpan span;
    span.begin = rowStart(request.firstTileRow);
    span.end =
        request.tileRows == 0 ? count : rowStart(static_cast<std::size_t>(request.firstTileRow) + request.tileRows);
    span.first = std::min(std::max(span.begin, rowStart(request.startRow)), span.end);
    return span;
}

Lattice MakeLattice(int W, int H, int n, int domainStep) {
    Lattice lattice;
    lattice.step = DomainStep(domainStep, n);
    if (W < 2 * n || H < 2 * n || lattice.step < 1) return lattice;
    lattice.columns = (W - 2 * n) / lattice.step + 1;
    lattice.rows = (H - 2 * n) / lattice.step + 1;
    return lattice;
}

std::uint64_t SearchMemory(const Request& request) {
    std::uint64_t bytes = 0;
    for (int n = kLargestSide; n >= kSmallestSide; n /= 2) {
        const Lattice lattice = MakeLattice(request.width, request.height, n, request.domainStep);
        // Shrunk pixels, sum, sum of squares and class of every position.
        bytes += static_cast<std::uint64_t>(lattice.count()) * (static_cast<std::uint64_t>(n) * n + 8 + 4 + 1);
    }
    return bytes;
}

void CheckSearchMemory(const Request& request) {
    platform::CheckMemory(SearchMemory(request), "the domain pool of a " + std::to_string(request.width) + " x " +
                                                     std::to_string(request.height) + " picture");
}

namespace detail {

Leaf MakeLeaf(std::uint32_t tile, int x, int y, int n, const Best& best, const Lattice& lattice, std::int32_t rangeSum,
              double t) {
    Leaf leaf;
    leaf.tile = tile;
    leaf.x = static_cast<std::uint16_t>(x);
    leaf.y = static_cast<std::uint16_t>(y);
    leaf.side = static_cast<std::uint8_t>(n);
    if (best.position < 0) {
        int o = RoundHalfAway((rangeSum / (n * n)) / t);
        if (o * t > 255) o -= 1;
        leaf.offset = static_cast<std::uint8_t>(o);
        return leaf;
    }
    leaf.scale = static_cast<std::int8_t>(best.fit.s);
    leaf.offset = static_cast<std::uint8_t>(best.fit.o);
    if (best.fit.s != 0) {
        leaf.isometry = static_cast<std::uint8_t>(best.isometry);
        leaf.domainX = static_cast<std::uint16_t>(lattice.X(best.position));
        leaf.domainY = static_cast<std::uint16_t>(lattice.Y(best.position));
    }
    return leaf;
}

bool PollStopRequested(Control& control) { return encoder::PollStopRequested(control); }

void Enter(Control& control, const Request& request, Tiles& tiles) {
    control.state.store(Running);
    control.progress.store(0);
    control.currentRow.store(request.startRow);
    control.userCpuMicroseconds.store(0);
    const TileGrid grid(request.width, request.height);
    tiles.resize(PictureFits(request.width, request.height) ? grid.count() : 0);
}

int Finish(Control& control, const Request& request, const Tiles& tiles) {
    const QuadtreeImage image = Assemble(request, tiles);
    control.meanSquaredError.store(MeasureError(image, request.picture));
    control.progress.store(100);
    control.state.store(Finished);
    return 1;
}

}  // namespace detail
}  // namespace quadtree
