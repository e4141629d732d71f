// The quadtree file (.tsq), little-endian:
//
//   offset size
//   0      4    signature "FRQT"
//   4      1    version, 4 (versions 1 to 3 are read too)
//   5      1    bit counts: bits 7..4 brightnessBits - 7, bits 3..0 contrastBits - 5
//   6      2    width (64 or more)
//   8      2    height (64 or more)
//   10     1    domain step: 0 = half the block's side (4 at least), else 1..64 pixels
//   11     1    largest block side, 32
//   12     1    smallest block side, 4
//   13     1    version 4: 1 when the body ends with a restoration filter,
//                else 0; versions 1 to 3: 0
//   14     4    encoding seconds
//   18     2    meanSquaredError
//   20     4    leaf count L
//   24     4    body length B
//   28     B    body: one range-coded stream (RangeCoder.h); the file ends with it
//
// Versions 1 and 2 hold sets of the offset form, versions 3 and 4 of the
// mean form (QuadtreeImage.h).
//
// The body walks the tiles row by row and each tile depth first, the quarters
// of a split block top left, top right, bottom left, bottom right. For a
// block of side 32, 16 or 8 it codes one decision, split or not; for every
// leaf (n its side) its map. Lattice positions are (column * step, row *
// step) on the lattice of the side (QuadtreeImage.h). The near point of a
// leaf at (x, y) is (x - n/2, y - n/2) held inside the picture; in version
// 1, it is the lattice column and row nearest to that, held inside the
// lattice.
//
// Version 2. Its contexts look at what the leaves coded so far left in the
// 4 x 4 cells of the picture (the last leaf over each cell): the cells left
// of and above a block's top-left pixel, "left" and "above". Its
// probabilities learn fast while they have seen few decisions.
//   split     a probability for each side and for how many of left and
//             above hold leaves of a smaller side (0, 1, 2)
//   scale + 2^(contrastBits - 1)   contrastBits-bit tree, one for each side
//             and for how many of left and above are flat (scale 0)
// a flat leaf (scale 0; its domain is (0, 0), its isometry 0):
//   offset    when left or else above is flat: the difference to that
//             leaf's offset modulo 2^brightnessBits, zigzagged (0, -1, 1,
//             -2, ...), a brightnessBits-bit tree of its own; else a plain
//             brightnessBits-bit tree of its own
// any other leaf:
//   offset    brightnessBits-bit tree, one for each class of the scale s
//             (m = 2^(contrastBits - 1) - 1): 2s < -m, s < 0, and for s > 0
//             the sixths of 1..m, min(5, 6 (s - 1) / m)
//   isometry  3-bit tree, one for each side
//   near      one decision (a probability for each side): the domain is in
//             the leaf's near window (QuadtreeImage.h: 16 x 16 positions a
//             fine step apart around the near point, inside the picture)
//   near:     the window's column and row, 0..15, 4-bit trees (one for each
//             side and axis)
//   else:     the lattice column and row, each a tree of as many bits as
//             the lattice needs (one for each side and axis; past 12 bits,
//             the low bits have a probability for each bit position).
//
// Version 3 codes as version 2 but for the offset, the range block's mean,
// of every leaf: the difference, modulo 2^brightnessBits and zigzagged, to
// the rounded average of the leaves beside the middle of its left side and
// above the middle of its top side (the one of them there is), a
// brightnessBits-bit tree for each of flat or not times how far apart the
// two lie (|left - above| <= 1, <= 4, or more or one neighbour only); with
// neither, a plain tree of its own.
//
// Version 4 codes the leaves as version 3. With header byte 13 set, the
// restoration filter (RestorationFilter.h) follows them:
//   edge strength  5 bits, as they are
//   linear      1 bit: the linear filter is run; when it is:
//   thresholds  6 values of 14 bits, as they are
//   each of the 21 classes:
//     used      one decision (one probability for all): its coefficients
//               are not all 0; else they are
//     used:     its 10 coefficients, each the zigzag z of it (0, -1, 1,
//               -2, ...) as an Elias gamma code of z + 1: k decisions
//               "longer" and one "stop" (a probability for each tap and k;
//               no stop after 7), then the k low bits of z + 1 as they are.
//
// Version 1. Split decisions have a probability for each side. For every
// leaf:
//   scale + 2^(contrastBits - 1)   contrastBits-bit tree, one for each side
//   offset                         brightnessBits-bit tree, one for flat leaves
//                                  and one for the others
// and, unless the scale is 0:
//   isometry                       3-bit tree
//   relative                       one decision (a probability for each side)
//   relative: the domain's lattice column and row minus the near point's,
//             each plus 16, 5-bit trees (one for each side and axis), so
//             -16..15;
//   else:     the lattice column and row as in version 2.
// Its encoder codes a domain relatively where that costs fewer bits by the
// probabilities of the moment.
//
// The leaf count lets the reader refuse a file before it reads the body: it
// lies between one and 64 leaves per tile, and cannot be more than the body
// can hold (every leaf codes at least 12 decisions, and no decision costs
// less than a 40th of a bit). Version 2's cells are asked of the memory
// budget with the leaves.

