/*
 * Picks a picture format from a word or a file name and writes a grey picture in it, PGM directly
 * and the others through the picture or the library.
 */
#include "job/PictureOutput.h"

#include <cctype>

#include "job/PictureLibrary.h"
#include "platform/File.h"

std::optional<PictureFormat> PictureFormatNamed(const std::string& word) {
    std::string lower;
    // The loop variable is unsigned because std::tolower is undefined for negative values, which
    // bytes above 127 would give as plain char.
    for (unsigned char c : word) lower += static_cast<char>(std::tolower(c));
    if (lower == "bmp") return PictureFormat::Bmp;
    if (lower == "png") return PictureFormat::Png;
    if (lower == "pgm") return PictureFormat::Pgm;
    return std::nullopt;
}

std::optional<PictureFormat> PictureFormatForName(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = path.substr(slash == std::string::npos ? 0 : slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // A name that is only a picture's extension (".png") names no file.
    if (dot == 0 && PictureFormatNamed(name.substr(1))) return std::nullopt;
    // The dot is sought after the last slash only: "a.b/photo" and ".hidden" become BMP,
    // "photo.v2.PNG" gives PNG, and "photo." gives none, since its extension is the empty word.
    if (dot == std::string::npos || dot == 0) return PictureFormat::Bmp;
    return PictureFormatNamed(name.substr(dot + 1));
}

void WritePgm(const RasterImage& picture, platform::File& file) {
    const std::string header =
        "P5\n" + std::to_string(picture.width) + " " + std::to_string(picture.height) + "\n255\n";
    file.Write(header.data(), header.size());
    // The pixels must hold width x height bytes; the cast makes the product a std::size_t.
    file.Write(picture.pixels.data(), static_cast<std::size_t>(picture.width) * picture.height);
}

void WritePictureAs(RasterImage& picture, PictureFormat format, const PictureLibrary& pictures, platform::File& file) {
    switch (format) {
    case PictureFormat::Bmp: picture.WriteBmp(file); break;
    case PictureFormat::Pgm: WritePgm(picture, file); break;
    case PictureFormat::Png: pictures.WritePng(picture, file); break;
    }
}
