/*
 * Splits one quadtree encoding into shares by rows of tiles, turns each share into checksummed
 * bytes and back, and joins the shares into one set. Settings taken from a whole request yield the
 * request of each share; after its search, the share's leaves and picture rows are gathered and
 * serialised. Merging hands the byte reader to OrderParts and then concatenates the leaves of the
 * parts it gives back. Tile and picture ranges are not stored: writing and reading both derive
 * them from the settings, index and count, so those three must agree for a share to make sense.
 */
#include "files/QuadtreePart.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "files/LeafRecord.h"
#include "files/LittleEndian.h"
#include "files/PartOrder.h"

namespace {

constexpr const char* kMagic = kPartFileMagic;
constexpr std::uint16_t kVersion = 3;
// The fixed fields before the leaves: 4 signature bytes, five u16, four u8, one u64 and three u32,
// so 4 + 10 + 4 + 8 + 12 = 38. The writer's order of puts and the reader's offsets must change
// together with it.
constexpr std::size_t kHeaderBytes = 38;
// A tile splits into at most 64 leaves of the smallest side.
constexpr std::size_t kMostLeavesPerTile =
    (quadtree::kLargestSide / quadtree::kSmallestSide) * (quadtree::kLargestSide / quadtree::kSmallestSide);

// Least significant byte first: 0x0102 goes out as 02 01 and six zero bytes.
void PutU64(std::vector<std::uint8_t>& out, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

std::uint64_t GetU64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    // Starts at the last byte, so that p[0] ends in the lowest eight bits.
    for (int i = 7; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

// The part's tiles, in tile numbers.
struct Tiles {
    std::size_t begin = 0;
    std::size_t end = 0;
};

// Tiles are numbered row by row, so a span of whole tile rows is one unbroken range, end excluded.
// With 8 columns, rows 2 up to 4 give tiles 16 up to 32.
Tiles TilesOf(const QuadtreePartSettings& s, int index, int count) {
    const quadtree::TileGrid grid(s.width, s.height);
    const RowSpan rows = PartTileRows(grid.rows, index, count);
    return {static_cast<std::size_t>(rows.first) * grid.columns, static_cast<std::size_t>(rows.end) * grid.columns};
}

std::size_t PixelsOf(const QuadtreePartSettings& s, int index, int count) {
    const RowSpan rows = PartPictureRows(s.height, index, count);
    // One byte per pixel. The row count is widened before multiplying, because 65535 x 65535 does
    // not fit a 32-bit int.
    return static_cast<std::size_t>(rows.end - rows.first) * s.width;
}

// Serves twice: as the start of the merged set, and as the context LeafMapValid needs to judge a
// leaf by the part's size, bit counts and domain step.
quadtree::QuadtreeImage EmptySet(const QuadtreePartSettings& s) {
    quadtree::QuadtreeImage image;
    image.width = s.width;
    image.height = s.height;
    image.contrastBits = s.contrastBits;
    image.brightnessBits = s.brightnessBits;
    image.domainStep = static_cast<std::uint8_t>(s.domainStep);
    return image;
}

std::string Describe(const QuadtreePartSettings& s) {
    char tolerance[32];
    // Seventeen significant digits tell any two different doubles apart, so tolerances that differ
    // only in the last bit still read differently.
    std::snprintf(tolerance, sizeof tolerance, "%.17g", s.tolerance);
    std::string text = std::to_string(s.width) + " x " + std::to_string(s.height) + ", quadtree, bits " +
                       std::to_string(s.contrastBits) + "/" + std::to_string(s.brightnessBits) + ", tolerance " +
                       tolerance + ", domain step " +
                       (s.domainStep ? std::to_string(s.domainStep) : std::string("half the side"));
    if (s.classes) text += ", classes";
    return text;
}

}  // namespace

RowSpan PartTileRows(int rows, int index, int count) { return PartBlockRows(rows, index, count); }

QuadtreePartSettings MakeQuadtreePartSettings(const quadtree::Request& request) {
    QuadtreePartSettings s;
    s.width = request.width;
    s.height = request.height;
    s.contrastBits = request.contrastBits;
    s.brightnessBits = request.brightnessBits;
    s.domainStep = request.domainStep;
    s.classes = request.classes;
    s.tolerance = request.tolerance;
    // The checksum covers the whole picture, not one share, so parts cut from different pictures
    // have settings that compare unequal, barring a CRC collision.
    s.pictureCrc = PictureCrc(request.picture, static_cast<std::size_t>(request.width) * request.height);
    return s;
}

quadtree::Request QuadtreePartRequest(const QuadtreePartSettings& settings, const std::uint8_t* picture, int index,
                                      int count) {
    quadtree::Request request;
    request.picture = picture;
    request.width = settings.width;
    request.height = settings.height;
    request.contrastBits = settings.contrastBits;
    request.brightnessBits = settings.brightnessBits;
    request.domainStep = settings.domainStep;
    request.classes = settings.classes;
    request.tolerance = settings.tolerance;
    // The grid comes from the whole picture's height; only the two row fields narrow the request
    // to this part, while picture and size stay whole.
    const RowSpan rows = PartTileRows(quadtree::TileGrid(settings.width, settings.height).rows, index, count);
    request.firstTileRow = static_cast<std::uint16_t>(rows.first);
    request.tileRows = static_cast<std::uint16_t>(rows.end - rows.first);
    return request;
}

QuadtreePart MakeQuadtreePart(const QuadtreePartSettings& settings, int index, int count, const std::uint8_t* picture,
                              const quadtree::Tiles& tiles, std::uint32_t cpuSeconds) {
    QuadtreePart part;
    part.index = index;
    part.count = count;
    part.settings = settings;
    part.cpuSeconds = cpuSeconds;
    const Tiles own = TilesOf(settings, index, count);
    // The tiles vector is indexed by whole-grid tile number, so the part's own entries start at
    // own.begin, not at 0. Going upwards keeps the leaves in the tile order the reader insists on.
    for (std::size_t k = own.begin; k < own.end && k < tiles.size(); ++k)
        part.leaves.insert(part.leaves.end(), tiles[k].begin(), tiles[k].end());
    const RowSpan lines = PartPictureRows(settings.height, index, count);
    part.rows.assign(picture + static_cast<std::size_t>(lines.first) * settings.width,
                     picture + static_cast<std::size_t>(lines.end) * settings.width);
    return part;
}

std::vector<std::uint8_t> QuadtreePartFileBytes(const QuadtreePart& part) {
    const QuadtreePartSettings& s = part.settings;
    std::vector<std::uint8_t> out(kMagic, kMagic + 4);
    PutU16(out, kVersion);
    PutU16(out, static_cast<std::uint16_t>(part.index));
    PutU16(out, static_cast<std::uint16_t>(part.count));
    PutU16(out, s.width);
    PutU16(out, s.height);
    PutU8(out, static_cast<std::uint8_t>(s.contrastBits));
    PutU8(out, static_cast<std::uint8_t>(s.brightnessBits));
    PutU8(out, static_cast<std::uint8_t>(s.domainStep));
    PutU8(out, s.classes ? 1 : 0);
    std::uint64_t tolerance = 0;
    // The double's bits are copied rather than converted, so the tolerance comes back exactly and
    // settings still compare equal after a round trip.
    std::memcpy(&tolerance, &s.tolerance, sizeof tolerance);
    PutU64(out, tolerance);
    PutU32(out, s.pictureCrc);
    PutU32(out, part.cpuSeconds);
    PutU32(out, static_cast<std::uint32_t>(part.leaves.size()));
    for (const quadtree::Leaf& leaf : part.leaves) PutLeaf(out, leaf);
    out.insert(out.end(), part.rows.begin(), part.rows.end());
    // Must stay the last put, since the checksum covers everything already in out.
    PutU32(out, PictureCrc(out.data(), out.size()));
    return out;
}

std::optional<QuadtreePart> ReadQuadtreePartFile(const std::vector<std::uint8_t>& bytes, std::string& why) {
    // Comes before any field is picked out by its fixed offset below.
    if (!PartFileHeaderReads(bytes, kHeaderBytes, PartKind::Quadtree, kVersion, why)) return std::nullopt;
    const std::uint8_t* p = bytes.data();
    QuadtreePart part;
    part.index = GetU16(p + 6);
    part.count = GetU16(p + 8);
    QuadtreePartSettings& s = part.settings;
    s.width = GetU16(p + 10);
    s.height = GetU16(p + 12);
    s.contrastBits = p[14];
    s.brightnessBits = p[15];
    s.domainStep = p[16];
    const std::uint64_t tolerance = GetU64(p + 18);
    std::memcpy(&s.tolerance, &tolerance, sizeof tolerance);
    s.pictureCrc = GetU32(p + 26);
    part.cpuSeconds = GetU32(p + 30);
    const std::size_t leafCount = GetU32(p + 34);
    const quadtree::TileGrid grid(s.width, s.height);
    // The tolerance's test is written so that NaN fails it.
    if (!quadtree::PictureFits(s.width, s.height) || part.count < 1 || part.count > grid.rows ||
        part.index >= part.count || (s.contrastBits != 5 && s.contrastBits != 6) ||
        (s.brightnessBits != 7 && s.brightnessBits != 8) || s.domainStep > quadtree::kMaximumDomainStep || p[17] > 1 ||
        !(s.tolerance >= quadtree::kMinimumTolerance && s.tolerance <= quadtree::kMaximumTolerance)) {
        why = "its header does not hold together";
        return std::nullopt;
    }
    // Only 0 and 1 get this far, as the test above refuses a larger byte.
    s.classes = p[17] == 1;
    const Tiles own = TilesOf(s, part.index, part.count);
    const std::size_t pixels = PixelsOf(s, part.index, part.count);
    const std::size_t tiles = own.end - own.begin;
    // Checked before the leaves are allocated, so a false count cannot ask for memory the file
    // does not back. A tile has at least one leaf: 16 tiles allow 16 to 1024. For a picture 256
    // wide and a part of 64 lines, 16 leaves need exactly 38 + 256 + 16384 + 4 = 16682 bytes.
    if (leafCount < tiles || leafCount > tiles * kMostLeavesPerTile ||
        bytes.size() != kHeaderBytes + leafCount * kLeafRecordBytes + pixels + 4) {
        why = "of the wrong length for its header";
        return std::nullopt;
    }
    part.leaves.resize(leafCount);
    const std::uint8_t* b = p + kHeaderBytes;
    for (quadtree::Leaf& leaf : part.leaves) {
        leaf = GetLeaf(b);
        b += kLeafRecordBytes;
    }
    // Every tile of the part, in order, each a whole partition of valid maps.
    const quadtree::QuadtreeImage image = EmptySet(s);
    // Index of the first leaf not yet claimed by a tile; it moves on by each tile's run.
    std::size_t at = 0;
    for (std::size_t tile = own.begin; tile < own.end; ++tile) {
        // Length of the run of leaves that name this tile. A leaf out of order ends the run early,
        // and a tile with no leaves reaches TilePartitionValid with a count of 0.
        std::size_t n = 0;
        while (at + n < leafCount && part.leaves[at + n].tile == tile) ++n;
        if (!quadtree::TilePartitionValid(part.leaves.data() + at, n, static_cast<std::uint32_t>(tile), grid)) {
            why = "the leaves of tile " + std::to_string(tile) + " do not hold together";
            return std::nullopt;
        }
        for (std::size_t i = at; i < at + n; ++i)
            if (!quadtree::LeafMapValid(part.leaves[i], image)) {
                why = "leaf " + std::to_string(i) + " does not hold together";
                return std::nullopt;
            }
        at += n;
    }
    // Leaves left over after the last tile name a tile that is outside the part or out of order.
    if (at != leafCount) {
        why = "it holds leaves of tiles not its own";
        return std::nullopt;
    }
    // After the leaf loop b stands just past the last record, where the picture rows begin; the
    // length check above guarantees that many bytes.
    part.rows.assign(b, b + pixels);
    return part;
}

std::string MergeQuadtreeParts(const std::vector<NamedPart>& named, quadtree::QuadtreeImage& set) {
    std::vector<QuadtreePart> parts;
    std::vector<std::uint8_t> picture;
    // Fills parts and the joined picture, or gives a refusal that is passed on before set is
    // touched.
    if (std::string refusal = OrderParts(named, ReadQuadtreePartFile, Describe, parts, picture); !refusal.empty())
        return refusal;
    const auto& s = parts.front().settings;

    quadtree::QuadtreeImage merged = EmptySet(s);
    std::uint64_t seconds = 0;
    for (const QuadtreePart& part : parts) {
        // Plain appending gives a set in tile order only because the parts come in index order and
        // each holds its own tiles in order.
        merged.leaves.insert(merged.leaves.end(), part.leaves.begin(), part.leaves.end());
        seconds += part.cpuSeconds;
    }
    // Needs all the leaves in place, so it follows the loop.
    quadtree::FinishSet(merged, picture.data(), s.tolerance);
    // Summed in 64 bits, then kept modulo 65536: a total of 70000 seconds is recorded as 4464.
    merged.encodingSeconds = static_cast<std::uint32_t>(seconds % 65536);
    // The caller's set is replaced only here, once everything before has succeeded.
    set = std::move(merged);
    return "";
}