#include "files/QuadtreeFile.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "files/LittleEndian.h"
#include "files/RangeCoder.h"
#include "platform/File.h"
#include "platform/Memory.h"

namespace rangecoder {

double TreeCost(const Probability* probabilities, int bits, std::uint32_t value) {
    double cost = 0.0;
    std::uint32_t node = 1;
    for (int b = bits - 1; b >= 0; --b) {
        const int bit = static_cast<int>((value >> b) & 1u);
        const double zero = probabilities[node] / static_cast<double>(1 << kProbabilityBits);
        cost -= std::log2(bit ? 1.0 - zero : zero);
        node = (node << 1) | static_cast<std::uint32_t>(bit);
    }
    return cost;
}

}  // namespace rangecoder

namespace {

using quadtree::Leaf;
using quadtree::QuadtreeImage;
using rangecoder::Adaptive;
using rangecoder::Probability;

constexpr std::uint8_t kSignature[4] = {'F', 'R', 'Q', 'T'};
constexpr int kVersion = kQuadtreeFileVersion;  // written; versions 1 and 2 are read too
constexpr std::size_t kHeaderBytes = 28;
constexpr int kTreeBitsLimit = 12;
constexpr int kRelativeBits = 5;
constexpr int kRelativeBias = 16;
constexpr std::uint64_t kLeavesPerBodyByte = 32;

int SideIndex(int n) { return n == 32 ? 0 : n == 16 ? 1 : n == 8 ? 2 : 3; }

int BitsFor(int count) {
    int bits = 0;
    while ((1 << bits) < count) ++bits;
    return bits;
}

struct Axis {
    int count = 0;  // lattice points
    int bits = 0;
};

// A value of an axis of the lattice: a tree for the high bits, a
// probability per bit position for the rest.
struct AxisModel {
    std::vector<Probability> tree;
    std::vector<Probability> low;
    std::vector<Probability> relative;
    int treeBits = 0;
    int lowBits = 0;

    void Size(int bits) {
        treeBits = std::min(bits, kTreeBitsLimit);
        lowBits = bits - treeBits;
        tree.assign(std::size_t{1} << treeBits, rangecoder::kEven);
        low.assign(static_cast<std::size_t>(std::max(lowBits, 1)), rangecoder::kEven);
        relative.assign(std::size_t{1} << kRelativeBits, rangecoder::kEven);
    }
    template <class Coder>
    std::uint32_t Code(Coder& coder, std::uint32_t value) {
        std::uint32_t high = rangecoder::Tree(coder, tree.data(), treeBits, value >> lowBits);
        for (int b = lowBits - 1; b >= 0; --b)
            high = (high << 1) | static_cast<std::uint32_t>(coder.Bit(low[b], static_cast<int>((value >> b) & 1u)));
        return high;
    }
    double Cost(std::uint32_t value) const {
        double cost = rangecoder::TreeCost(tree.data(), treeBits, value >> lowBits);
        for (int b = lowBits - 1; b >= 0; --b) {
            const double zero = low[b] / 2048.0;
            cost -= std::log2(((value >> b) & 1u) ? 1.0 - zero : zero);
        }
        return cost;
    }
};

// What the leaves coded so far left in each 4 x 4 cell of the picture:
// the side of the last leaf over it, and for a flat leaf (scale 0) its
// offset. Version 2's contexts look at the cells left of and above a block.
class Neighbourhood {
public:
    static constexpr std::uint16_t kNone = 0xFFFF;

    static std::uint64_t Bytes(int width, int height) {
        return static_cast<std::uint64_t>(Cells(width)) * Cells(height) * (1 + 2 * sizeof(std::uint16_t));
    }
    void Size(int width, int height) {
        columns_ = Cells(width);
        rows_ = Cells(height);
        side_.assign(static_cast<std::size_t>(columns_) * rows_, 0);
        flatOffset_.assign(side_.size(), kNone);
        offset_.assign(side_.size(), kNone);
    }
    void Mark(const Leaf& leaf) {
        for (int r = leaf.y / 4; r <= (leaf.y + leaf.side - 1) / 4 && r < rows_; ++r)
            for (int c = leaf.x / 4; c <= (leaf.x + leaf.side - 1) / 4 && c < columns_; ++c) {
                const std::size_t at = static_cast<std::size_t>(r) * columns_ + c;
                side_[at] = leaf.side;
                flatOffset_[at] = leaf.scale == 0 ? leaf.offset : kNone;
                offset_[at] = leaf.offset;
            }
    }
    // Side of the leaf over pixel (x, y); 0 outside the picture or not yet coded.
    int SideAt(int x, int y) const { return Inside(x, y) ? side_[At(x, y)] : 0; }
    std::uint16_t FlatOffsetAt(int x, int y) const { return Inside(x, y) ? flatOffset_[At(x, y)] : kNone; }
    // The offset of any leaf over pixel (x, y), kNone as above.
    std::uint16_t OffsetAt(int x, int y) const { return Inside(x, y) ? offset_[At(x, y)] : kNone; }

private:
    static int Cells(int size) { return (size + 3) / 4; }
    bool Inside(int x, int y) const { return x >= 0 && y >= 0 && x / 4 < columns_ && y / 4 < rows_; }
    std::size_t At(int x, int y) const { return static_cast<std::size_t>(y / 4) * columns_ + x / 4; }

