// The adaptive-partition job's checkpoint, little-endian:
//
//   offset   size     content
//   0        4        signature "TMPQ"
//   4        1        version, 2 (version 1 held leaves of the offset form: refused)
//   5        1        bit counts: bits 7..4 brightnessBits - 7, bits 3..0 contrastBits - 5
//   6        2        width (64 or more)
//   8        2        height (64 or more)
//   10       1        domain step: 0 = half the block's side (4 at least), else 1..64 pixels
//   11       1        flags: bit 0 set when only blocks of one class are compared
//   12       8        tolerance, an IEEE double
//   20       2        resume row: the tile row the job goes on from
//   22       4        seconds spent
//   26       4        leaf count L of the tiles before the resume row
//   30       W * H    the source picture, rows from the top
//   ..       16 * L   the leaves, tile by tile, depth first, each
//                       0 tile (4)  4 x (2)  6 y (2)  8 side (1)  9 scale (1, signed)
//                       10 offset (1)  11 isometry (1)  12 domainX (2)  14 domainY (2)
//
// The file ends there. The reader checks its length against the header
// before it allocates, and every leaf against its tile and the picture.

#include "files/QuadtreeCheckpoint.h"

#include <cmath>
#include <cstring>

#include "files/LeafRecord.h"
#include "files/LittleEndian.h"
#include "platform/File.h"
#include "platform/Memory.h"

namespace {

constexpr std::uint8_t kSignature[4] = {'T', 'M', 'P', 'Q'};
constexpr std::uint8_t kVersion = 2;
// The last header field, the leaf count, starts at 26 and takes 4 bytes, so the picture begins at
// 30.
constexpr std::size_t kHeaderBytes = 30;

// Copies the bit pattern rather than converting the number, so a tolerance comes back from the
// file exactly as it was.
std::uint64_t DoubleBits(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

double BitsDouble(std::uint64_t bits) {
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

}  // namespace

quadtree::Request QuadtreeJob::Request() const {
    quadtree::Request request;
    // The request points into this job's own picture, so the job must outlive it and leave the
    // vector alone meanwhile.
    request.picture = picture.data();
    request.width = width;
    request.height = height;
    request.contrastBits = contrastBits;
    request.brightnessBits = brightnessBits;
    request.tolerance = tolerance;
    request.domainStep = domainStep;
    request.classes = classes;
    request.startRow = resumeRow;
    return request;
}

std::vector<std::uint8_t> QuadtreeCheckpointBytes(const QuadtreeJob& job) {
    const quadtree::TileGrid grid(job.width, job.height);
    // Tiles are numbered row by row, so resume row 3 on a grid of 8 columns means the first 24
    // tiles. The cap keeps the loops inside job.tiles when it holds fewer.
    const std::size_t done =
        std::min<std::size_t>(static_cast<std::size_t>(job.resumeRow) * grid.columns, job.tiles.size());
    // The count stands in the header ahead of the leaves, so it is summed first, over the same
    // tiles the last loop writes.
    std::size_t leaves = 0;
    for (std::size_t k = 0; k < done; ++k) leaves += job.tiles[k].size();
    std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));
    out.reserve(kHeaderBytes + job.picture.size() + leaves * kLeafRecordBytes);
    PutU8(out, kVersion);
    // 8 brightness bits and 6 contrast bits give 1 * 16 + 1 = 0x11.
    PutU8(out, static_cast<std::uint8_t>((job.brightnessBits - 7) * 16 + (job.contrastBits - 5)));
    PutU16(out, job.width);
    PutU16(out, job.height);
    PutU8(out, static_cast<std::uint8_t>(job.domainStep));
    PutU8(out, job.classes ? 1 : 0);
    const std::uint64_t tolerance = DoubleBits(job.tolerance);
    // The low half goes first, which makes the two fields one little-endian 64-bit value.
    PutU32(out, static_cast<std::uint32_t>(tolerance));
    PutU32(out, static_cast<std::uint32_t>(tolerance >> 32));
    PutU16(out, job.resumeRow);
    PutU32(out, job.elapsedSeconds);
    PutU32(out, static_cast<std::uint32_t>(leaves));
    out.insert(out.end(), job.picture.begin(), job.picture.end());
    for (std::size_t k = 0; k < done; ++k)
        for (const quadtree::Leaf& leaf : job.tiles[k]) PutLeaf(out, leaf);
    return out;
}

