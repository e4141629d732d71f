/*
 * Turns a request into tile spans, domain lattices and memory figures, and prices blocks so that a
 * search can choose between a map, a flat block and a split. Enter sizes the tiles; a block's best
 * map then goes through Settle, SplitMayPay and SplitPays compare settled fits by LeafCost, and
 * MakeLeaf writes the chosen ones. Finish joins the tiles and measures the result. The split tests
 * count on settled fits, since a block without a map holds kNoFit as its error until Settle
 * replaces it.
 */
#include "codec/quadtree/QuadtreeCommon.h"

#include <algorithm>
#include <string>
#include <vector>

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
    // Leaves are drawn in list order, so joining by tile number decides which pixels survive where
    // the last column or row overlaps its neighbour.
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
    // With 5 columns, 4 rows, firstTileRow 1, tileRows 2 and startRow 2, begin is 5, end 15 and
    // first 10. A startRow before the span gives begin, and one past it gives end, which leaves
    // nothing to search.
    span.first = std::min(std::max(span.begin, rowStart(request.startRow)), span.end);
    return span;
}

Lattice MakeLattice(int W, int H, int n, int domainStep) {
    Lattice lattice;
    lattice.step = DomainStep(domainStep, n);
    if (W < 2 * n || H < 2 * n || lattice.step < 1) return lattice;
    // The last position still holds a whole domain block of side 2n: W 100, n 16 and step 8 give
    // 68 / 8 + 1 = 9 columns, the last starting at 64 and ending before 96.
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

Steps::Steps(const Request& request)
    : u(ScaleStep(request.contrastBits)),
      t(OffsetStep(request.brightnessBits)),
      maxScale((1 << (request.contrastBits - 1)) - 1),
      maxOffset(static_cast<int>(255.0 / OffsetStep(request.brightnessBits))) {}

Best FlatFit(int pixels, std::int32_t rangeSum, std::int32_t rangeSq, const Steps& steps) {
    Best flat;
    flat.fit.s = 0;
    flat.fit.o = std::clamp(RoundHalfAway(rangeSum / static_cast<double>(pixels) / steps.t), 0, steps.maxOffset);
    const double O = flat.fit.o * steps.t;
    // This is the sum of (O - r)^2 multiplied out, so no pixel is read again: 16 pixels of 100
    // with an offset step of 2 give offset 50, O 100 and error 100 * (1600 - 3200) + 160000 = 0.
    flat.fit.error = O * (pixels * O - 2 * rangeSum) + rangeSq;
    flat.fit.admissible = true;
    flat.error = encoder::StoredError(flat.fit.error);
    flat.cost = 16 * Cost{flat.error};
    return flat;
}

void Settle(Fitted& fitted, int x, int y, int n, const Request& request, const Steps& steps) {
    std::int32_t sum = 0;
    std::int32_t sumSq = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const std::int32_t v = request.picture[static_cast<std::size_t>(y + r) * request.width + x + c];
            sum += v;
            sumSq += v * v;
        }
    Fitted flat;
    flat.hidden = fitted.hidden;
    flat.rangeSum = sum;
    flat.best = FlatFit(n * n, sum, sumSq, steps);
    // A tie goes to the flat block. At tolerance 6 Lambda is 288, so a map with 10 position bits
    // pays 13 * 288 = 3744 more and must lower the error by over 234.
    if (fitted.hidden || fitted.best.position < 0 || LeafCost(flat, n, request) <= LeafCost(fitted, n, request))
        fitted = flat;
}

Leaf MakeLeaf(std::uint32_t tile, int x, int y, int n, const Best& best) {
    Leaf leaf;
    leaf.tile = tile;
    leaf.x = static_cast<std::uint16_t>(x);
    leaf.y = static_cast<std::uint16_t>(y);
    leaf.side = static_cast<std::uint8_t>(n);
    leaf.scale = static_cast<std::int8_t>(best.position < 0 ? 0 : best.fit.s);
    leaf.offset = static_cast<std::uint8_t>(best.fit.o);
    // LeafMapValid refuses a scale of 0 that comes with a domain or isometry, so these are filled
    // in for other scales only.
    if (leaf.scale != 0) {
        leaf.isometry = static_cast<std::uint8_t>(best.isometry);
        leaf.domainX = static_cast<std::uint16_t>(best.x);
        leaf.domainY = static_cast<std::uint16_t>(best.y);
    }
    return leaf;
}

