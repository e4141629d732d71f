/*
 * Builds complete picture files in memory from raw samples, for tests that need another program's
 * file. PNG, TIFF, WebP and JPEG go through their libraries, and PNM and BMP are put together byte
 * by byte. The caller must fill the samples to match width, height and channels, because row
 * positions are computed from those figures. Buffers that a library allocates are copied into the
 * returned Bytes and then released.
 */
#include "PictureWriters.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>

#include <jpeglib.h>
#include <png.h>
#include <tiffio.h>
#include <webp/encode.h>

#include "support/TempFolder.h"

namespace picture_writers {

namespace {

// libpng calls this with successive pieces of the file; the io pointer is the Bytes that PngOf
// registered with png_set_write_fn.
void AppendToBytes(png_structp png, png_bytep data, png_size_t size) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + size);
}

// rows: width * bytesPerPixel bytes each, as the file stores them.
Bytes PngOf(int width, int height, int colourType, int bitDepth, const std::uint8_t* rows, std::size_t rowBytes) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    // libpng reports an error by jumping back here with a nonzero value, so this point has to be
    // set before the writing calls below.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the fixture");
    }
    png_set_write_fn(png, &out, AppendToBytes, nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), bitDepth, colourType,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y) png_write_row(png, rows + static_cast<std::size_t>(y) * rowBytes);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

// Appends the lowest byte first: 2835, which is 0x0B13, in 4 bytes becomes 13 0B 00 00. At most 4
// bytes may be asked for, since a shift by 32 or more is undefined for a 32-bit value.
void PutLittle(Bytes& out, std::uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

// A channel count other than 1 or 2 is written as RGB, so it must then be 3 for the row length to
// agree with the type.
Bytes Png(const Pixels& pixels) {
    const int type = pixels.channels == 1   ? PNG_COLOR_TYPE_GRAY
                     : pixels.channels == 2 ? PNG_COLOR_TYPE_GRAY_ALPHA
                                            : PNG_COLOR_TYPE_RGB;
    return PngOf(pixels.width, pixels.height, type, 8, pixels.samples.data(),
                 static_cast<std::size_t>(pixels.width) * pixels.channels);
}

Bytes PngGrey16(int width, int height, const std::vector<std::uint16_t>& samples) {
    // PNG keeps its samples most significant byte first.
    Bytes rows;
    rows.reserve(samples.size() * 2);
    for (const std::uint16_t v : samples) {
        // For example 300, which is 0x012C, is stored as 1 and then 44.
        rows.push_back(static_cast<std::uint8_t>(v >> 8));
        rows.push_back(static_cast<std::uint8_t>(v & 0xFF));
    }
    return PngOf(width, height, PNG_COLOR_TYPE_GRAY, 16, rows.data(), static_cast<std::size_t>(width) * 2);
}

Bytes TiffLzw(const Pixels& pixels) {
    // libtiff writes to a file; the fixture is its bytes.
    fixtures::TempFolder folder("tessaran-tiff-fixture");
    const std::string path = folder / "fixture.tif";
    TIFF* tiff = TIFFOpen(path.c_str(), "w");
    if (!tiff) throw std::runtime_error("libtiff could not open " + path);
    // TIFFSetField is variadic and converts nothing, so the 32-bit tags need arguments of exactly
    // that width.
    TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(pixels.width));
    TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(pixels.height));
    TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, pixels.channels);
    TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, pixels.channels == 1 ? PHOTOMETRIC_MINISBLACK : PHOTOMETRIC_RGB);
    TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tiff, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    // A picture of 260 rows therefore gets 17 strips, the last holding 4 rows.
    TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, 16);
    const std::size_t rowBytes = static_cast<std::size_t>(pixels.width) * pixels.channels;
    std::vector<std::uint8_t> row(rowBytes);
    for (int y = 0; y < pixels.height; ++y) {
        // TIFFWriteScanline takes a buffer that is not const, so it is given a copy and the
        // caller's samples stay as they are.
        std::copy_n(pixels.samples.data() + y * rowBytes, rowBytes, row.data());
        if (TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0) < 0) {
            TIFFClose(tiff);
            throw std::runtime_error("libtiff could not write the fixture");
        }
    }
    // Closing writes out the last strip and the directory, so the file can be read back only after
    // it.
    TIFFClose(tiff);
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

