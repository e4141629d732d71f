// The picture library of a build without pictures of other programs
// (-DTESSARAN_FOREIGN_PICTURES=OFF, for machines where Qt is not at hand,
// such as the cross builds): it knows no format, so only the system's own
// BMP and TIFF readers open pictures, and a PNG cannot be written.

#include <string>
#include <vector>

#include "foreign/QtPictureLibrary.h"
#include "platform/File.h"

ImportResult QtPictureLibrary::Read(platform::File&, RasterImage&, const ImportLimits&) const { return {}; }

void QtPictureLibrary::WritePng(const RasterImage&, platform::File&) const {
    throw platform::FileError("PNG", "this build writes no PNG pictures");
}

std::vector<std::string> QtPictureLibrary::ReadableExtensions() const { return {}; }

void SilenceLibraryLog() {}

const PictureLibrary& QtPictures() {
    static const QtPictureLibrary library;
    return library;
}