// Checks run from cheap to costly: signature, header fields, file length, memory, then the leaves.
// Everything is gathered in a local job that replaces the caller's only at the end, so a failure
// on the way leaves job untouched.
QuadtreeReadResult ReadQuadtreeCheckpoint(QuadtreeJob& job, platform::File& file) {
    QuadtreeReadResult result;
    const std::uint64_t start = file.Position();
    std::uint8_t head[kHeaderBytes];
    const std::size_t got = file.Read(head, sizeof head);
    if (got < sizeof kSignature || std::memcmp(head, kSignature, sizeof kSignature) != 0) {
        // Without the signature this is not a damaged checkpoint but another kind of file, so the
        // position is restored for the next reader.
        file.Seek(start);
        return result;
    }
    // From here on every early return reports damage; only the last step changes the outcome to
    // Read.
    result.outcome = QuadtreeReadResult::Outcome::Damaged;
    const auto damaged = [&](const std::string& problem) {
        result.problem = problem;
        return result;
    };
    // Past got bytes head is uninitialised, so this comes before any field is used.
    if (got < sizeof head) return damaged("it ends inside its header");
    if (head[4] != kVersion)
        return damaged("it is of version " + std::to_string(head[4]) + ", this program reads version 2");
    QuadtreeJob read;
    read.contrastBits = (head[5] & 0x0F) + 5;
    read.brightnessBits = (head[5] >> 4) + 7;
    read.width = GetU16(head + 6);
    read.height = GetU16(head + 8);
    read.domainStep = head[10];
    read.classes = (head[11] & 1) != 0;
    read.tolerance = BitsDouble(GetU32(head + 12) | (static_cast<std::uint64_t>(GetU32(head + 16)) << 32));
    read.resumeRow = GetU16(head + 20);
    read.elapsedSeconds = GetU32(head + 22);
    const std::uint32_t leafCount = GetU32(head + 26);
    if ((read.contrastBits != 5 && read.contrastBits != 6) || (read.brightnessBits != 7 && read.brightnessBits != 8))
        return damaged("its bit counts are out of range");
    if (!quadtree::PictureFits(read.width, read.height)) return damaged("its picture is below 64 x 64");
    if (read.domainStep > quadtree::kMaximumDomainStep || head[11] > 1) return damaged("its settings are out of range");
    // Written as a negated range so that a NaN is refused too, since every comparison with it is
    // false.
    if (!(read.tolerance >= quadtree::kMinimumTolerance && read.tolerance <= quadtree::kMaximumTolerance))
        return damaged("its tolerance is out of range");
    const quadtree::TileGrid grid(read.width, read.height);
    // A resume row equal to grid.rows is allowed: all tiles are then done.
    if (read.resumeRow > grid.rows) return damaged("its resume row is past the picture");
    const std::size_t done = static_cast<std::size_t>(read.resumeRow) * grid.columns;
    // A 32 x 32 tile holds at least one leaf and at most 8 * 8 = 64 of side 4. With no tile done
    // the count must be 0.
    if (leafCount < done || leafCount > done * 64) return damaged("its leaf count does not fit the tiles done");
    const std::uint64_t pixels = static_cast<std::uint64_t>(read.width) * read.height;
    const std::uint64_t rest = pixels + static_cast<std::uint64_t>(leafCount) * kLeafRecordBytes;
    // The length must match exactly: a 64 x 64 picture with 10 leaves needs 4096 + 160 = 4256
    // bytes after the header.
    if (rest != file.Remaining())
        return damaged(rest > file.Remaining() ? "it is shorter than its header says" : "it has bytes after its end");

    // Leaves count twice, as the raw records and as the decoded ones, because both are held at
    // once.
    platform::CheckMemory(
        pixels + static_cast<std::uint64_t>(leafCount) * (kLeafRecordBytes + sizeof(quadtree::Leaf)),
        "a quadtree checkpoint of a " + std::to_string(read.width) + " x " + std::to_string(read.height) + " picture");
    read.picture.resize(static_cast<std::size_t>(pixels));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(leafCount) * kLeafRecordBytes);
    if (file.Read(read.picture.data(), read.picture.size()) < read.picture.size() ||
        file.Read(bytes.data(), bytes.size()) < bytes.size())
        return damaged("it is shorter than its header says");
    // Holds no leaves; it only carries the settings that LeafMapValid checks each map against.
    quadtree::QuadtreeImage settings;
    settings.width = read.width;
    settings.height = read.height;
    settings.contrastBits = read.contrastBits;
    settings.brightnessBits = read.brightnessBits;
    settings.domainStep = static_cast<std::uint8_t>(read.domainStep);
    // Every tile of the grid gets its entry; those from the resume row on stay empty.
    read.tiles.assign(grid.count(), {});
    for (std::uint32_t i = 0; i < leafCount; ++i) {
        const std::uint8_t* p = bytes.data() + static_cast<std::size_t>(i) * kLeafRecordBytes;
        const quadtree::Leaf leaf = GetLeaf(p);
        // This bound also keeps the index into read.tiles below within the grid.
        if (leaf.tile >= done) return damaged("it holds a leaf of a tile not done");
        if (!quadtree::LeafMapValid(leaf, settings)) return damaged("it holds a map outside its ranges");
        // Leaves are appended in file order, so each tile keeps the sequence in which its leaves
        // were stored.
        read.tiles[leaf.tile].push_back(leaf);
    }
    // A tile can only be judged once all its leaves are in, hence a second pass. It also catches a
    // done tile that received none.
    for (std::size_t k = 0; k < done; ++k)
        if (!quadtree::TilePartitionValid(read.tiles[k].data(), read.tiles[k].size(), static_cast<std::uint32_t>(k),
                                          grid))
            return damaged("tile " + std::to_string(k) + " is not cut into whole blocks");
    job = std::move(read);
    result.outcome = QuadtreeReadResult::Outcome::Read;
    return result;
}