    int columns_ = 0;
    int rows_ = 0;
    std::vector<std::uint8_t> side_;
    std::vector<std::uint16_t> flatOffset_;
    std::vector<std::uint16_t> offset_;
};

constexpr int kScaleClasses = 8;
// Version 3's contexts of a mean: flat or not, by how far apart the two
// neighbours' means lie.
constexpr int kMeanSpreads = 3;
constexpr int kMeanContexts = 2 * kMeanSpreads;

struct Model {
    int version = kVersion;
    // Version 1.
    Probability split[3];
    Probability relative[4];
    std::vector<Probability> scale[4];
    std::vector<Probability> offset[2];
    Probability isometry[8];
    // Version 2.
    Adaptive splitNear[3][3];
    std::vector<Adaptive> scaleNear[4][3];
    std::vector<Adaptive> flatOffset[2];
    std::vector<Adaptive> mapOffset[kScaleClasses];
    Adaptive isometryBySide[4][8];
    Adaptive near[4];
    Adaptive nearAxis[4][2][1 << quadtree::kNearBits];
    // Version 3.
    std::vector<Adaptive> meanPredicted[kMeanContexts];
    std::vector<Adaptive> meanAlone;
    Neighbourhood neighbourhood;
    // All.
    AxisModel axes[4][2];
    quadtree::Lattice lattices[4];
    int contrastBits = 5;
    int brightnessBits = 7;
    int width = 0;
    int height = 0;
    int domainStep = 0;

    Model(const QuadtreeImage& image, int codingVersion)
        : version(codingVersion),
          contrastBits(image.contrastBits),
          brightnessBits(image.brightnessBits),
          width(image.width),
          height(image.height),
          domainStep(image.domainStep) {
        std::fill(std::begin(split), std::end(split), rangecoder::kEven);
        std::fill(std::begin(relative), std::end(relative), rangecoder::kEven);
        std::fill(std::begin(isometry), std::end(isometry), rangecoder::kEven);
        const std::size_t scales = std::size_t{1} << contrastBits;
        const std::size_t offsets = std::size_t{1} << brightnessBits;
        for (auto& tree : scale) tree.assign(scales, rangecoder::kEven);
        for (auto& tree : offset) tree.assign(offsets, rangecoder::kEven);
        if (version >= 2) {
            for (auto& bySide : scaleNear)
                for (auto& tree : bySide) tree.assign(scales, Adaptive{});
            for (auto& tree : flatOffset) tree.assign(offsets, Adaptive{});
            for (auto& tree : mapOffset) tree.assign(offsets, Adaptive{});
            neighbourhood.Size(image.width, image.height);
        }
        if (version >= 3) {
            for (auto& tree : meanPredicted) tree.assign(offsets, Adaptive{});
            meanAlone.assign(offsets, Adaptive{});
        }
        for (int side = 0; side < 4; ++side) {
            lattices[side] = quadtree::MakeLattice(image.width, image.height, 32 >> side, image.domainStep);
            axes[side][0].Size(BitsFor(lattices[side].columns));
            axes[side][1].Size(BitsFor(lattices[side].rows));
        }
    }

