// JPEG through libjpeg-turbo: one grey component, baseline, the library's
// quality scaling of its standard tables.

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

// jpeglib.h needs FILE and size_t declared before it.
#include <jpeglib.h>

#include "othercodecs/Builtin.h"

namespace othercodecs {
namespace {

// The library reports a fatal error by calling error_exit, which must not
// return: it jumps back to the call that set the jump, with the message.
struct ErrorTrap {
    // Must stay the first member: the library hands back a pointer to the manager, and OnError
    // casts it to the whole trap.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
};

void OnError(j_common_ptr info) {
    auto* trap = reinterpret_cast<ErrorTrap*>(info->err);
    (*info->err->format_message)(info, trap->message);
    // Lands in the setjmp test of EncodeInto or DecodeInto with the value 1, which takes its
    // failure branch.
    std::longjmp(trap->jump, 1);
}

// With warnings ignored, a damaged stream that the library can still get through yields a picture
// rather than an error.
void OnMessage(j_common_ptr, int) {}  // warnings and traces stay quiet

// Each of these keeps only plain values on its frame across the jump.
bool EncodeInto(const std::uint8_t* grey, int width, int height, int quality, unsigned char** out, unsigned long* size,
                char* error) {
    jpeg_compress_struct info;
    ErrorTrap trap;
    // jpeg_std_error fills in the whole manager, so the two handlers are put in after it.
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = OnError;
    trap.manager.emit_message = OnMessage;
    // Set before the first library call that can fail. The message is copied out because trap ends
    // with this function; error must have room for JMSG_LENGTH_MAX characters.
    if (setjmp(trap.jump)) {
        std::strcpy(error, trap.message);
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // Given a null buffer and a size of 0, the library allocates its own and enlarges it as
    // needed; the final pointer and length are in out and size once jpeg_finish_compress has run.
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 1;
    info.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on the colour space set above, and they set a quality of their own, so
    // jpeg_set_quality has to follow. Its TRUE holds the table entries to 255, as baseline
    // requires.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.optimize_coding = TRUE;  // Huffman tables of the picture's own
    jpeg_start_compress(&info, TRUE);
    // The library advances next_scanline itself as it takes each row. It only reads the row; the
    // cast is there because its type is not const.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(grey + static_cast<std::size_t>(info.next_scanline) * width);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

bool DecodeInto(const std::uint8_t* stream, std::size_t size, int width, int height, std::uint8_t* grey, char* error) {
    jpeg_decompress_struct info;
    ErrorTrap trap;
    info.err = jpeg_std_error(&trap.manager);
    trap.manager.error_exit = OnError;
    trap.manager.emit_message = OnMessage;
    if (setjmp(trap.jump)) {
        std::strcpy(error, trap.message);
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, stream, static_cast<unsigned long>(size));
    jpeg_read_header(&info, TRUE);
    // grey was sized from width and height, so a stream of another size must be turned away before
    // a row is written.
    if (static_cast<int>(info.image_width) != width || static_cast<int>(info.image_height) != height) {
        std::snprintf(error, JMSG_LENGTH_MAX, "the stream is %u x %u, not %d x %d", info.image_width, info.image_height,
                      width, height);
        jpeg_destroy_decompress(&info);
        return false;
    }
    // Set after the header, which picks a default output space, and before decompression starts. A
    // YCbCr stream then gives just its luma.
    info.out_color_space = JCS_GRAYSCALE;
    jpeg_start_decompress(&info);
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = grey + static_cast<std::size_t>(info.output_scanline) * width;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return true;
}

class Jpeg final : public Codec {
public:
    std::string Name() const override { return "jpeg"; }
    std::string Label() const override { return "JPEG"; }
    std::string Library() const override { return "libjpeg-turbo " TESSARAN_JPEG_VERSION; }

    std::vector<std::uint8_t> Encode(const std::uint8_t* grey, int width, int height, int quality) const override {
        unsigned char* out = nullptr;
        unsigned long size = 0;
        char error[JMSG_LENGTH_MAX] = {};
        // The exception is thrown here, after EncodeInto has returned, so it never passes through
        // the library's C frames. The vector stays out of EncodeInto too, since a longjmp would
        // skip its destructor.
        const bool ok = EncodeInto(grey, width, height, quality, &out, &size, error);
        std::vector<std::uint8_t> stream;
        if (ok) stream.assign(out, out + size);
        std::free(out);
        if (!ok) throw CodecError(std::string("JPEG: ") + error);
        return stream;
    }

    std::vector<std::uint8_t> Decode(const std::vector<std::uint8_t>& stream, int width, int height) const override {
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
        char error[JMSG_LENGTH_MAX] = {};
        if (!DecodeInto(stream.data(), stream.size(), width, height, grey.data(), error))
            throw CodecError(std::string("JPEG: ") + error);
        return grey;
    }
};

}  // namespace

const Codec* JpegCodec() {
    static const Jpeg codec;
    return &codec;
}

}  // namespace othercodecs
