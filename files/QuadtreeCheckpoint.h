#pragma once
// The checkpoint of an adaptive-partition job (.tmp, signature "TMPQ"): the
// settings, the tile row to go on from, the seconds spent, the source
// picture itself and the leaves of the tiles done. One file, so that no
// picture beside it can go astray. Layout in QuadtreeCheckpoint.cpp.

#include <cstdint>
#include <string>
#include <vector>

#include "codec/quadtree/QuadtreeEncoder.h"
#include "files/QuadtreeFile.h"

namespace platform {
class File;
}

struct QuadtreeJob {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    int contrastBits = 5;
    int brightnessBits = 7;
    int domainStep = 0;
    bool classes = false;
    double tolerance = quadtree::kDefaultTolerance;
    std::uint16_t resumeRow = 0;
    std::uint32_t elapsedSeconds = 0;
    std::vector<std::uint8_t> picture;  // width x height
    quadtree::Tiles tiles;              // the grid's tiles; those before resumeRow's are done

    // The request that goes on from resumeRow.
    quadtree::Request Request() const;
};

// The bytes of the checkpoint; only the tiles before resumeRow's are kept.
std::vector<std::uint8_t> QuadtreeCheckpointBytes(const QuadtreeJob& job);
// Reads one from the file's first byte; damaged files are named so, with
// what is wrong, and job is then left as it was.
QuadtreeReadResult ReadQuadtreeCheckpoint(QuadtreeJob& job, platform::File& file);
