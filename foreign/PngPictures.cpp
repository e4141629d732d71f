// PNG through libpng. The file is read no further than its picture needs:
// the chunks after the last row (surplus image data among them) are never
// read, and while reading, more bytes than a picture of its size could take
// even stored without compression stop it.

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <exception>
#include <optional>
#include <vector>

#include "foreign/FormatReaders.h"
#include "platform/File.h"

namespace foreign {
namespace {

// Chunks before the picture (text, colour profiles, ...) may take this many
// bytes of the file and each this much memory.
constexpr std::uint64_t kMetadataBytes = 64ull << 20;
constexpr png_alloc_size_t kChunkMemory = 16u << 20;
// Chunks among the picture's own beyond what its rows can take.
constexpr std::uint64_t kTrailBytes = 1u << 20;

struct PngIo {
    platform::File* file = nullptr;
    std::uint64_t limit = kMetadataBytes;  // the file position reading stops at
    std::exception_ptr error;              // a device error, thrown again once libpng has returned
    std::string message;                   // libpng's word on a bad file
};

void OnError(png_structp png, png_const_charp message) {
    auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
    if (io->message.empty()) io->message = message;
    png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

void ReadBytes(png_structp png, png_bytep data, size_t n) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    std::size_t got = 0;
    bool tooFar = false;
    try {
        tooFar = io->file->Position() + n > io->limit;
        if (!tooFar) got = io->file->Read(data, n);
    } catch (...) {
        io->error = std::current_exception();
        png_error(png, "the device failed");
    }
    if (tooFar) png_error(png, "the file holds far more data than its picture");
    if (got < n) png_error(png, "the file ends before the picture does");
}

void WriteBytes(png_structp png, png_bytep data, size_t n) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    try {
        io->file->Write(data, n);
    } catch (...) {
        io->error = std::current_exception();
        png_error(png, "the device failed");
    }
}
void Flush(png_structp) {}

// The decoding proper, with every object it needs made by the caller, so
// that a jump out of libpng passes no destructor.
struct PngDecoding {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<png_byte> rows;  // one row, or every row of an interlaced picture
    std::vector<std::uint16_t> rgba;
    GreyConverter converter;
    std::string refusal;
    int bitDepth = 8;
};

bool Decode(PngDecoding& d, PngIo& io, RasterImage& picture, const ImportLimits& limits) {
    if (setjmp(png_jmpbuf(d.png))) return false;
    png_set_read_fn(d.png, &io, ReadBytes);
    // libpng's own bound on the sides, far above what the size check lets through.
    png_set_user_limits(d.png, 1u << 24, 1u << 24);
    png_set_chunk_cache_max(d.png, 1000);
    png_set_chunk_malloc_max(d.png, kChunkMemory);
    png_read_info(d.png, d.info);

    const png_uint_32 width = png_get_image_width(d.png, d.info);
    const png_uint_32 height = png_get_image_height(d.png, d.info);
    const int colourType = png_get_color_type(d.png, d.info);
    d.bitDepth = png_get_bit_depth(d.png, d.info);
    const bool interlaced = png_get_interlace_type(d.png, d.info) != PNG_INTERLACE_NONE;
    const int depth = d.bitDepth == 16 ? 16 : 8;
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * 4 * (depth / 8);
    const std::uint64_t need =
        static_cast<std::uint64_t>(width) * height + rowBytes * (interlaced ? height : 1) + 8ull * width;
    if (auto refusal = ImportRefusal(width, height, need, limits)) {
        d.refusal = *refusal;
        return false;
    }
    // No stream of a picture this size is longer than its rows stored whole
    // (filter byte and all, in deflate's stored blocks and 1-byte chunks, and
    // seven passes of an interlaced one): more than that is not a picture.
    const std::uint64_t raw =
        (static_cast<std::uint64_t>(width) * png_get_channels(d.png, d.info) * d.bitDepth / 8 + 2) * height +
        7 * height;
    io.limit = io.file->Position() + 16 * raw + kTrailBytes;

    // Everything as RGBA, 8 or 16 bits a sample.
    png_set_expand(d.png);
    if (!(colourType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(d.png);
    png_set_add_alpha(d.png, depth == 16 ? 0xFFFF : 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);

    picture.Allocate(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    d.rows.assign(static_cast<std::size_t>(rowBytes * (interlaced ? height : 1)), 0);
    d.rgba.resize(static_cast<std::size_t>(width) * 4);
    auto convert = [&](const png_byte* row, png_uint_32 y) {
        if (depth == 16) {
            for (std::size_t i = 0; i < d.rgba.size(); ++i)
                d.rgba[i] = static_cast<std::uint16_t>(row[2 * i] << 8 | row[2 * i + 1]);
        } else {
            WidenRow(row, 4, width, d.rgba.data());
        }
        d.converter.ConvertRow(d.rgba.data(), width, picture.pixels.data() + static_cast<std::size_t>(y) * width);
    };
    if (interlaced) {
        for (int pass = 0; pass < passes; ++pass)
            for (png_uint_32 y = 0; y < height; ++y)
                png_read_row(d.png, d.rows.data() + static_cast<std::size_t>(y) * rowBytes, nullptr);
        for (png_uint_32 y = 0; y < height; ++y) convert(d.rows.data() + static_cast<std::size_t>(y) * rowBytes, y);
    } else {
        for (png_uint_32 y = 0; y < height; ++y) {
            png_read_row(d.png, d.rows.data(), nullptr);
            convert(d.rows.data(), y);
        }
    }
    return true;
}

}  // namespace

ImportResult ReadPng(platform::File& file, RasterImage& picture, const ImportLimits& limits) {
    PngIo io;
    io.file = &file;
    PngDecoding d;
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
    if (!d.png) throw std::bad_alloc();
    d.info = png_create_info_struct(d.png);
    if (!d.info) {
        png_destroy_read_struct(&d.png, nullptr, nullptr);
        throw std::bad_alloc();
    }
    const bool read = Decode(d, io, picture, limits);
    png_destroy_read_struct(&d.png, &d.info, nullptr);
    if (io.error) std::rethrow_exception(io.error);
    if (!read) {
        picture.pixels.clear();
        return d.refusal.empty() ? CannotRead("PNG", io.message) : Refused(d.refusal);
    }
    return Read("PNG", d.bitDepth, d.converter);
}

namespace {
bool Encode(png_structp png, png_infop info, PngIo& io, const RasterImage& picture) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_write_fn(png, &io, WriteBytes, Flush);
    png_set_IHDR(png, info, picture.width, picture.height, 8, PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, picture.pixels.data() + static_cast<std::size_t>(y) * picture.width);
    png_write_end(png, info);
    return true;
}
}  // namespace

void WritePngPicture(const RasterImage& picture, platform::File& file) {
    PngIo io;
    io.file = &file;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, OnError, OnWarning);
    if (!png) throw std::bad_alloc();
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        throw std::bad_alloc();
    }
    const bool written = picture.complete() && Encode(png, info, io, picture);
    png_destroy_write_struct(&png, &info);
    if (io.error) std::rethrow_exception(io.error);
    // A grey picture in memory leaves libpng nothing to refuse but memory.
    if (!written) throw std::bad_alloc();
}

}  // namespace foreign
