// TIFF through libtiff, for the files the system's own reader does not take
// (compressed, 16-bit, colour, several samples, big-endian, tiled). Strips
// of unsigned samples are read as they are, so alpha is exact and 16 bits
// reach the grey rule whole; other layouts (tiles, YCbCr, CMYK, ...) come
// through libtiff's RGBA reading, 8 bits a sample.

#include <tiffio.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include "foreign/FormatReaders.h"
#include "platform/File.h"
#include "platform/Memory.h"

namespace foreign {
namespace {

// What the callbacks share with the reader through libtiff's opaque handle. An exception must not
// pass through libtiff's C code, so the first one waits here; once the TIFF is closed it takes
// precedence over the message.
struct TiffIo {
    platform::File* file = nullptr;
    std::exception_ptr error;
    std::string message;
};

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t n) {
    auto* io = static_cast<TiffIo*>(handle);
    // After a device error each further read fails at once, which keeps the first exception and
    // lets libtiff give up. A short count at the end of the file is passed on as it is.
    if (io->error || n < 0) return -1;
    try {
        return static_cast<tmsize_t>(io->file->Read(buffer, static_cast<std::size_t>(n)));
    } catch (...) {
        io->error = std::current_exception();
        return -1;
    }
}
tmsize_t WriteProc(thandle_t, void*, tmsize_t) { return -1; }
toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
    auto* io = static_cast<TiffIo*>(handle);
    if (io->error) return static_cast<toff_t>(-1);
    try {
        const std::uint64_t length = io->file->Length();
        std::uint64_t base = 0;
        if (whence == SEEK_CUR) base = io->file->Position();
        if (whence == SEEK_END) base = length;
        const std::uint64_t target = base + offset;
        // The first test catches a sum that wrapped past 64 bits; the second keeps the position
        // within the file, its end included: with 100 bytes, 100 is accepted and 101 refused.
        if (target < base || target > length) return static_cast<toff_t>(-1);
        io->file->Seek(target);
        return target;
    } catch (...) {
        io->error = std::current_exception();
        return static_cast<toff_t>(-1);
    }
}
// The file belongs to the caller, so closing the TIFF handle leaves it open.
int CloseProc(thandle_t) { return 0; }
toff_t SizeProc(thandle_t handle) { return static_cast<TiffIo*>(handle)->file->Length(); }
// Returning 0 declines a memory mapping, so the data come through ReadProc, where errors are
// caught.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

int OnError(TIFF*, void* user, const char*, const char* format, va_list args) {
    auto* io = static_cast<TiffIo*>(user);
    // The first message is kept, as later ones tend to be its consequences; text beyond 511
    // characters is cut. Returning 1 tells libtiff the message is dealt with, so its process-wide
    // handler is not called.
    if (io->message.empty()) {
        char text[512];
        std::vsnprintf(text, sizeof text, format, args);
        io->message = text;
    }
    return 1;
}
int OnWarning(TIFF*, void*, const char*, const char*, va_list) { return 1; }

// A premultiplied sample over its alpha, back to what the grey rule takes.
std::uint16_t Unpremultiply(std::uint32_t sample, std::uint32_t alpha) {
    // Alpha 0 leaves no colour to recover and must not reach the division. Half of alpha is added
    // to round, and the bound catches a sample larger than its alpha. A sample of 25700 over an
    // alpha of 32896 gives 51199.
    if (alpha == 0) return 0;
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(65535, (sample * 65535ull + alpha / 2) / alpha));
}

// Filled in two steps: ReadTiffPicture sets the values of the tags, Direct sets colours, alpha and
// associated. ReadRgba uses only the sides and the bits, so it does not matter how far Direct got
// before it said no.
struct Layout {
    std::uint32_t width = 0, height = 0;
    std::uint16_t bits = 8, samples = 1, photometric = PHOTOMETRIC_MINISBLACK, planar = PLANARCONFIG_CONTIG;
    int colours = 1;  // 1 grey or palette, 3 RGB
    int alpha = -1;   // the sample holding alpha, or none
    bool associated = false;
};

