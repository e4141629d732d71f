#pragma once
// The picture library of the program: Qt's image readers and writers
// (QtGui's own PNG, BMP, PPM/PGM/PBM, and the plugins for JPEG, GIF, and,
// where Debian's qt6-image-formats-plugins is installed, WebP and TIFF).
//
// Only these well-kept formats are tried, by content, never by name; the
// plugins' looser probes (TGA, WBMP, ...) would claim text files as pictures.
// A file's declared size is checked before anything is decoded, and Qt's
// allocation limit stops a file that declares one size and holds another.

#include "job/PictureLibrary.h"

class QtPictureLibrary final : public PictureLibrary {
public:
    ImportResult Read(platform::File& file, RasterImage& picture, const ImportLimits& limits) const override;
    void WritePng(const RasterImage& picture, platform::File& file) const override;
    std::vector<std::string> ReadableExtensions() const override;
};

// The one the program uses; it holds no state.
const PictureLibrary& QtPictures();

// Drops Qt's own log lines ("libpng error: Read Error"): a tool that gives the
// reason in its own message, on standard error, wants them once, not twice.
void SilenceLibraryLog();
