/*
 * Chooses a decoder by the first bytes of a file and runs it from the position where the file
 * stood on entry. The library object holds no data, so one constant instance serves all callers of
 * ForeignPictures. Writing PNG goes straight to the PNG writer.
 */
#include "foreign/ForeignPictures.h"

#include <cstring>

#include "foreign/FormatReaders.h"
#include "platform/File.h"

namespace {

using Reader = ImportResult (*)(platform::File&, RasterImage&, const ImportLimits&);

// The reader of the format whose signature the file's first bytes show.
Reader ReaderFor(const std::uint8_t* head, std::size_t n) {
    auto starts = [&](const char* signature, std::size_t length) {
        return n >= length && std::memcmp(head, signature, length) == 0;
    };
    if (starts("\x89PNG\r\n\x1a\n", 8)) return foreign::ReadPng;
    if (starts("\xFF\xD8\xFF", 3)) return foreign::ReadJpeg;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return foreign::ReadGif;
    // RIFF also wraps sound and video, so the form name at byte 8 decides; bytes 4 to 7 hold a
    // length and are passed over.
    if (n >= 12 && starts("RIFF", 4) && std::memcmp(head + 8, "WEBP", 4) == 0) return foreign::ReadWebp;
    // The character * is 42, the classic TIFF version, and + is 43, BigTIFF; each occurs in both
    // byte orders.
    if (starts("II*\0", 4) || starts("MM\0*", 4) || starts("II+\0", 4) || starts("MM\0+", 4))
        return foreign::ReadTiffPicture;
    if (starts("BM", 2)) return foreign::ReadBmpPicture;
    // strchr also finds the terminating zero of its list, hence the separate test that head[2] is
    // not 0.
    if (n >= 3 && head[0] == 'P' && head[1] >= '1' && head[1] <= '6' &&
        std::strchr(" \t\n\r\v\f#", head[2]) != nullptr && head[2] != 0)
        return foreign::ReadPnm;
    return nullptr;
}

}  // namespace

ImportResult ForeignPictureLibrary::Read(platform::File& file, RasterImage& picture, const ImportLimits& limits) const {
    const std::uint64_t start = file.Position();
    std::uint8_t head[16] = {};
    const std::size_t n = file.Read(head, sizeof head);
    // The readers expect the signature still ahead of them, so the bytes looked at are given back.
    file.Seek(start);
    const Reader reader = ReaderFor(head, n);
    // No known signature yields a default result, with the picture untouched.
    if (!reader) return {};
    return reader(file, picture, limits);
}

void ForeignPictureLibrary::WritePng(const RasterImage& picture, platform::File& file) const {
    foreign::WritePngPicture(picture, file);
}

std::vector<std::string> ForeignPictureLibrary::ReadableExtensions() const {
    return {"png", "jpg", "jpeg", "bmp", "gif", "pgm", "ppm", "pnm", "pbm", "webp", "tif", "tiff"};
}

const PictureLibrary& ForeignPictures() {
    static const ForeignPictureLibrary library;
    return library;
}
