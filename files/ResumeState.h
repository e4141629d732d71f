#pragma once
// The state of one encoding job that a later start needs to carry it on: the
// transform set found so far, each block's best error, where the encoder goes
// on, the seconds spent, the method and the two bit counts.
//
// The five transform arrays are shared with the document's transform set
// exactly as CompressedImage holds them: whichever of the two lets go last
// releases them, so a state read only to be tested, or whose picture is
// refused, releases them too. bestError belongs to the state alone.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "codec/CompressedImage.h"
#include "codec/Method.h"

struct ResumeState {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::shared_ptr<TransformArrays> arrays;  // shared with CompressedImage::arrays
    std::vector<std::uint32_t> bestError;     // one per block, parallel to arrays
    std::uint32_t elapsedSeconds = 0;
    std::uint16_t resumeRow = 0;
    Method method = Method::Classical;  // as stored: may be a code of no encoder
    std::int32_t brightnessBits = 7;
    std::int32_t contrastBits = 5;
    double scaleStep = 0.0;
    double offsetStep = 0.0;
    // Set once the search has run to its end: the job's error figure. A job
    // kept in this state is a result waiting to be saved, not a search to go on.
    std::optional<std::int32_t> finishedError;

    bool holdsArrays() const { return arrays != nullptr; }
    std::size_t blockCount() const { return BlockCount(width, height); }
};
