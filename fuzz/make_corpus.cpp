// Writes the seed corpora of the fuzz targets into FOLDER/<target>/.
//   fuzz_make_corpus FOLDER
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "codec/quadtree/QuadtreeEncoder.h"
#include "files/Checkpoint.h"
#include "files/CompressedFile.h"
#include "files/LittleEndian.h"
#include "files/QuadtreeFile.h"
#include "files/RasterImage.h"
#include "foreign/ForeignPictures.h"
#include "platform/File.h"
#include "support/TiffBuilder.h"

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

namespace {

// The pattern is x ^ y cut to eight bits, so it repeats every 256 pixels: at x = 260, y = 3 the
// value 263 is stored as 7. Rows lie one after another without padding.
RasterImage Picture(int w, int h) {
    RasterImage p;
    p.Allocate(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.pixels[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>(x ^ y);
    return p;
}

Bytes Png(int w, int h) {
    platform::MemoryFile f;
    ForeignPictures().WritePng(Picture(w, h), f);
    return f.bytes();
}

Bytes Bmp(int w, int h) {
    RasterImage p = Picture(w, h);
    platform::MemoryFile f;
    p.WriteBmp(f);
    return f.bytes();
}

// A little-endian TIFF with the pixels in strips of rowsPerStrip rows.
Bytes Tiff(int w, int h, int rowsPerStrip) { return fixtures::GreyTiff(Picture(w, h), rowsPerStrip).Finish(); }

// A set made up by arithmetic, not encoded from a picture, but with values kept in range. Both w
// and h must be at least 16: at 15 the domain remainders below would divide by zero.
CompressedImage Set(int w, int h, int cb, int bb) {
    CompressedImage set;
    set.width = static_cast<std::uint16_t>(w);
    set.height = static_cast<std::uint16_t>(h);
    set.contrastBits = cb;
    set.brightnessBits = bb;
    // ComputeSteps and AllocateArrays take no arguments, so the sizes and bit counts have to stand
    // in the members before them.
    set.ComputeSteps();
    set.AllocateArrays();
    auto& a = *set.arrays;
    for (std::size_t k = 0; k < a.size(); ++k) {
        // Runs from -14 to 14, which fits five signed bits; block 30 gets 30 % 29 - 14 = -13.
        a.scales[k] = static_cast<std::int8_t>(static_cast<int>(k % 29) - 14);
        // Stays below 128, so it fits seven bits, the smallest brightness depth used in main.
        a.offsets[k] = static_cast<std::uint8_t>(k % 128);
        a.isometries[k] = static_cast<std::uint8_t>(k % 8);
        // The largest position is w - 16, so a 16-pixel square still ends inside the picture: at w
        // = 256 the positions run from 0 to 240.
        a.domainX[k] = static_cast<std::uint16_t>(k % static_cast<std::size_t>(w - 15));
        // The factor 7 keeps y from simply following x: at h = 256, block 100 gets 700 % 241 =
        // 218.
        a.domainY[k] = static_cast<std::uint16_t>((k * 7) % static_cast<std::size_t>(h - 15));
    }
    set.encodingSeconds = 1234;
    set.meanSquaredError = 42;
    return set;
}

Bytes Compressed(int w, int h, int cb, int bb) {
    platform::MemoryFile f;
    WriteCompressed(Set(w, h, cb, bb), f);
    return f.bytes();
}

// A half-finished job built on the same made-up set. bestError needs one entry per block, which is
// also what the checkpoint target demands of a state it has read.
Bytes Checkpoint(int w, int h, int cb, int bb) {
    const CompressedImage set = Set(w, h, cb, bb);
    ResumeState state;
    state.width = set.width;
    state.height = set.height;
    state.arrays = set.arrays;
    state.bestError.assign(set.blockCount(), 0);
    // Multiplying by an odd number and keeping the low 32 bits gives each block its own error,
    // spread over the whole range: block 2 gets 1013904226.
    for (std::size_t k = 0; k < state.bestError.size(); ++k)
        state.bestError[k] = static_cast<std::uint32_t>(k * 2654435761u);
    // Above 65535, so the value needs more than 16 bits in the file.
    state.elapsedSeconds = 70000;
    state.resumeRow = 17;
    state.method = Method::Fast;
    state.contrastBits = cb;
    state.brightnessBits = bb;
    platform::MemoryFile f;
    WriteCheckpoint(state, f);
    return f.bytes();
}

// The target's folder is made first; create_directories accepts one that is already there, so many
// seeds can share it.
void Put(const fs::path& path, const Bytes& bytes) {
    fs::create_directories(path.parent_path());
    platform::DiskFile f(path.string(), platform::DiskFile::Mode::Create);
    f.Write(bytes.data(), bytes.size());
}

// Builds the input form of fuzz_open_file: opened file, "||", picture. That target cuts at the
// first such pair, so the first part should not contain one itself.
Bytes Join(Bytes a, const Bytes& b) {
    a.push_back('|');
    a.push_back('|');
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A quadtree file of a drawn picture, encoded for real, its restoration
// filter on where it pays. Versions 1 and 2
// hold the offset form: the leaves are taken in it. Version 1 holds lattice
// domains only: the others are moved to the lattice's first point.
Bytes Quadtree(int w, int h, int cb, int bb, double tolerance, int version = kQuadtreeFileVersion) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * h);
    // A curved pattern that wraps at 256, worked out in whole numbers: x = 10, y = 4 gives 100 +
    // 120 / 7 + 4 = 121.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            pixels[static_cast<std::size_t>(y) * w + x] = static_cast<std::uint8_t>((x * x + 3 * y * x / 7 + y) % 256);
    quadtree::Request request;
    // The request only points at the pixels, so the vector has to live until the encoding is done.
    request.picture = pixels.data();
    request.width = static_cast<std::uint16_t>(w);
    request.height = static_cast<std::uint16_t>(h);
    request.contrastBits = cb;
    request.brightnessBits = bb;
    request.tolerance = tolerance;
    quadtree::Control control;
    control.threads = 1;
    quadtree::Tiles tiles;
    quadtree::EncodeFast(control, request, tiles);
    quadtree::QuadtreeImage set = quadtree::FinishedSet(request, tiles);
    set.meanMaps = version >= 3;
    // Only version 4 holds the restoration filter.
    if (version < 4) set.filter = {};
    if (version == 1)
        for (quadtree::Leaf& leaf : set.leaves) {
            // The step depends on the leaf's side. If either coordinate is off the lattice both
            // become 0, which every step divides: with a step of 8, (16, 20) becomes (0, 0).
            const int step = quadtree::DomainStep(set.domainStep, leaf.side);
            if (leaf.domainX % step != 0 || leaf.domainY % step != 0) leaf.domainX = leaf.domainY = 0;
        }
    return QuadtreeFileBytes(set, version);
}

}  // namespace

// Takes exactly one argument and returns 2 otherwise. Each seed goes into a folder named after the
// target that reads it, so renaming a target means renaming its folder here.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fuzz_make_corpus FOLDER\n");
        return 2;
    }
    const fs::path root = argv[1];
    Put(root / "fuzz_read_picture" / "bmp256", Bmp(256, 256));
    // BMP rows end on four-byte boundaries, and 261 is no multiple of four, unlike 256.
    Put(root / "fuzz_read_picture" / "bmp261x257", Bmp(261, 257));
    Put(root / "fuzz_read_picture" / "tiff-one-strip", Tiff(256, 256, 256));
    // 260 rows in strips of 16 make 16 full strips and a last one of 4 rows.
    Put(root / "fuzz_read_picture" / "tiff-strips", Tiff(257, 260, 16));
    // The BMP signature with almost nothing after it, for the path where the header is cut off.
    Put(root / "fuzz_read_picture" / "short", Bytes{'B', 'M', 0, 0});
    Put(root / "fuzz_read_compressed" / "c256-5-7", Compressed(256, 256, 5, 7));
    Put(root / "fuzz_read_compressed" / "c257-6-8", Compressed(257, 257, 6, 8));
    Put(root / "fuzz_read_compressed" / "c300x256-5-8", Compressed(300, 256, 5, 8));
    Put(root / "fuzz_read_quadtree" / "q96x64-5-7", Quadtree(96, 64, 5, 7, 4.0));
    Put(root / "fuzz_read_quadtree" / "q97x65-6-8", Quadtree(97, 65, 6, 8, 12.0));
    // The same picture and settings as the first seed, written in each older version, so the
    // reader's version branches all have a starting point.
    Put(root / "fuzz_read_quadtree" / "q96x64-5-7-version-1", Quadtree(96, 64, 5, 7, 4.0, 1));
    Put(root / "fuzz_read_quadtree" / "q96x64-5-7-version-2", Quadtree(96, 64, 5, 7, 4.0, 2));
    Put(root / "fuzz_read_quadtree" / "q96x64-5-7-version-3", Quadtree(96, 64, 5, 7, 4.0, 3));
    Put(root / "fuzz_open_file" / "quadtree", Quadtree(64, 64, 5, 7, 8.0));
    Put(root / "fuzz_read_checkpoint" / "t256-5-7", Checkpoint(256, 256, 5, 7));
    Put(root / "fuzz_read_checkpoint" / "t40x33-6-8", Checkpoint(40, 33, 6, 8));
    Put(root / "fuzz_open_file" / "bmp", Bmp(256, 256));
    Put(root / "fuzz_open_file" / "tiff", Tiff(256, 256, 64));
    Put(root / "fuzz_open_file" / "compressed", Compressed(256, 256, 5, 7));
    Put(root / "fuzz_open_file" / "checkpoint+picture", Join(Checkpoint(256, 256, 5, 7), Bmp(256, 256)));
    // The picture is one column narrower than the checkpoint says, for the case where the two do
    // not belong together.
    Put(root / "fuzz_open_file" / "checkpoint+small", Join(Checkpoint(256, 256, 5, 7), Bmp(255, 256)));
    // No known signature and no "||", so the target removes the picture and opens the text alone.
    Put(root / "fuzz_open_file" / "text", Bytes{'h', 'e', 'l', 'l', 'o'});
    Put(root / "fuzz_read_foreign" / "png256", Png(256, 256));
    Put(root / "fuzz_read_foreign" / "png40x30", Png(40, 30));
    Put(root / "fuzz_read_foreign" / "bmp256", Bmp(256, 256));
    return 0;
}
