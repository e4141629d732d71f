#pragma once
// The document of every window: one picture, one transform set, one encoding
// job state and the file it was opened from, owned by value and released
// with it. It reads and writes no file itself: OpenFile fills it, the views
// write their files from it.
//
// What it holds by window:
//   encoding window on a picture:    rasterImage the source; compressedImage
//                                    and resumeState share the job's arrays
//   encoding window on a checkpoint: resumeState as read; rasterImage the
//                                    picture beside it; compressedImage takes
//                                    over the arrays when the view prepares
//   encoding window's quadtree job:  quadtreeJob, holding its own copy of
//                                    the picture and the tiles found; from
//                                    its checkpoint, rasterImage that picture
//   decoding window:                 compressedImage (or, on a quadtree
//                                    file, quadtreeImage) as read;
//                                    rasterImage the output picture the view
//                                    sizes
// The shared transform arrays are released once, by the last holder.

#include <optional>
#include <string>

#include "codec/CompressedImage.h"
#include "codec/quadtree/QuadtreeImage.h"
#include "files/GreyConversion.h"
#include "files/QuadtreeCheckpoint.h"
#include "files/RasterImage.h"
#include "files/ResumeState.h"

struct Document {
    CompressedImage compressedImage;
    quadtree::QuadtreeImage quadtreeImage;  // a decoding window's on a quadtree file
    RasterImage rasterImage;
    ResumeState resumeState;
    // Set while the encoding window's job is an adaptive-partition one.
    std::optional<QuadtreeJob> quadtreeJob;
    std::string path;      // the opened file's path, as the open request gave it
    std::string title;     // the file name without its folders: the window caption
    PictureOrigin origin;  // of rasterImage in an encoding window: its format, and any conversion to grey

    Document() = default;
    // A copy would share the job's arrays with a second window.
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;
};
