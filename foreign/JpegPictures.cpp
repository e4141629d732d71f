// JPEG through libjpeg-turbo. A progressive file is bounded in scans (a file
// repeating its scans would otherwise take minutes), a file whose data ends
// early is refused instead of filled in, and a Huffman-coded file too short
// for even one bit per block is refused before anything is decoded.

#include <cstdio>  // jpeglib.h needs FILE and size_t first
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <climits>
#include <csetjmp>
#include <cstring>
#include <exception>
#include <vector>

#include "foreign/FormatReaders.h"
#include "platform/File.h"
#include "platform/Memory.h"

namespace foreign {
namespace {

// More scans than any encoder writes (a progressive file has about ten).
constexpr int kMaxScans = 100;
constexpr std::size_t kBufferBytes = 64 * 1024;

// State that has to survive a longjmp. The jump runs no destructors in the frames it leaves, so
// the buffers and strings belong to this object, which ReadJpeg owns, and not to Decode's locals.
struct JpegReading {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    platform::File* file = nullptr;
    std::vector<JOCTET> buffer;
    std::exception_ptr error;
    std::string message;
    std::string refusal;
    std::vector<JSAMPLE> row;
    std::vector<std::uint16_t> rgba;
    GreyConverter converter;
    int orientation = 1;
};

JpegReading& Of(j_common_ptr cinfo) { return *static_cast<JpegReading*>(cinfo->client_data); }

// libjpeg requires that error_exit does not return, so control jumps back to Decode. The first
// message is kept, as it names the cause.
void OnError(j_common_ptr cinfo) {
    JpegReading& r = Of(cinfo);
    if (r.message.empty()) {
        char text[JMSG_LENGTH_MAX];
        (*cinfo->err->format_message)(cinfo, text);
        r.message = text;
    }
    std::longjmp(r.jump, 1);
}
// The same way out for checks made here, with a plain text in place of libjpeg's.
void Fail(j_common_ptr cinfo, const char* why) {
    JpegReading& r = Of(cinfo);
    if (r.message.empty()) r.message = why;
    std::longjmp(r.jump, 1);
}
// The default handler prints to standard error; these two keep libjpeg silent.
void OnMessage(j_common_ptr) {}
void OnEmit(j_common_ptr, int) {}

void InitSource(j_decompress_ptr) {}
// An exception is stored for ReadJpeg to throw again, as it must not pass through libjpeg's C
// frames. An empty read is an error here; many sources supply an end marker instead, which would
// fill the missing rows with grey.
boolean FillBuffer(j_decompress_ptr cinfo) {
    JpegReading& r = Of(reinterpret_cast<j_common_ptr>(cinfo));
    std::size_t got = 0;
    try {
        got = r.file->Read(r.buffer.data(), r.buffer.size());
    } catch (...) {
        r.error = std::current_exception();
        Fail(reinterpret_cast<j_common_ptr>(cinfo), "the device failed");
    }
    if (got == 0) Fail(reinterpret_cast<j_common_ptr>(cinfo), "the file ends before the picture does");
    r.source.next_input_byte = r.buffer.data();
    r.source.bytes_in_buffer = got;
    return TRUE;
}
// Skips may exceed the buffer. With 500 bytes left and full refills of 65536, a skip of 100000
// drops 500, then 65536, and moves 33964 into the next refill. A file ending on the way leaves
// through FillBuffer.
void SkipData(j_decompress_ptr cinfo, long n) {
    JpegReading& r = Of(reinterpret_cast<j_common_ptr>(cinfo));
    if (n <= 0) return;
    auto skip = static_cast<std::size_t>(n);
    while (skip > r.source.bytes_in_buffer) {
        skip -= r.source.bytes_in_buffer;
        r.source.bytes_in_buffer = 0;
        FillBuffer(cinfo);
    }
    r.source.next_input_byte += skip;
    r.source.bytes_in_buffer -= skip;
}
void TermSource(j_decompress_ptr) {}

// libjpeg calls this repeatedly while it works, so decoding stops when scan 101 is reached, not
// after the whole file.
void OnProgress(j_common_ptr cinfo) {
    auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (d->input_scan_number > kMaxScans) Fail(cinfo, "it holds more scans than a picture needs");
}

// The orientation of an EXIF block ("Exif" 0 0, then a TIFF header), 1 when
// it has none.
int ExifOrientation(const JOCTET* data, unsigned length) {
    // Fourteen bytes are the 6 of the identifier and the 8 of the TIFF header, so the reads up to
    // u32(4) stay inside the block.
    if (length < 14 || std::memcmp(data, "Exif\0\0", 6) != 0) return 1;
    const JOCTET* tiff = data + 6;
    const std::size_t size = length - 6;
    const bool little = tiff[0] == 'I';
    auto u16 = [&](std::size_t at) -> unsigned {
        return little ? tiff[at] | tiff[at + 1] << 8 : tiff[at] << 8 | tiff[at + 1];
    };
    auto u32 = [&](std::size_t at) -> std::uint32_t {
        return little ? u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16
                      : static_cast<std::uint32_t>(u16(at)) << 16 | u16(at + 2);
    };
    const std::uint32_t directory = u32(4);
    // The order matters: once directory is known not to exceed size, the subtraction cannot wrap
    // around.
    if (directory > size || size - directory < 2) return 1;
    const unsigned entries = u16(directory);
    for (unsigned i = 0; i < entries; ++i) {
        // Entries of 12 bytes follow a 2-byte count: with the directory at 8, the second entry
        // starts at 8 + 2 + 12 = 22. The entry count comes from the file, so each entry is checked
        // against the block's end.
        const std::size_t at = directory + 2 + 12 * static_cast<std::size_t>(i);
        if (at + 12 > size) break;
        // 0x0112 is the orientation tag. Its 16-bit value sits at the start of the 4-byte value
        // field in either byte order; Orient ignores values outside its range.
        if (u16(at) == 0x0112) return static_cast<int>(u16(at + 8));
    }
    return 1;
}

// False means a refusal or a jump from OnError or Fail; the reason is then in r, and ReadJpeg does
// the cleaning up.
bool Decode(JpegReading& r, RasterImage& picture, const ImportLimits& limits) {
    j_decompress_ptr cinfo = &r.cinfo;
    // Must come before the first libjpeg call, since any of them can end in error_exit.
    if (setjmp(r.jump)) return false;
    // Creation clears the structure except for err and client_data, so the source and progress
    // pointers are set only after it.
    jpeg_create_decompress(cinfo);
    cinfo->src = &r.source;
    cinfo->progress = &r.progress;
    // Capped at LONG_MAX because long has only 32 bits on some platforms.
    cinfo->mem->max_memory_to_use = static_cast<long>(std::min<std::uint64_t>(platform::MemoryAvailable(), LONG_MAX));
    // Has to precede jpeg_read_header, which would otherwise skip the APP1 markers that carry
    // EXIF.
    jpeg_save_markers(cinfo, JPEG_APP0 + 1, 0xFFFF);
    jpeg_read_header(cinfo, TRUE);

    const std::uint32_t width = cinfo->image_width, height = cinfo->image_height;
    const bool multiScan = jpeg_has_multiple_scans(cinfo);
    // A multi-scan file holds every block's coefficients, 128 bytes a block.
    std::uint64_t coefficients = 0;
    for (int c = 0; c < cinfo->num_components; ++c)
        coefficients += std::uint64_t{cinfo->comp_info[c].width_in_blocks} * cinfo->comp_info[c].height_in_blocks;
    // One byte a pixel for the grey result, the coefficients where they are kept, and an allowance
    // for working rows that grows with the width.
    const std::uint64_t need =
        std::uint64_t{width} * height + (multiScan ? 128 * coefficients : 0) + 16ull * width * 8 * 4;
    if (auto refusal = ImportRefusal(width, height, need, limits)) {
        // Kept apart from message because this text is passed on as it is, without the "cannot be
        // read" wording.
        r.refusal = *refusal;
        return false;
    }
    // Every block's first coefficient takes a Huffman code of a bit at least.
    const std::uint64_t firstBlocks =
        std::uint64_t{cinfo->comp_info[0].width_in_blocks} * cinfo->comp_info[0].height_in_blocks;
    // A grey picture of 8000 by 8000 has 1000000 blocks and so needs at least 125000 bytes.
    // Arithmetic coding can spend less than a bit on a block, so it is exempt.
    if (!cinfo->arith_code && r.file->Length() < firstBlocks / 8)
        Fail(reinterpret_cast<j_common_ptr>(cinfo), "the file ends before the picture does");

    for (jpeg_saved_marker_ptr marker = cinfo->marker_list; marker; marker = marker->next)
        if (marker->marker == JPEG_APP0 + 1) r.orientation = ExifOrientation(marker->data, marker->data_length);

    int channels = 3;
    if (cinfo->jpeg_color_space == JCS_GRAYSCALE) {
        cinfo->out_color_space = JCS_GRAYSCALE;
        channels = 1;
    } else if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
        // libjpeg turns YCCK into CMYK but neither into RGB, so the last step is done in the row
        // loop.
        cinfo->out_color_space = JCS_CMYK;
        channels = 4;
    } else {
        cinfo->out_color_space = JCS_RGB;
    }
    // For a multi-scan file this call reads all the scans, so it is here that OnProgress does its
    // bounding.
    jpeg_start_decompress(cinfo);
    picture.Allocate(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    r.row.resize(static_cast<std::size_t>(width) * channels);
    r.rgba.resize(static_cast<std::size_t>(width) * 4);
    const bool adobeInverted = cinfo->saw_Adobe_marker;
    while (cinfo->output_scanline < height) {
        // Taken before the read, which advances output_scanline.
        const JDIMENSION y = cinfo->output_scanline;
        JSAMPROW rows[1] = {r.row.data()};
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1) Fail(reinterpret_cast<j_common_ptr>(cinfo), "no row came");
        if (channels == 4) {
            // CMYK as Adobe writes it, inverted: each colour is ink times black.
            for (std::uint32_t x = 0; x < width; ++x) {
                JSAMPLE* p = &r.row[4 * static_cast<std::size_t>(x)];
                int cmyk[4];
                // Afterwards 255 means no ink in either case, whether or not the file came
                // inverted.
                for (int k = 0; k < 4; ++k) cmyk[k] = adobeInverted ? p[k] : 255 - p[k];
                // The product of two 8-bit values is scaled to 16 bits with rounding: 200 and 128
                // give 25801, and 255 twice gives 65535.
                for (int k = 0; k < 3; ++k)
                    r.rgba[4 * x + k] = static_cast<std::uint16_t>((cmyk[k] * cmyk[3] * 257 + 127) / 255);
                r.rgba[4 * x + 3] = 65535;
            }
        } else {
            WidenRow(r.row.data(), channels, width, r.rgba.data());
        }
        r.converter.ConvertRow(r.rgba.data(), width, picture.pixels.data() + static_cast<std::size_t>(y) * width);
    }
    // The rest of the file (a thumbnail, trailing bytes) is not the picture's.
    return true;
}

}  // namespace

