#pragma once
// Pictures in the formats of other programs (PNG, JPEG, PGM/PPM, GIF, WebP,
// colour BMP, compressed or 16-bit TIFF) come in and go out through this one
// interface. It is implemented over kept image libraries outside the core
// (foreign/ForeignPictures.h), so nothing of the core links them.
//
// The system's own BMP and TIFF readers keep their place: the opening asks
// the library only about a file that none of its own readers accepts, just
// before it would say "Service unknown for ...".

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/GreyConversion.h"
#include "files/RasterImage.h"

namespace platform {
class File;
}

// The bound on a picture that is decoded, checked against the size the file
// declares before the library allocates anything: 8192 x 8192 pixels in all,
// and what 16-bit sides can hold; and, like every reader, the memory budget
// (platform/Memory.h) for all that the decoding holds at once.
constexpr std::uint64_t kMaxImportPixels = 8192ull * 8192ull;
constexpr int kMaxPictureSide = 65535;

struct ImportLimits {
    std::uint64_t maxPixels = kMaxImportPixels;
    // The smallest side taken: the encoders' bound, or less where a picture
    // is only looked at or compared.
    int minimumSide = kMinimumPictureSide;
};

struct ImportResult {
    enum class Outcome {
        NotMine,  // the library knows no format in it; the opening goes on
        Read,     // the picture holds the grey picture, origin says from what
        Refused,  // a picture the library knows, but bad, too large or too small
    };
    Outcome outcome = Outcome::NotMine;
    std::string reason;  // Refused: a sentence for the user, after the file's name
    PictureOrigin origin;
};

class PictureLibrary {
public:
    virtual ~PictureLibrary() = default;

    // Decodes the file, from its first byte, into picture as 8-bit grey by
    // the rule of GreyConversion.h, within limits. Device errors leave as
    // platform::FileError, exhausted memory as std::bad_alloc.
    virtual ImportResult Read(platform::File& file, RasterImage& picture, const ImportLimits& limits) const = 0;
    // Writes the grey picture as PNG. Device errors leave as platform::FileError.
    virtual void WritePng(const RasterImage& picture, platform::File& file) const = 0;
    // The file-name extensions of what Read knows, lower case, without the dot.
    virtual std::vector<std::string> ReadableExtensions() const = 0;
};

// The reason a picture of width x height is refused before it is decoded or
// after (too small for the encoders, too large for the bound); none when it fits.
std::optional<std::string> SizeRefusal(std::uint64_t width, std::uint64_t height, const ImportLimits& limits);

// SizeRefusal, else the reason a decoding of width x height that holds
// needBytes at once is refused by the memory budget; none when it fits.
std::optional<std::string> ImportRefusal(std::uint64_t width, std::uint64_t height, std::uint64_t needBytes,
                                         const ImportLimits& limits);

// Reads the file through the library and holds the result to what every
// reader of the system promises: a complete picture of a size the encoders
// take (else Refused, with the reason).
ImportResult ImportPicture(const PictureLibrary& pictures, platform::File& file, RasterImage& picture,
                           const ImportLimits& limits = {});