    // The offsets of maps fall into classes by their scale: the offset is
    // the block's mean less scale times the domain's, so it runs the other
    // way to the scale.
    int ScaleClass(int s) const {
        const int most = (1 << (contrastBits - 1)) - 1;
        if (s < 0) return s * 2 < -most ? 0 : 1;
        return 2 + std::min(5, (s - 1) * 6 / most);
    }
};

// Zigzag of a difference modulo count: 0, -1, 1, -2, ... as 0, 1, 2, 3, ...
std::uint32_t Zigzag(int difference, int count) {
    int d = ((difference % count) + count) % count;
    if (d >= count / 2) d -= count;
    return static_cast<std::uint32_t>(d >= 0 ? 2 * d : -2 * d - 1);
}
int Unzigzag(std::uint32_t z) { return (z & 1u) ? -static_cast<int>((z + 1) / 2) : static_cast<int>(z / 2); }

struct Walk {
    std::vector<Leaf>* out = nullptr;  // decoding: where leaves go
    const Leaf* in = nullptr;          // encoding: the leaves, in order
    std::size_t inCount = 0;
    std::size_t next = 0;  // encoding: the next leaf
    std::string problem;
};

// Version 3's offset of a leaf, the range block's mean: predicted from the
// leaves beside the middle of its left side and above the middle of its top
// side, the difference coded modulo 2^brightnessBits, zigzagged.
template <class Coder>
std::uint8_t CodeMean(Coder& coder, Model& model, const Leaf& leaf) {
    const Neighbourhood& around = model.neighbourhood;
    const int offsets = 1 << model.brightnessBits;
    const int h = leaf.side / 2;
    const std::uint16_t left = around.OffsetAt(leaf.x - 1, leaf.y + h);
    const std::uint16_t above = around.OffsetAt(leaf.x + h, leaf.y - 1);
    if (left == Neighbourhood::kNone && above == Neighbourhood::kNone)
        return static_cast<std::uint8_t>(
            rangecoder::Tree(coder, model.meanAlone.data(), model.brightnessBits, leaf.offset));
    int predicted = 0;
    int spread = 0;
    if (left == Neighbourhood::kNone || above == Neighbourhood::kNone) {
        predicted = left == Neighbourhood::kNone ? above : left;
        spread = kMeanSpreads - 1;
    } else {
        predicted = (left + above + 1) / 2;
        const int apart = std::abs(left - above);
        spread = apart <= 1 ? 0 : apart <= 4 ? 1 : 2;
    }
    std::vector<Adaptive>& tree = model.meanPredicted[(leaf.scale == 0 ? 0 : kMeanSpreads) + spread];
    const std::uint32_t z =
        rangecoder::Tree(coder, tree.data(), model.brightnessBits, Zigzag(leaf.offset - predicted, offsets));
    return static_cast<std::uint8_t>(((predicted + Unzigzag(z)) % offsets + offsets) % offsets);
}

// Version 2's and 3's scale, offset, isometry and domain of a leaf.
template <class Coder>
bool CodeMap(Coder& coder, Model& model, Walk& walk, Leaf& leaf, int side) {
    const int n = leaf.side;
    const Neighbourhood& around = model.neighbourhood;
    const int bias = 1 << (model.contrastBits - 1);
    const int flatNeighbours = (around.FlatOffsetAt(leaf.x - 1, leaf.y) != Neighbourhood::kNone ? 1 : 0) +
                               (around.FlatOffsetAt(leaf.x, leaf.y - 1) != Neighbourhood::kNone ? 1 : 0);
    const std::uint32_t scale = rangecoder::Tree(coder, model.scaleNear[side][flatNeighbours].data(),
                                                 model.contrastBits, static_cast<std::uint32_t>(leaf.scale + bias));
    if (scale == 0) {
        walk.problem = "a scale outside its range";
        return false;
    }
    leaf.scale = static_cast<std::int8_t>(static_cast<int>(scale) - bias);
    const int offsets = 1 << model.brightnessBits;
    if (model.version >= 3) {
        leaf.offset = CodeMean(coder, model, leaf);
        if (leaf.scale == 0) {
            leaf.isometry = 0;
            leaf.domainX = 0;
            leaf.domainY = 0;
            return true;
        }
    } else if (leaf.scale == 0) {
        // A flat leaf's offset is its mean, like its flat neighbours'.
        std::uint16_t predicted = around.FlatOffsetAt(leaf.x - 1, leaf.y);
        if (predicted == Neighbourhood::kNone) predicted = around.FlatOffsetAt(leaf.x, leaf.y - 1);
        if (predicted == Neighbourhood::kNone) {
            leaf.offset = static_cast<std::uint8_t>(
                rangecoder::Tree(coder, model.flatOffset[0].data(), model.brightnessBits, leaf.offset));
        } else {
            const std::uint32_t z = rangecoder::Tree(coder, model.flatOffset[1].data(), model.brightnessBits,
                                                     Zigzag(leaf.offset - predicted, offsets));
            leaf.offset = static_cast<std::uint8_t>(((predicted + Unzigzag(z)) % offsets + offsets) % offsets);
        }
        leaf.isometry = 0;
        leaf.domainX = 0;
        leaf.domainY = 0;
        return true;
    } else {
        leaf.offset = static_cast<std::uint8_t>(rangecoder::Tree(
            coder, model.mapOffset[model.ScaleClass(leaf.scale)].data(), model.brightnessBits, leaf.offset));
    }
    leaf.isometry = static_cast<std::uint8_t>(rangecoder::Tree(coder, model.isometryBySide[side], 3, leaf.isometry));
    const quadtree::Lattice& lattice = model.lattices[side];
    if (lattice.count() == 0) {
        walk.problem = "a domain block larger than the picture";
        return false;
    }
    const quadtree::NearWindow window =
        quadtree::MakeNearWindow(model.width, model.height, leaf.x, leaf.y, n, model.domainStep);
    const int isNear = rangecoder::Bit(coder, model.near[side], window.Holds(leaf.domainX, leaf.domainY) ? 1 : 0);
    int domainX = 0;
    int domainY = 0;
    if (isNear) {
        domainX = window.X(static_cast<int>(rangecoder::Tree(coder, model.nearAxis[side][0], quadtree::kNearBits,
                                                             static_cast<std::uint32_t>(window.Column(leaf.domainX)))));
        domainY = window.Y(static_cast<int>(rangecoder::Tree(coder, model.nearAxis[side][1], quadtree::kNearBits,
                                                             static_cast<std::uint32_t>(window.Row(leaf.domainY)))));
        if (!window.Holds(domainX, domainY)) {
            walk.problem = "a domain position outside the picture";
            return false;
        }
    } else {
        const int column =
            static_cast<int>(model.axes[side][0].Code(coder, static_cast<std::uint32_t>(leaf.domainX / lattice.step)));
        const int row =
            static_cast<int>(model.axes[side][1].Code(coder, static_cast<std::uint32_t>(leaf.domainY / lattice.step)));
        if (column < 0 || column >= lattice.columns || row < 0 || row >= lattice.rows) {
            walk.problem = "a domain position outside the picture";
            return false;
        }
        domainX = column * lattice.step;
        domainY = row * lattice.step;
    }
    leaf.domainX = static_cast<std::uint16_t>(domainX);
    leaf.domainY = static_cast<std::uint16_t>(domainY);
    return true;
}

template <class Coder>
bool CodeLeaf(Coder& coder, Model& model, Walk& walk, std::uint32_t tile, int x, int y, int n) {
    const int side = SideIndex(n);
    Leaf leaf;
    if constexpr (Coder::kEncoding) leaf = walk.in[walk.next];
    leaf.tile = tile;
    leaf.x = static_cast<std::uint16_t>(x);
    leaf.y = static_cast<std::uint16_t>(y);
    leaf.side = static_cast<std::uint8_t>(n);
    if (model.version >= 2) {
        if (!CodeMap(coder, model, walk, leaf, side)) return false;
        model.neighbourhood.Mark(leaf);
        if constexpr (Coder::kEncoding)
            ++walk.next;
        else
            walk.out->push_back(leaf);
        return true;
    }
    const int bias = 1 << (model.contrastBits - 1);
    const std::uint32_t scale = rangecoder::Tree(coder, model.scale[side].data(), model.contrastBits,
                                                 static_cast<std::uint32_t>(leaf.scale + bias));
    leaf.scale = static_cast<std::int8_t>(static_cast<int>(scale) - bias);
    if (scale == 0) {
        walk.problem = "a scale outside its range";
        return false;
    }
    leaf.offset = static_cast<std::uint8_t>(
        rangecoder::Tree(coder, model.offset[leaf.scale == 0 ? 0 : 1].data(), model.brightnessBits, leaf.offset));
    if (leaf.scale != 0) {
        leaf.isometry = static_cast<std::uint8_t>(rangecoder::Tree(coder, model.isometry, 3, leaf.isometry));
        const quadtree::Lattice& lattice = model.lattices[side];
        if (lattice.count() == 0) {
            walk.problem = "a domain block larger than the picture";
            return false;
        }
        const int refX = quadtree::NearestLatticeIndex(x, n, lattice.step, lattice.columns);
        const int refY = quadtree::NearestLatticeIndex(y, n, lattice.step, lattice.rows);
        int column = leaf.domainX / lattice.step;
        int row = leaf.domainY / lattice.step;
        AxisModel& ax = model.axes[side][0];
        AxisModel& ay = model.axes[side][1];
        int relative = 0;
        if constexpr (Coder::kEncoding) {
            const int dx = column - refX + kRelativeBias;
            const int dy = row - refY + kRelativeBias;
            if (dx >= 0 && dx < (1 << kRelativeBits) && dy >= 0 && dy < (1 << kRelativeBits)) {
                const double zero = model.relative[side] / 2048.0;
                const double relativeCost = -std::log2(1.0 - zero) +
                                            rangecoder::TreeCost(ax.relative.data(), kRelativeBits, dx) +
                                            rangecoder::TreeCost(ay.relative.data(), kRelativeBits, dy);
                const double absoluteCost = -std::log2(zero) + ax.Cost(column) + ay.Cost(row);
                relative = relativeCost < absoluteCost ? 1 : 0;
            }
        }
        relative = coder.Bit(model.relative[side], relative);
        if (relative) {
            column = refX - kRelativeBias +
                     static_cast<int>(rangecoder::Tree(coder, ax.relative.data(), kRelativeBits,
                                                       static_cast<std::uint32_t>(column - refX + kRelativeBias)));
            row = refY - kRelativeBias +
                  static_cast<int>(rangecoder::Tree(coder, ay.relative.data(), kRelativeBits,
                                                    static_cast<std::uint32_t>(row - refY + kRelativeBias)));
        } else {
            column = static_cast<int>(ax.Code(coder, static_cast<std::uint32_t>(column)));
            row = static_cast<int>(ay.Code(coder, static_cast<std::uint32_t>(row)));
        }
        if (column < 0 || column >= lattice.columns || row < 0 || row >= lattice.rows) {
            walk.problem = "a domain position outside the picture";
            return false;
        }
        leaf.domainX = static_cast<std::uint16_t>(column * lattice.step);
        leaf.domainY = static_cast<std::uint16_t>(row * lattice.step);
    } else {
        leaf.isometry = 0;
        leaf.domainX = 0;
        leaf.domainY = 0;
    }
    if constexpr (Coder::kEncoding)
        ++walk.next;
    else
        walk.out->push_back(leaf);
    return true;
}

// Version 2 codes a split decision by side and by how many of the blocks
// left of and above it are split finer.
template <class Coder>
int CodeSplit(Coder& coder, Model& model, int x, int y, int n, int split) {
    if (model.version < 2) return coder.Bit(model.split[SideIndex(n)], split);
    const int leftSide = model.neighbourhood.SideAt(x - 1, y);
    const int aboveSide = model.neighbourhood.SideAt(x, y - 1);
    const int finer = (leftSide != 0 && leftSide < n ? 1 : 0) + (aboveSide != 0 && aboveSide < n ? 1 : 0);
    return rangecoder::Bit(coder, model.splitNear[SideIndex(n)][finer], split);
}

template <class Coder>
bool CodeBlock(Coder& coder, Model& model, Walk& walk, std::uint32_t tile, int x, int y, int n, std::size_t leafLimit) {
    int split = 0;
    if constexpr (Coder::kEncoding) {
        if (walk.next >= walk.inCount) throw std::invalid_argument("a tile without leaves for every pixel");
        const Leaf& leaf = walk.in[walk.next];
        if (leaf.tile != tile || leaf.x < x || leaf.y < y || leaf.x + leaf.side > x + n || leaf.y + leaf.side > y + n)
            throw std::invalid_argument("a leaf outside its place in the tile");
        split = leaf.side < n ? 1 : 0;
        if (split && n == quadtree::kSmallestSide) throw std::invalid_argument("a leaf below the smallest side");
    }
    if (n > quadtree::kSmallestSide) split = CodeSplit(coder, model, x, y, n, split);
    if (!split) {
        if constexpr (!Coder::kEncoding) {
            if (walk.out->size() >= leafLimit) {
                walk.problem = "more leaves than its header says";
                return false;
            }
        }
        return CodeLeaf(coder, model, walk, tile, x, y, n);
    }
    const int h = n / 2;
    return CodeBlock(coder, model, walk, tile, x, y, h, leafLimit) &&
           CodeBlock(coder, model, walk, tile, x + h, y, h, leafLimit) &&
           CodeBlock(coder, model, walk, tile, x, y + h, h, leafLimit) &&
           CodeBlock(coder, model, walk, tile, x + h, y + h, h, leafLimit);
}

template <class Coder>
bool CodeTiles(Coder& coder, Model& model, Walk& walk, const QuadtreeImage& image, std::size_t leafLimit) {
    const quadtree::TileGrid grid = image.grid();
    for (std::size_t k = 0; k < grid.count(); ++k) {
        const int column = static_cast<int>(k % grid.columns);
        const int row = static_cast<int>(k / grid.columns);
        if (!CodeBlock(coder, model, walk, static_cast<std::uint32_t>(k), grid.ColumnStart(column), grid.RowStart(row),
                       quadtree::kLargestSide, leafLimit))
            return false;
    }
    return true;
}

// An even decision: one bit as it is.
template <class Coder>
std::uint32_t EvenBits(Coder& coder, int bits, std::uint32_t value) {
    std::uint32_t read = 0;
    for (int b = bits - 1; b >= 0; --b) {
        rangecoder::Probability even = rangecoder::kEven;
        read = (read << 1) | static_cast<std::uint32_t>(coder.Bit(even, static_cast<int>((value >> b) & 1u)));
    }
    return read;
}

// Version 4's restoration filter, after the leaves: its edge strength, then
// whether it has a linear filter, and for one its thresholds, then
// for each class one decision (its coefficients are not all 0) and its
// coefficients, each an Elias gamma code of its zigzag (0, -1, 1, -2, ...):
// k decisions "longer" (a probability for each tap and k; at most 7) and
// the stop, then k bits as they are.
template <class Coder>
void CodeFilter(Coder& coder, quadtree::RestorationFilter& filter) {
    filter.edgeStrength = static_cast<std::uint8_t>(EvenBits(coder, 5, filter.edgeStrength));
    filter.linear = EvenBits(coder, 1, filter.linear ? 1 : 0) != 0;
    if (!filter.linear) return;
    for (std::uint16_t& threshold : filter.thresholds)
        threshold = static_cast<std::uint16_t>(EvenBits(coder, quadtree::kFilterActivityBits, threshold));
    Adaptive used;
    Adaptive longer[quadtree::kFilterTaps][7];
    for (auto& coefficients : filter.coefficients) {
        bool any = false;
        for (const std::int8_t c : coefficients) any |= c != 0;
        if (!rangecoder::Bit(coder, used, any ? 1 : 0)) {
            coefficients.fill(0);
            continue;
        }
        for (int tap = 0; tap < quadtree::kFilterTaps; ++tap) {
            std::int8_t& c = coefficients[tap];
            const std::uint32_t z =
                c >= 0 ? 2u * static_cast<std::uint32_t>(c) : 2u * static_cast<std::uint32_t>(-c) - 1u;
            int k = 0;
            if constexpr (Coder::kEncoding)
                while (((z + 1) >> (k + 1)) != 0) ++k;
            int length = 0;
            while (length < 7 && rangecoder::Bit(coder, longer[tap][length], length < k ? 1 : 0)) ++length;
            const std::uint32_t low = EvenBits(coder, length, (z + 1) - (1u << length));
            const std::uint32_t read = (1u << length) + low - 1u;
            c = static_cast<std::int8_t>((read & 1u) ? -static_cast<int>((read + 1) / 2) : static_cast<int>(read / 2));
        }
    }
}

bool ValidBits(int contrastBits, int brightnessBits) {
    return (contrastBits == 5 || contrastBits == 6) && (brightnessBits == 7 || brightnessBits == 8);
}

}  // namespace

