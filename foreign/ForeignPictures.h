#pragma once
// The picture library of the program, over the kept image libraries:
// libpng, libjpeg-turbo, libtiff, libwebp and giflib, with readers of its
// own for PBM, PGM and PPM and for the BMP files the system's own reader
// does not take. The format is known by the file's first bytes, never by
// its name.

#include "job/PictureLibrary.h"

class ForeignPictureLibrary final : public PictureLibrary {
public:
    ImportResult Read(platform::File& file, RasterImage& picture, const ImportLimits& limits) const override;
    void WritePng(const RasterImage& picture, platform::File& file) const override;
    std::vector<std::string> ReadableExtensions() const override;
};

// The one the program uses; it holds no state.
const PictureLibrary& ForeignPictures();