Bytes WebpLossless(const Pixels& grey) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(grey.samples.size() * 3);
    // Lossless coding keeps the three channels equal, so a reader can still tell that the picture
    // is grey.
    for (const std::uint8_t v : grey.samples) rgb.insert(rgb.end(), {v, v, v});
    std::uint8_t* out = nullptr;
    // The stride is given in bytes, three per pixel. A size of 0 means failure; otherwise the
    // buffer belongs to the caller and goes back through WebPFree.
    const std::size_t size = WebPEncodeLosslessRGB(rgb.data(), grey.width, grey.height, grey.width * 3, &out);
    if (size == 0) throw std::runtime_error("libwebp could not write the fixture");
    Bytes bytes(out, out + size);
    WebPFree(out);
    return bytes;
}

Bytes JpegGrey(const Pixels& grey, int quality) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error handler must be in place before jpeg_create_compress, which can already report an
    // error. The standard handler ends the process on a fatal one, so no result is checked below.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(grey.width);
    cinfo.image_height = static_cast<JDIMENSION>(grey.height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on in_color_space, so they are set after it, and the quality after them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline itself, so the loop needs no counter of its own.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row[1] = {
            const_cast<JSAMPLE*>(grey.samples.data() + static_cast<std::size_t>(cinfo.next_scanline) * grey.width)};
        jpeg_write_scanlines(&cinfo, row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes bytes(out, out + size);
    // The buffer made by jpeg_mem_dest is not released by jpeg_destroy_compress; it comes from
    // malloc and is the caller's to free. Its final size is known only after jpeg_finish_compress.
    std::free(out);
    return bytes;
}

Bytes Pnm(const Pixels& pixels) {
    // For a grey picture of 300 x 260 this gives "P5", "300 260" and "255" on three lines; the
    // samples start right after the last line break.
    const std::string head = std::string(pixels.channels == 1 ? "P5" : "P6") + "\n" + std::to_string(pixels.width) +
                             " " + std::to_string(pixels.height) + "\n255\n";
    Bytes out(head.begin(), head.end());
    out.insert(out.end(), pixels.samples.begin(), pixels.samples.end());
    return out;
}

Bytes Bmp24(const Pixels& colour) {
    // Rounds the row up to a multiple of four: a width of 257 has 771 bytes of colour and takes
    // 772, while 256 has 768 and needs no padding.
    const std::uint32_t rowBytes = (static_cast<std::uint32_t>(colour.width) * 3 + 3) / 4 * 4;
    const std::uint32_t dataBytes = rowBytes * static_cast<std::uint32_t>(colour.height);
    Bytes out{'B', 'M'};
    PutLittle(out, 54 + dataBytes, 4);  // file size
    PutLittle(out, 0, 4);
    PutLittle(out, 54, 4);  // pixels from
    PutLittle(out, 40, 4);  // the info header's size
    PutLittle(out, static_cast<std::uint32_t>(colour.width), 4);
    // A positive height declares the rows bottom-up, which is why the loop below starts from the
    // last one.
    PutLittle(out, static_cast<std::uint32_t>(colour.height), 4);
    PutLittle(out, 1, 2);   // planes
    PutLittle(out, 24, 2);  // bits per pixel
    PutLittle(out, 0, 4);   // no compression
    PutLittle(out, dataBytes, 4);
    PutLittle(out, 2835, 4);  // 72 dots per inch
    PutLittle(out, 2835, 4);
    PutLittle(out, 0, 4);
    PutLittle(out, 0, 4);
    for (int y = colour.height - 1; y >= 0; --y) {
        const std::uint8_t* row = colour.samples.data() + static_cast<std::size_t>(y) * colour.width * 3;
        for (int x = 0; x < colour.width; ++x) out.insert(out.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
        // Appends the zero padding, none to three bytes, that brings the row up to rowBytes.
        out.resize(out.size() + (rowBytes - static_cast<std::uint32_t>(colour.width) * 3), 0);
    }
    return out;
}

}  // namespace picture_writers