bool HasQuadtreeSignature(platform::File& file) {
    const std::uint64_t start = file.Position();
    std::uint8_t head[4] = {};
    const std::size_t got = file.Read(head, sizeof head);
    file.Seek(start);
    return got == sizeof head && std::memcmp(head, kSignature, sizeof head) == 0;
}

std::vector<std::uint8_t> QuadtreeFileBytes(const QuadtreeImage& image, int version) {
    if (version == 0) version = image.meanMaps ? kVersion : 2;
    if (version < 1 || version > kVersion) throw std::invalid_argument("a file version this program does not write");
    // Versions 1 and 2 hold sets of the offset form, versions 3 and 4 of the
    // mean form; only version 4 holds a restoration filter.
    if (image.meanMaps != (version >= 3)) throw std::invalid_argument("a map form the file version does not hold");
    if (image.filter.on() && version < 4)
        throw std::invalid_argument("a restoration filter the file version does not hold");
    if (!quadtree::PictureFits(image.width, image.height))
        throw std::invalid_argument("a picture smaller than 64 x 64");
    if (!ValidBits(image.contrastBits, image.brightnessBits)) throw std::invalid_argument("bit counts out of range");
    if (image.domainStep > quadtree::kMaximumDomainStep) throw std::invalid_argument("a domain step above 64");
    Model model(image, version);
    for (const Leaf& leaf : image.leaves) {
        if (leaf.scale == 0) continue;
        const int step = quadtree::DomainStep(image.domainStep, leaf.side);
        const bool onLattice = leaf.domainX % step == 0 && leaf.domainY % step == 0;
        const bool near = version >= 2 && quadtree::MakeNearWindow(image.width, image.height, leaf.x, leaf.y, leaf.side,
                                                                   image.domainStep)
                                              .Holds(leaf.domainX, leaf.domainY);
        if ((!onLattice && !near) || leaf.isometry > 7) throw std::invalid_argument("a domain off the lattice");
    }
    rangecoder::Encoder coder;
    Walk walk;
    walk.in = image.leaves.data();
    walk.inCount = image.leaves.size();
    if (!CodeTiles(coder, model, walk, image, image.leaves.size()) || walk.next != image.leaves.size())
        throw std::invalid_argument(walk.problem.empty() ? "leaves beyond the tiles" : walk.problem);
    if (image.filter.on()) {
        quadtree::RestorationFilter filter = image.filter;
        CodeFilter(coder, filter);
    }
    const std::vector<std::uint8_t> body = coder.Finish();

    std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));
    PutU8(out, static_cast<std::uint8_t>(version));
    PutU8(out, static_cast<std::uint8_t>((image.brightnessBits - 7) * 16 + (image.contrastBits - 5)));
    PutU16(out, image.width);
    PutU16(out, image.height);
    PutU8(out, image.domainStep);
    PutU8(out, quadtree::kLargestSide);
    PutU8(out, quadtree::kSmallestSide);
    PutU8(out, image.filter.on() ? 1 : 0);
    PutU32(out, image.encodingSeconds);
    PutU16(out, image.meanSquaredError);
    PutU32(out, static_cast<std::uint32_t>(image.leaves.size()));
    PutU32(out, static_cast<std::uint32_t>(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

void WriteQuadtree(const QuadtreeImage& image, platform::File& file) {
    const std::vector<std::uint8_t> bytes = QuadtreeFileBytes(image);
    file.Write(bytes.data(), bytes.size());
}

QuadtreeReadResult ReadQuadtree(QuadtreeImage& image, platform::File& file) {
    QuadtreeReadResult result;
    if (!HasQuadtreeSignature(file)) return result;
    result.outcome = QuadtreeReadResult::Outcome::Damaged;
    const auto damaged = [&](const std::string& problem) {
        result.problem = problem;
        return result;
    };
    std::uint8_t head[kHeaderBytes];
    if (file.Read(head, sizeof head) < sizeof head) return damaged("it ends inside its header");
    const int version = head[4];
    if (version < 1 || version > kVersion)
        return damaged("it is of version " + std::to_string(version) + ", this program reads versions 1 to 4");
    QuadtreeImage read;
    read.meanMaps = version >= 3;
    read.contrastBits = (head[5] & 0x0F) + 5;
    read.brightnessBits = (head[5] >> 4) + 7;
    read.width = GetU16(head + 6);
    read.height = GetU16(head + 8);
    read.domainStep = head[10];
    read.encodingSeconds = GetU32(head + 14);
    read.meanSquaredError = GetU16(head + 18);
    const std::uint32_t leafCount = GetU32(head + 20);
    const std::uint32_t bodyBytes = GetU32(head + 24);
    if (!ValidBits(read.contrastBits, read.brightnessBits)) return damaged("its bit counts are out of range");
    if (!quadtree::PictureFits(read.width, read.height))
        return damaged("its picture size " + std::to_string(read.width) + " x " + std::to_string(read.height) +
                       " is below 64 x 64");
    if (read.domainStep > quadtree::kMaximumDomainStep) return damaged("its domain step is above 64");
    if (head[11] != quadtree::kLargestSide || head[12] != quadtree::kSmallestSide || (version < 4 && head[13] != 0))
        return damaged("its block sides are not 32 down to 4");
    if (head[13] > 1) return damaged("its filter byte is neither 0 nor 1");
    if (bodyBytes != file.Remaining())
        return damaged(bodyBytes > file.Remaining() ? "it is shorter than its header says"
                                                    : "it has bytes after its end");
    const std::uint64_t tiles = read.grid().count();
    if (leafCount < tiles || leafCount > tiles * 64 ||
        leafCount > kLeavesPerBodyByte * (static_cast<std::uint64_t>(bodyBytes) + 8))
        return damaged("its leaf count does not fit its picture and length");

    platform::CheckMemory(bodyBytes + static_cast<std::uint64_t>(leafCount) * sizeof(Leaf) +
                              (version >= 2 ? Neighbourhood::Bytes(read.width, read.height) : 0),
                          "a quadtree file of " + std::to_string(leafCount) + " blocks");
    std::vector<std::uint8_t> body(bodyBytes);
    if (file.Read(body.data(), body.size()) < body.size()) return damaged("it is shorter than its header says");
    rangecoder::Decoder coder(body.data(), body.size());
    if (!coder.consistent()) return damaged("its coded body does not start as one");
    Model model(read, version);
    read.leaves.reserve(leafCount);
    Walk walk;
    walk.out = &read.leaves;
    if (!CodeTiles(coder, model, walk, read, leafCount)) return damaged("its coded body holds " + walk.problem);
    if (read.leaves.size() != leafCount) return damaged("its coded body holds fewer leaves than its header says");
    if (head[13] == 1) CodeFilter(coder, read.filter);
    if (coder.overrun() > 0) return damaged("its coded body ends early");
    image = std::move(read);
    result.outcome = QuadtreeReadResult::Outcome::Read;
    return result;
}

std::uint64_t QuadtreeFixedWidthBytes(const QuadtreeImage& image) {
    std::uint64_t bits = 0;
    for (const Leaf& leaf : image.leaves) {
        const quadtree::Lattice lattice = quadtree::MakeLattice(image.width, image.height, leaf.side, image.domainStep);
        bits += BitsFor(lattice.columns) + BitsFor(lattice.rows) + 3 + image.contrastBits + image.brightnessBits;
    }
    // Every node with a side above 4 has one split bit: the leaves above 4
    // and the split nodes, of which there are (leaves - tiles) / 3.
    std::uint64_t above = 0;
    for (const Leaf& leaf : image.leaves) above += leaf.side > quadtree::kSmallestSide ? 1 : 0;
    bits += above + (image.leaves.size() - std::min<std::uint64_t>(image.leaves.size(), image.grid().count())) / 3;
    return kHeaderBytes + (bits + 7) / 8;
}