// Whether the strips can be read as they are.
bool Direct(TIFF* tif, Layout& l) {
    std::uint16_t format = SAMPLEFORMAT_UINT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLEFORMAT, &format);
    if (TIFFIsTiled(tif) || format != SAMPLEFORMAT_UINT) return false;
    if (l.bits != 1 && l.bits != 2 && l.bits != 4 && l.bits != 8 && l.bits != 16) return false;
    switch (l.photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE: l.colours = 1; break;
    case PHOTOMETRIC_PALETTE:
        l.colours = 1;
        // Indexes of at most 8 bits keep the map lookups in ReadStrips within 256 entries.
        if (l.bits > 8) return false;
        break;
    case PHOTOMETRIC_RGB: l.colours = 3; break;
    default: return false;
    }
    if (l.samples < l.colours) return false;
    std::uint16_t extras = 0;
    std::uint16_t* kinds = nullptr;
    // Only the first extra sample is considered, and it follows the colours directly: in RGB with
    // four samples alpha is sample 3. With an extra sample of another kind the picture counts as
    // opaque. The kinds array belongs to libtiff and is not freed here.
    if (l.samples > l.colours && TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extras, &kinds) && extras > 0 &&
        (kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA)) {
        l.alpha = l.colours;
        l.associated = kinds[0] == EXTRASAMPLE_ASSOCALPHA;
    }
    return true;
}

// What either reader hands back besides the pixels. When a reader returns false, a filled refusal
// means a limit was met; otherwise the reason is in the message of TiffIo.
struct Decoded {
    GreyConverter converter;
    std::string refusal;
    int bits = 8;
};