namespace {

int BitsFor(int count) {
    int bits = 0;
    while ((1 << bits) < count) ++bits;
    return bits;
}

int FlatLeafBits(int n, const Request& request) {
    return (n > kSmallestSide ? 1 : 0) + request.contrastBits + request.brightnessBits;
}

}  // namespace

// Inside the parentheses lattice is the parameter, not the int member. A 9 x 9 lattice costs 1 + 4
// + 4 = 9 bits.
PositionBits::PositionBits(const Lattice& lattice) : lattice(1 + BitsFor(lattice.columns) + BitsFor(lattice.rows)) {}

int LeafBits(const Fitted& fitted, int n, const Request& request) {
    const int flat = FlatLeafBits(n, request);
    if (fitted.hidden || fitted.best.position < 0 || fitted.best.fit.s == 0) return flat;
    return flat + kIsometryBits + fitted.best.positionBits;
}

bool SplitMayPay(const Fitted& fitted, int n, const Request& request) {
    if (n <= kSmallestSide || fitted.hidden) return false;
    // The quarters' errors are at least 0 and their bits at least those of
    // four flat leaves.
    const Cost floor = Lambda(request.tolerance) * static_cast<Cost>(1 + 4 * FlatLeafBits(n / 2, request));
    // For n 8 with 5 contrast and 7 brightness bits at tolerance 6 the floor is 49 * 288 = 14112,
    // so a flat block, at 13 bits, goes on to its quarters only with an error above 648.
    return LeafCost(fitted, n, request) > floor;
}

bool SplitPays(const Fitted& fitted, const Fitted (&quarters)[4], int n, const Request& request) {
    // The split block spends one decision more than its quarters' leaves.
    Cost split = Lambda(request.tolerance);
    for (const Fitted& quarter : quarters) split += LeafCost(quarter, n / 2, request);
    return split < LeafCost(fitted, n, request);
}

bool Hidden(const TileGrid& grid, std::uint32_t tile, int x, int y) {
    const int column = static_cast<int>(tile % static_cast<std::uint32_t>(grid.columns));
    const int row = static_cast<int>(tile / static_cast<std::uint32_t>(grid.columns));
    // The left or top edge alone decides, since the last tile ends further on than an earlier one.
    // If the last column starts at 68, an earlier tile's block at 72 is hidden and one at 64 is
    // not.
    return (column + 1 < grid.columns && x >= grid.ColumnStart(grid.columns - 1)) ||
           (row + 1 < grid.rows && y >= grid.RowStart(grid.rows - 1));
}

bool PollStopRequested(Control& control) { return encoder::PollStopRequested(control); }

void Enter(Control& control, const Request& request, Tiles& tiles) {
    control.state.store(Running);
    control.progress.store(0);
    control.currentRow.store(request.startRow);
    control.userCpuMicroseconds.store(0);
    const TileGrid grid(request.width, request.height);
    // Resizing to the same grid keeps the leaves already there, which a resumed call relies on for
    // the rows before startRow.
    tiles.resize(PictureFits(request.width, request.height) ? grid.count() : 0);
}

int Finish(Control& control, const Request& request, const Tiles& tiles) {
    // A search of some rows only (a part) measures its leaves as they are.
    const TileSpan span = SearchedTiles(request);
    const bool whole = span.begin == 0 && span.end == tiles.size();
    QuadtreeImage image = Assemble(request, tiles);
    control.meanSquaredError.store(whole ? FinishSet(image, request.picture, request.tolerance)
                                         : MeasureError(image, request.picture));
    if (whole && request.finished) *request.finished = std::move(image);
    control.progress.store(100);
    // Finished is stored last, so a thread that sees it finds the error and the finished set in
    // place.
    control.state.store(Finished);
    return 1;
}

}  // namespace detail
}  // namespace quadtree
