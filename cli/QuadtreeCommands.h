#pragma once
// The adaptive partition in tessaran-cli: encode --method quadtree, resume of
// its checkpoints, and the decoding and description of .tsq files.

#include <string>

#include "cli/Commands.h"
#include "codec/quadtree/QuadtreeImage.h"
#include "files/QuadtreeCheckpoint.h"

class PictureLibrary;

namespace cli {

class Options;

// True when args choose --method quadtree.
bool WantsQuadtree(const Args& args);
int QuadtreeEncodeCommand(const Args& args, const PictureLibrary& pictures);
// True when the file at path starts as a quadtree job's checkpoint.
bool IsQuadtreeCheckpoint(const std::string& path);
int QuadtreeResumeCommand(const Args& args, const PictureLibrary& pictures);

// decode of an opened .tsq: passes passes at factor from background (a
// 256 x 256 start picture, or empty for black), written to out.
int DecodeQuadtreeFile(const quadtree::QuadtreeImage& set, int passes, double factor,
                       const std::vector<std::uint8_t>& background, const std::string& out, const Options& options,
                       const PictureLibrary& pictures);
// info and info --blocks of an opened .tsq.
void DescribeQuadtree(const std::string& path, const quadtree::QuadtreeImage& set, std::uint64_t bytes, bool json);
void ListQuadtreeBlocks(const quadtree::QuadtreeImage& set, bool json);
// info of a quadtree job's checkpoint, read from path.
void DescribeQuadtreeCheckpoint(const std::string& path, const QuadtreeJob& job, bool json);

}  // namespace cli