// Strips of unsigned samples, whole into memory, then row by row to grey.
bool ReadStrips(TIFF* tif, TiffIo& io, const Layout& l, RasterImage& picture, const ImportLimits& limits, Decoded& d) {
    // With one sample a pixel both arrangements of planes are the same, so the contiguous path
    // serves both.
    const bool separate = l.planar == PLANARCONFIG_SEPARATE && l.samples > 1;
    const std::uint64_t perRow = separate ? 1 : l.samples;
    // Rows end on a whole byte: 10 pixels of one 1-bit sample take 2 bytes. The need below counts
    // the grey result, the raw rows and one row of 16-bit RGBA: 1000 by 500 in 8-bit RGB is
    // 500,000 + 1,500,000 + 8,000 = 2,008,000 bytes.
    const std::uint64_t rowBytes = (std::uint64_t{l.width} * perRow * l.bits + 7) / 8;
    const std::uint64_t planes = separate ? l.samples : 1;
    const std::uint64_t rawBytes = rowBytes * l.height * planes;
    const std::uint64_t need = std::uint64_t{l.width} * l.height + rawBytes + 8ull * l.width;
    if (auto refusal = ImportRefusal(l.width, l.height, need, limits)) {
        d.refusal = *refusal;
        return false;
    }
    std::uint16_t compression = COMPRESSION_NONE;
    TIFFGetFieldDefaulted(tif, TIFFTAG_COMPRESSION, &compression);
    // Uncompressed data cannot be shorter than the rows they hold, so a cut-off file is turned
    // away before the buffer is allocated. Compressed data give no such bound and show a shortfall
    // only when a strip is read.
    if (compression == COMPRESSION_NONE && io.file->Length() < rawBytes) {
        io.message = "the file ends before the picture does";
        return false;
    }
    std::uint32_t rowsPerStrip = l.height;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &rowsPerStrip);
    // Without the tag libtiff reports a huge number, meaning one strip for everything. The clamp
    // also keeps the next sum small. At 30 rows a strip, 100 rows make 4 strips, the last holding
    // 10.
    if (rowsPerStrip == 0 || rowsPerStrip > l.height) rowsPerStrip = l.height;
    const std::uint32_t stripsPerPlane = (l.height + rowsPerStrip - 1) / rowsPerStrip;
    if (TIFFNumberOfStrips(tif) < stripsPerPlane * planes) {
        io.message = "it has fewer strips than its picture needs";
        return false;
    }

    std::vector<std::uint8_t> raw(static_cast<std::size_t>(rawBytes));
    for (std::uint64_t plane = 0; plane < planes; ++plane)
        for (std::uint32_t k = 0; k < stripsPerPlane; ++k) {
            const std::uint32_t top = k * rowsPerStrip;
            const std::uint32_t rows = std::min(rowsPerStrip, l.height - top);
            const tmsize_t want = static_cast<tmsize_t>(rowBytes * rows);
            // Separate planes lie one after another in raw, in the order libtiff numbers their
            // strips: with 4 strips a plane, strip 1 of plane 2 is number 9.
            std::uint8_t* at = raw.data() + plane * rowBytes * l.height + rowBytes * top;
            const auto strip = static_cast<std::uint32_t>(plane * stripsPerPlane + k);
            // A strip must yield exactly the bytes of its rows, or part of raw would stay zero and
            // pass for picture. The general reason is used only if libtiff gave none.
            if (TIFFReadEncodedStrip(tif, strip, at, want) != want) {
                if (io.message.empty()) io.message = "the file ends before the picture does";
                return false;
            }
        }

    // The maps stay libtiff's property and are valid only while the TIFF is open.
    std::uint16_t *mapR = nullptr, *mapG = nullptr, *mapB = nullptr;
    const std::uint32_t entries = 1u << l.bits;
    bool eightBitMap = false;
    if (l.photometric == PHOTOMETRIC_PALETTE) {
        if (!TIFFGetField(tif, TIFFTAG_COLORMAP, &mapR, &mapG, &mapB)) {
            io.message = "its colour map is missing";
            return false;
        }
        // Some writers store 8-bit levels in the 16-bit map.
        eightBitMap = true;
        // One entry above 255 in any channel shows that the map uses the full 16 bits. Otherwise
        // its levels are multiplied by 257 below, which takes 255 to 65535.
        for (std::uint32_t i = 0; i < entries; ++i)
            if (mapR[i] > 255 || mapG[i] > 255 || mapB[i] > 255) eightBitMap = false;
    }
    const std::uint32_t maxval = entries - 1;
    // s selects the plane, or the place within the pixel when samples are interleaved. Samples of
    // 16 bits are already in the machine's byte order, as libtiff swaps them. Smaller ones start
    // at the high bits: for 2 bits a sample, index 5 begins at bit 10, so byte 1 is shifted right
    // by 4 and masked with 3.
    auto sample = [&](std::uint32_t x, std::uint32_t y, int s) -> std::uint32_t {
        const std::uint8_t* row = raw.data() + (separate ? s * rowBytes * l.height : 0) + rowBytes * y;
        const std::uint64_t index = separate ? x : std::uint64_t{x} * l.samples + s;
        if (l.bits == 8) return row[index];
        if (l.bits == 16) {
            std::uint16_t v;
            std::memcpy(&v, row + 2 * index, 2);
            return v;
        }
        const std::uint64_t bit = index * l.bits;
        return (row[bit / 8] >> (8 - l.bits - bit % 8)) & maxval;
    };

    picture.Allocate(static_cast<std::uint16_t>(l.width), static_cast<std::uint16_t>(l.height));
    std::vector<std::uint16_t> rgba(static_cast<std::size_t>(l.width) * 4);
    for (std::uint32_t y = 0; y < l.height; ++y) {
        for (std::uint32_t x = 0; x < l.width; ++x) {
            std::uint16_t* p = &rgba[4 * static_cast<std::size_t>(x)];
            if (l.photometric == PHOTOMETRIC_PALETTE) {
                const std::uint32_t i = sample(x, y, 0);
                p[0] = eightBitMap ? static_cast<std::uint16_t>(mapR[i] * 257) : mapR[i];
                p[1] = eightBitMap ? static_cast<std::uint16_t>(mapG[i] * 257) : mapG[i];
                p[2] = eightBitMap ? static_cast<std::uint16_t>(mapB[i] * 257) : mapB[i];
            } else {
                for (int c = 0; c < 3; ++c) {
                    // A grey sample is repeated in all three colours, so the converter sees one
                    // layout for grey and RGB alike.
                    std::uint16_t v = WideSample(sample(x, y, l.colours == 3 ? c : 0), maxval);
                    if (l.photometric == PHOTOMETRIC_MINISWHITE) v = static_cast<std::uint16_t>(65535 - v);
                    p[c] = v;
                }
            }
            // Alpha has to be in place before the colours are divided by it.
            p[3] = l.alpha >= 0 ? WideSample(sample(x, y, l.alpha), maxval) : 65535;
            if (l.associated)
                for (int c = 0; c < 3; ++c) p[c] = Unpremultiply(p[c], p[3]);
        }
        d.converter.ConvertRow(rgba.data(), l.width, picture.pixels.data() + static_cast<std::size_t>(y) * l.width);
    }
    // Until here the rows are in the file's order and the loop above depends on the stored width
    // as its stride, so the turning comes last, on the finished grey picture.
    std::uint16_t orientation = ORIENTATION_TOPLEFT;
    TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &orientation);
    Orient(picture, orientation);
    // A palette picture is reported with 8 bits, whatever the width of its indexes.
    d.bits = l.photometric == PHOTOMETRIC_PALETTE ? 8 : l.bits;
    return true;
}