ImportResult ReadJpeg(platform::File& file, RasterImage& picture, const ImportLimits& limits) {
    JpegReading r;
    r.file = &file;
    r.buffer.resize(kBufferBytes);
    // Fills in all the default handlers, so the replacements below must follow it.
    r.cinfo.err = jpeg_std_error(&r.errors);
    r.cinfo.client_data = &r;
    r.errors.error_exit = OnError;
    r.errors.output_message = OnMessage;
    r.errors.emit_message = OnEmit;
    r.source.init_source = InitSource;
    r.source.fill_input_buffer = FillBuffer;
    r.source.skip_input_data = SkipData;
    r.source.resync_to_restart = jpeg_resync_to_restart;
    r.source.term_source = TermSource;
    r.progress.progress_monitor = OnProgress;
    const bool read = Decode(r, picture, limits);
    // Runs after success and failure alike, and before the rethrow, which would otherwise leak
    // libjpeg's memory.
    jpeg_destroy_decompress(&r.cinfo);
    if (r.error) std::rethrow_exception(r.error);
    if (!read) {
        picture.pixels.clear();
        return r.refusal.empty() ? CannotRead("JPEG", r.message) : Refused(r.refusal);
    }
    // Comes last because it needs the complete picture and may swap its width and height.
    Orient(picture, r.orientation);
    return Read("JPEG", 8, r.converter);
}

}  // namespace foreign
