// GIF through giflib: the first picture of the file on its logical screen;
// the screen outside that picture, and its transparent colour, are
// transparent (white by the grey rule). A file that ends before the
// picture's last row is refused.

#include <gif_lib.h>

#include <algorithm>
#include <exception>
#include <optional>
#include <vector>

#include "foreign/FormatReaders.h"
#include "platform/File.h"

namespace foreign {
namespace {

// Travels through giflib as UserData: the file goes in, and an exception caught in the callback
// comes out, since it must not unwind through C code.
struct GifIo {
    platform::File* file = nullptr;
    std::exception_ptr error;
};

// Returns the count read; giflib takes a short count as a read failure. Once an exception is
// stored, later calls return 0 without touching the file again.
int ReadBytes(GifFileType* gif, GifByteType* data, int n) {
    auto* io = static_cast<GifIo*>(gif->UserData);
    if (io->error || n < 0) return 0;
    try {
        return static_cast<int>(io->file->Read(data, static_cast<std::size_t>(n)));
    } catch (...) {
        io->error = std::current_exception();
        return 0;
    }
}

// GifErrorString gives null for a code it does not know; the empty text makes CannotRead leave out
// the colon and reason.
std::string Why(int code) {
    if (code == D_GIF_ERR_READ_FAILED) return "the file ends before the picture does";
    const char* text = GifErrorString(code);
    return text ? text : "";
}

// Closes the handle on whichever return or exception leaves ReadGif. The error of closing is
// dropped, as the outcome is settled by then.
struct Closer {
    GifFileType* gif;
    ~Closer() {
        int ignored = 0;
        if (gif) DGifCloseFile(gif, &ignored);
    }
};

}  // namespace

ImportResult ReadGif(platform::File& file, RasterImage& picture, const ImportLimits& limits) {
    GifIo io;
    io.file = &file;
    int error = 0;
    GifFileType* gif = DGifOpen(&io, ReadBytes, &error);
    // Looked at before the null handle, so that a failing device surfaces as its own exception and
    // not as a bad GIF. Closer does not exist yet, so an open handle is closed by hand here.
    if (io.error) {
        if (gif) DGifCloseFile(gif, &error);
        std::rethrow_exception(io.error);
    }
    if (!gif) return CannotRead("GIF", Why(error));
    const Closer closer{gif};
    // Used for giflib errors once the handle is open. A stored exception takes precedence over
    // giflib's code, which would only say that reading failed.
    auto failed = [&]() -> ImportResult {
        if (io.error) std::rethrow_exception(io.error);
        picture.pixels.clear();
        return CannotRead("GIF", Why(gif->Error));
    };

    const std::uint64_t w = static_cast<std::uint64_t>(std::max(0, gif->SWidth));
    const std::uint64_t h = static_cast<std::uint64_t>(std::max(0, gif->SHeight));
    // Three bytes a pixel are two for the index and one for the grey result; 16 * w leaves room
    // for the rows. A screen of 100 by 100 asks for 30000 + 1600 = 31600 bytes.
    if (auto refusal = ImportRefusal(w, h, w * h * 3 + 16 * w, limits)) return Refused(*refusal);

    // Colour indexes start at 0, so -1 stands for no transparent colour.
    int transparent = -1;
    GifRecordType record = UNDEFINED_RECORD_TYPE;
    do {
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return failed();
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return failed();
            // The first byte of a block is its length and the data follow it. When several control
            // blocks precede the picture, the last one that decodes decides.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock control;
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK) transparent = control.TransparentColor;
            }
            // An extension is a chain of sub-blocks that must be read to its end, where giflib
            // sets block to null; otherwise the next record type would be read from the middle of
            // it.
            while (block)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return failed();
        } else if (record == TERMINATE_RECORD_TYPE) {
            return CannotRead("GIF", "it holds no picture");
        }
    } while (record != IMAGE_DESC_RECORD_TYPE);

    if (DGifGetImageDesc(gif) == GIF_ERROR) return failed();
    const GifImageDesc& frame = gif->Image;
    // The picture's own colour table goes before the one of the screen.
    const ColorMapObject* colours = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!colours || colours->ColorCount <= 0) return CannotRead("GIF", "it has no colour table");
    if (frame.Width <= 0 || frame.Height <= 0 || frame.Width > 65535 || frame.Height > 65535)
        return CannotRead("GIF", "its picture has no size");

    // Indexes of the frame in rows; the screen around it stays transparent.
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    // Sixteen bits signed, because 0 to 255 are all possible indexes and -1 has to differ from
    // them.
    std::vector<std::int16_t> indexes(static_cast<std::size_t>(w * h), -1);
    auto putRow = [&](int row) {
        // The frame may reach over the screen's edge; what lies outside is dropped. Its lines are
        // still decoded, since the compressed data can only be read in sequence.
        const std::int64_t y = std::int64_t{frame.Top} + row;
        if (y < 0 || y >= static_cast<std::int64_t>(h)) return;
        for (int x = 0; x < frame.Width; ++x) {
            const std::int64_t sx = std::int64_t{frame.Left} + x;
            if (sx >= 0 && sx < static_cast<std::int64_t>(w))
                indexes[static_cast<std::size_t>(y * static_cast<std::int64_t>(w) + sx)] =
                    static_cast<std::int16_t>(line[x]);
        }
    };
    if (frame.Interlace) {
        // Interlaced lines arrive in four passes. For a height of 10 the rows come as 0, 8, then
        // 4, then 2, 6, then 1, 3, 5, 7, 9.
        static const int start[] = {0, 4, 2, 1}, step[] = {8, 8, 4, 2};
        for (int pass = 0; pass < 4; ++pass)
            for (int row = start[pass]; row < frame.Height; row += step[pass]) {
                if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return failed();
                putRow(row);
            }
    } else {
        for (int row = 0; row < frame.Height; ++row) {
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return failed();
            putRow(row);
        }
    }

    // GIF stores the screen's sides in 16 bits, so the casts keep their values.
    picture.Allocate(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
    GreyConverter converter;
    std::vector<std::uint16_t> rgba(static_cast<std::size_t>(w) * 4);
    for (std::uint64_t y = 0; y < h; ++y) {
        for (std::uint64_t x = 0; x < w; ++x) {
            const int index = indexes[y * w + x];
            std::uint16_t* p = &rgba[4 * x];
            if (index < 0 || index == transparent) {
                p[0] = p[1] = p[2] = 0;
                p[3] = 0;
                continue;
            }
            // An index past the end of the colour table becomes opaque black instead of reading
            // beyond the table.
            const GifColorType c = index < colours->ColorCount ? colours->Colors[index] : GifColorType{0, 0, 0};
            p[0] = static_cast<std::uint16_t>(c.Red * 257);
            p[1] = static_cast<std::uint16_t>(c.Green * 257);
            p[2] = static_cast<std::uint16_t>(c.Blue * 257);
            p[3] = 65535;
        }
        converter.ConvertRow(rgba.data(), w, picture.pixels.data() + y * w);
    }
    return Read("GIF", 8, converter);
}

}  // namespace foreign