// Any other layout libtiff knows, as premultiplied 8-bit RGBA, the right way up.
bool ReadRgba(TIFF* tif, TiffIo& io, const Layout& l, RasterImage& picture, const ImportLimits& limits, Decoded& d) {
    char why[1024] = "";
    if (!TIFFRGBAImageOK(tif, why)) {
        io.message = why;
        return false;
    }
    const std::uint64_t pixels = std::uint64_t{l.width} * l.height;
    // Five bytes a pixel are libtiff's 4-byte raster and the 1-byte grey result; 8 bytes a column
    // are one row of 16-bit RGBA.
    if (auto refusal = ImportRefusal(l.width, l.height, pixels * 5 + 8ull * l.width, limits)) {
        d.refusal = *refusal;
        return false;
    }
    std::vector<std::uint32_t> raster(static_cast<std::size_t>(pixels));
    // The last argument makes libtiff stop at the first error instead of going on with a picture
    // that has gaps.
    if (!TIFFReadRGBAImageOriented(tif, l.width, l.height, raster.data(), ORIENTATION_TOPLEFT, 1)) {
        if (io.message.empty()) io.message = "the file ends before the picture does";
        return false;
    }
    picture.Allocate(static_cast<std::uint16_t>(l.width), static_cast<std::uint16_t>(l.height));
    std::vector<std::uint16_t> rgba(static_cast<std::size_t>(l.width) * 4);
    for (std::uint32_t y = 0; y < l.height; ++y) {
        for (std::uint32_t x = 0; x < l.width; ++x) {
            const std::uint32_t v = raster[static_cast<std::size_t>(y) * l.width + x];
            std::uint16_t* p = &rgba[4 * static_cast<std::size_t>(x)];
            // The factor 257 maps 0 to 255 exactly onto 0 to 65535. Alpha comes first because the
            // three colours are divided by it.
            p[3] = static_cast<std::uint16_t>(TIFFGetA(v) * 257);
            p[0] = Unpremultiply(TIFFGetR(v) * 257u, p[3]);
            p[1] = Unpremultiply(TIFFGetG(v) * 257u, p[3]);
            p[2] = Unpremultiply(TIFFGetB(v) * 257u, p[3]);
        }
        d.converter.ConvertRow(rgba.data(), l.width, picture.pixels.data() + static_cast<std::size_t>(y) * l.width);
    }
    d.bits = l.bits;
    return true;
}

}  // namespace

ImportResult ReadTiffPicture(platform::File& file, RasterImage& picture, const ImportLimits& limits) {
    // libtiff's process-wide handlers would print what the handle's own do not take.
    static const bool quiet = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)quiet;
    TiffIo io;
    io.file = &file;
    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (!options) throw std::bad_alloc();
    // Keeps a damaged tag from making libtiff ask for more in one piece than the memory available.
    // The bound by INT64_MAX stops the cast to a signed size from turning negative.
    TIFFOpenOptionsSetMaxSingleMemAlloc(
        options, static_cast<tmsize_t>(std::min<std::uint64_t>(platform::MemoryAvailable(), INT64_MAX)));
    TIFFOpenOptionsSetErrorHandlerExtR(options, OnError, &io);
    TIFFOpenOptionsSetWarningHandlerExtR(options, OnWarning, &io);
    // In the mode, r opens for reading and m turns memory mapping off. The options can be freed
    // right after, since libtiff has taken over their values.
    TIFF* tif = TIFFClientOpenExt("picture", "rm", &io, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc, MapProc,
                                  UnmapProc, options);
    TIFFOpenOptionsFree(options);
    // A device error can occur even though a handle was made, so the handle is closed before the
    // error goes on.
    if (io.error) {
        if (tif) TIFFClose(tif);
        std::rethrow_exception(io.error);
    }
    if (!tif) return CannotRead("TIFF", io.message);

    Layout l;
    Decoded d;
    bool read = false;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height);
    TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
    TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
    TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
    // libtiff has no default for this tag, so without it three or more samples are taken as RGB
    // and fewer as grey.
    if (!TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric))
        l.photometric = l.samples >= 3 ? PHOTOMETRIC_RGB : PHOTOMETRIC_MINISBLACK;
    // Checked before either reader derives byte counts and 16-bit sides from these values.
    if (auto refusal = SizeRefusal(l.width, l.height, limits)) {
        d.refusal = *refusal;
    } else {
        // The readers allocate memory and can throw, and the handle has no owner that would close
        // it on the way out.
        try {
            read =
                Direct(tif, l) ? ReadStrips(tif, io, l, picture, limits, d) : ReadRgba(tif, io, l, picture, limits, d);
        } catch (...) {
            TIFFClose(tif);
            throw;
        }
    }
    TIFFClose(tif);
    // Thrown before the result is looked at, so that a failing device is not reported as a damaged
    // picture. After any other failure the pixels are cleared, and the caller gets no half-filled
    // picture.
    if (io.error) std::rethrow_exception(io.error);
    if (!read) {
        picture.pixels.clear();
        return d.refusal.empty() ? CannotRead("TIFF", io.message) : Refused(d.refusal);
    }
    return Read("TIFF", d.bits, d.converter);
}

}  // namespace foreign
