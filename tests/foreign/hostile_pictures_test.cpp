// Pictures that are cut short, that repeat or pad their data, that declare
// more than the memory budget, and the sample layouts the grey rule must see
// whole (16-bit and odd maxvals, alpha, colour tables, white-is-zero). The
// fixtures are laid out at test time, through the libraries' own writers
// where a format needs an encoder.

#include <gtest/gtest.h>

#include <cstdio>
// clang-format off
#include <jpeglib.h>
// clang-format on
#include <fcntl.h>
#include <gif_lib.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>

#include "PictureWriters.h"
#include "files/GreyConversion.h"
#include "files/LittleEndian.h"
#include "files/Picture.h"
#include "foreign/ForeignPictures.h"
#include "job/OpenFile.h"
#include "platform/File.h"
#include "platform/Memory.h"
#include "support/Fixtures.h"
#include "support/TempFolder.h"
#include "support/TiffBuilder.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The memory budget for one test, back to the default after it.
struct ScopedBudget {
    explicit ScopedBudget(std::uint64_t bytes) { platform::SetMemoryBudget(bytes); }
    // Zero stands for the default bound here. Because the destructor does this, a failed ASSERT
    // that leaves the scope early still puts the default back, and one case's bound cannot reach
    // the next.
    ~ScopedBudget() { platform::SetMemoryBudget(0); }
};

// A file that counts the bytes read from it.
class CountingFile final : public platform::File {
public:
    explicit CountingFile(Bytes bytes) : inner_(std::move(bytes)) {}
    std::size_t Read(void* buffer, std::size_t n) override {
        const std::size_t got = inner_.Read(buffer, n);
        // The count goes by what the inner file handed over, not by what was asked for, so a short
        // read at the end adds only its real bytes. A seek adds nothing, and bytes read twice
        // count twice. The surplus test relies on this to tell skipping from reading.
        read_ += got;
        return got;
    }
    void Write(const void* buffer, std::size_t n) override { inner_.Write(buffer, n); }
    void Seek(std::uint64_t position) override { inner_.Seek(position); }
    std::uint64_t Position() const override { return inner_.Position(); }
    std::uint64_t Length() const override { return inner_.Length(); }
    std::uint64_t read() const { return read_; }

private:
    platform::MemoryFile inner_;
    std::uint64_t read_ = 0;
};

const RasterImage& Natural() {
    // Drawn on the first call and then shared by the tests, so callers get it const and copy it
    // where they need one of their own.
    static const RasterImage picture = fixtures::NaturalPicture(300, 260);
    return picture;
}

using picture_writers::Pixels;

Pixels Grey(const RasterImage& picture) { return Pixels{picture.width, picture.height, 1, picture.pixels}; }

Pixels Colour(int width, int height) {
    Pixels image{width, height, 3, {}};
    // Samples go in row by row, three to a pixel: the low bytes of x, of y and of x ^ y. At x =
    // 257, y = 3 they are 1, 3 and 2. The channels differ, so the picture cannot pass for a grey
    // one.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.samples.insert(image.samples.end(),
                                 {static_cast<std::uint8_t>(x & 255), static_cast<std::uint8_t>(y & 255),
                                  static_cast<std::uint8_t>((x ^ y) & 255)});
    return image;
}

// A JPEG of a grey picture through libjpeg, progressive when asked.
Bytes Jpeg(int width, int height, bool progressive, std::uint8_t level = 128) {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    // The error manager has to be in place before the compressor is created, since creation itself
    // can report an error through it.
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* out = nullptr;
    unsigned long size = 0;
    // libjpeg allocates this buffer and may move it as it grows, so out and size hold their final
    // values only after jpeg_finish_compress. The caller then owns the memory.
    jpeg_mem_dest(&cinfo, &out, &size);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 1;
    cinfo.in_color_space = JCS_GRAYSCALE;
    // The defaults depend on the input colour space, so that is set first. Quality and progression
    // come after, because this call would overwrite them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(static_cast<std::size_t>(width));
    while (cinfo.next_scanline < cinfo.image_height) {
        for (int x = 0; x < width; ++x) row[x] = static_cast<JSAMPLE>(level + ((x + cinfo.next_scanline) % 7));
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    Bytes bytes(out, out + size);
    std::free(out);
    return bytes;
}

// The same JPEG with its last scan said over and over before the end.
Bytes RepeatLastScan(const Bytes& jpeg, int times) {
    std::size_t lastScan = 0;
    // Inside coded scan data a 0xFF byte is followed by a stuffed zero or a restart marker, so a
    // scan header's FF DA cannot turn up there by chance. The last match is therefore the start of
    // the last scan.
    for (std::size_t i = 0; i + 1 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDA) lastScan = i;
    // The last two bytes are the end-of-image marker. They are left off both the scan and the
    // copy, then written once at the end; otherwise a decoder would stop before it met the
    // repeats.
    const Bytes scan(jpeg.begin() + static_cast<std::ptrdiff_t>(lastScan), jpeg.end() - 2);
    Bytes out(jpeg.begin(), jpeg.end() - 2);
    for (int i = 0; i < times; ++i) out.insert(out.end(), scan.begin(), scan.end());
    out.insert(out.end(), {0xFF, 0xD9});
    return out;
}

// A GIF of a grey picture through giflib (256 greys, the index the level).
Bytes Gif(const RasterImage& picture) {
    Bytes out;
    int error = 0;
    // giflib takes a plain function pointer, so the lambda can capture nothing and finds the
    // output vector through UserData. It returns the count it was given, since giflib takes a
    // smaller one as a failed write.
    GifFileType* gif = EGifOpen(
        &out,
        [](GifFileType* g, const GifByteType* data, int n) {
            auto* bytes = static_cast<Bytes*>(g->UserData);
            bytes->insert(bytes->end(), data, data + n);
            return n;
        },
        &error);
    GifColorType colours[256];
    for (int i = 0; i < 256; ++i) colours[i] = {GifByteType(i), GifByteType(i), GifByteType(i)};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    EGifPutScreenDesc(gif, picture.width, picture.height, 8, 0, map);
    // The false turns interlacing off, so the rows below go in from top to bottom.
    EGifPutImageDesc(gif, 0, 0, picture.width, picture.height, false, nullptr);
    for (int y = 0; y < picture.height; ++y)
        EGifPutLine(gif, const_cast<GifPixelType*>(picture.pixels.data() + static_cast<std::size_t>(y) * picture.width),
                    picture.width);
    // Closing writes the trailer, so the bytes are complete only from here on. The colour map made
    // above is still the caller's and is freed separately.
    EGifCloseFile(gif, &error);
    GifFreeMapObject(map);
    return out;
}

void PutBe32(Bytes& out, std::uint32_t v) {
    // Highest byte first, as PNG wants its numbers: 0x01020304 goes out as 01 02 03 04. The PutU32
    // used for the BMP headers writes the opposite order.
    for (int i = 3; i >= 0; --i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// A PNG chunk with its checksum.
void Chunk(Bytes& png, const char* type, const Bytes& data) {
    PutBe32(png, static_cast<std::uint32_t>(data.size()));
    // The checksum covers the type and the data but not the length, so its start is noted after
    // the length has gone in.
    const std::size_t from = png.size();
    png.insert(png.end(), type, type + 4);
    png.insert(png.end(), data.begin(), data.end());
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = from; i < png.size(); ++i) {
        crc ^= png[i];
        // One bit of the reflected CRC-32. 0 - (crc & 1) is all ones when the low bit is set and
        // zero when it is clear, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    PutBe32(png, ~crc);
}

// A 256 x 256 grey PNG whose picture ends in the first IDAT, with surplus
// bytes after its stream: in the same chunk, or in chunks of their own.
Bytes PngWithSurplus(std::size_t surplus, bool ownChunks) {
    platform::MemoryFile written;
    RasterImage flat = fixtures::FlatPicture(256, 256, 77);
    ForeignPictures().WritePng(flat, written);
    const Bytes& png = written.bytes();
    // Signature and IHDR, then the one IDAT the writer made, then IEND.
    const std::size_t idat = 8 + 25;
    // The chunk length is big-endian and GetU32 reads little-endian, so the four bytes are turned
    // round. A length of 258 is stored as 00 00 01 02 and read as 0x02010000; the shifts put the
    // 02 lowest and the 01 above it, giving 0x0102 again.
    const std::uint32_t length = GetU32(&png[idat]) >> 24 | (GetU32(&png[idat]) >> 8 & 0xFF00) |
                                 (GetU32(&png[idat]) << 8 & 0xFF0000) | GetU32(&png[idat]) << 24;
    Bytes stream(png.begin() + idat + 8, png.begin() + idat + 8 + length);
    Bytes out(png.begin(), png.begin() + idat);
    if (ownChunks) {
        Chunk(out, "IDAT", stream);
        // The surplus is made of whole chunks of 1 MiB, so an amount that is not a multiple of
        // that is rounded up. The test's 48 MiB makes 48 chunks.
        for (std::size_t done = 0; done < surplus; done += 1 << 20) Chunk(out, "IDAT", Bytes(1 << 20, 0));
    } else {
        // The zeros are added before the chunk is built, so its length and checksum cover them and
        // the chunk is well formed. Only the compressed stream inside ends early.
        stream.resize(stream.size() + surplus, 0);
        Chunk(out, "IDAT", stream);
    }
    Chunk(out, "IEND", {});
    return out;
}

ImportResult Import(platform::File& file, RasterImage& picture) {
    return ImportPicture(ForeignPictures(), file, picture);
}

TEST(HostilePictures, RepeatedScansAndSurplusDataAreBounded) {
    // 2000 repeats of a progressive JPEG's last scan: refused for its scans.
    {
        platform::MemoryFile file(RepeatLastScan(Jpeg(256, 256, true), 2000));
        RasterImage picture;
        const ImportResult result = Import(file, picture);
        EXPECT_EQ(result.outcome, ImportResult::Outcome::Refused);
        // The reason is checked as well as the outcome, so that a refusal on other grounds, such
        // as a badly built fixture, does not pass for the scan bound.
        EXPECT_NE(result.reason.find("more scans"), std::string::npos) << result.reason;
    }
    // A few repeats are still a picture.
    {
        platform::MemoryFile file(RepeatLastScan(Jpeg(256, 256, true), 3));
        RasterImage picture;
        EXPECT_EQ(Import(file, picture).outcome, ImportResult::Outcome::Read);
    }
    // Surplus after the image stream: chunks of their own are never read; in
    // the stream's own chunk, reading stops long before its end.
    for (const bool ownChunks : {true, false}) {
        SCOPED_TRACE(ownChunks ? "own chunks" : "same chunk");
        CountingFile file(PngWithSurplus(std::size_t{48} << 20, ownChunks));
        RasterImage picture;
        const ImportResult result = Import(file, picture);
        // The bound is 4 MiB against 48 MiB of surplus, so a reader that runs through the surplus
        // fails here whatever outcome it reports.
        EXPECT_LT(file.read(), std::uint64_t{4} << 20);
        if (ownChunks) {
            ASSERT_EQ(result.outcome, ImportResult::Outcome::Read);
            EXPECT_EQ(picture.pixels, fixtures::FlatPicture(256, 256, 77).pixels);
        } else {
            EXPECT_EQ(result.outcome, ImportResult::Outcome::Refused);
        }
    }
}

struct Truncation {
    const char* name;
    // A function and not the bytes, so that each encoder runs only when its case comes up and
    // under its own trace.
    std::function<Bytes()> make;
};

TEST(HostilePictures, EveryFormatCutShortIsRefused) {
    RasterImage natural = Natural();
    const Truncation cases[] = {
        {"baseline.jpg", [] { return Jpeg(512, 512, false); }},
        {"progressive.jpg", [] { return Jpeg(512, 512, true); }},
        {"grey.png", [] { return picture_writers::Png(Grey(Natural())); }},
        {"interlaced.gif", [] { return Gif(Natural()); }},
        {"colour24.bmp", [] { return picture_writers::Bmp24(Colour(300, 260)); }},
        {"own8.bmp", [&] { return fixtures::BmpBytes(natural); }},
        {"lossless.webp", [] { return picture_writers::WebpLossless(Grey(Natural())); }},
        {"lzw.tif", [] { return picture_writers::TiffLzw(Colour(300, 260)); }},
        {"colour.ppm", [] { return picture_writers::Pnm(Colour(300, 260)); }},
        {"grey.pgm", [] { return picture_writers::Pnm(Grey(Natural())); }},
    };
    fixtures::TempFolder folder("tessaran-truncated");
    for (const Truncation& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes whole = c.make();
        // Half loses a large share of the picture data, and nine tenths leaves a file that is
        // nearly whole, so a reader has to notice a late end as well as an early one.
        for (const double part : {0.5, 0.9}) {
            Bytes cut(whole);
            cut.resize(static_cast<std::size_t>(cut.size() * part));
            const std::string path = (folder.path() / c.name).string();
            // The stream is a temporary that closes at the end of this statement, so the bytes are
            // on disk before OpenFile reads the path.
            std::ofstream(path, std::ios::binary)
                .write(reinterpret_cast<const char*>(cut.data()), static_cast<std::streamsize>(cut.size()));
            // A new recorder for each cut, so that a message from the cut before cannot satisfy
            // the check below.
            fixtures::MessageRecorder messages;
            const OpenResult opened = OpenFile(path, &ForeignPictures());
            EXPECT_EQ(opened.kind, OpenKind::None);
            ASSERT_FALSE(messages.texts().empty());
        }
    }
}

TEST(HostilePictures, TheHeadOfALargeProgressiveJpegIsRefusedBeforeDecoding) {
    Bytes jpeg = Jpeg(4096, 4096, true);
    // The encoder makes a whole file and only its first 4096 bytes are kept. The header still
    // declares 4096 x 4096, which would be 16 MiB of grey pixels, so the empty picture below shows
    // that none were handed out.
    jpeg.resize(4096);
    CountingFile file(jpeg);
    RasterImage picture;
    const ImportResult result = Import(file, picture);
    EXPECT_EQ(result.outcome, ImportResult::Outcome::Refused);
    EXPECT_NE(result.reason.find("ends before"), std::string::npos) << result.reason;
    EXPECT_TRUE(picture.pixels.empty());
}

// A file of the given length that holds only its head; the rest is a hole.
std::string SparseFile(const std::string& path, const Bytes& head, std::uint64_t length) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
    // Growing the file adds zeros, which take no disk space where the file system supports holes.
    // The length must be at least that of the head, or the head itself is cut.
    std::filesystem::resize_file(path, length);
    return path;
}

TEST(HostilePictures, EveryReaderAsksTheMemoryBudgetFirst) {
    fixtures::TempFolder folder("tessaran-budget");
    // A 30000 x 30000 8-bit BMP of the system's own kind.
    Bytes bmp{'B', 'M'};
    PutU32(bmp, 0);
    PutU32(bmp, 0);
    // The pixel data starts at 1078: 14 bytes of file header, 40 of picture header and 256 colours
    // of 4 bytes. The colours are left at zero by the resize below.
    PutU32(bmp, 1078);
    PutU32(bmp, 40);
    PutU32(bmp, 30000);
    PutU32(bmp, 30000);
    PutU16(bmp, 1);
    PutU16(bmp, 8);
    bmp.resize(1078, 0);
    // A transform set of a 30000 x 30000 picture.
    Bytes tsi{'F', 'R', 'C', 0};
    PutU16(tsi, 30000);
    PutU16(tsi, 30000);
    tsi.resize(64, 0);
    // A 20000 x 20000 grey TIFF of the system's own kind.
    fixtures::TiffBuilder tiff;
    // The width, the height, the bits per sample, and the offset and size of a single strip. The
    // strip holds 20000 x 20000 = 400000000 bytes from 1024 on, which gives the file length of
    // 400001024 in the table below.
    for (auto [tag, value] :
         {std::pair<std::uint16_t, std::uint32_t>{256, 20000}, {257, 20000}, {258, 8}, {273, 1024}, {279, 400000000u}})
        tiff.entries.push_back({tag, fixtures::kLong, 1, value});
    Bytes tiffBytes = tiff.Finish();
    // A 16000 x 16000 colour BMP beyond the system's own kind.
    Bytes wide{'B', 'M'};
    PutU32(wide, 0);
    PutU32(wide, 0);
    PutU32(wide, 54);
    PutU32(wide, 40);
    PutU32(wide, 16000);
    PutU32(wide, 16000);
    PutU16(wide, 1);
    PutU16(wide, 24);
    wide.resize(54, 0);
    // The lengths of the two BMPs and of the TIFF are exactly what their headers call for, so
    // these files are not short and the budget is what has to stop them. For wide.bmp a row is
    // 16000 x 3 = 48000 bytes and needs no padding. The first message shows its sum: 900000000
    // bytes over 1048576 is 858.3 MB.
    struct Case {
        const char* name;
        Bytes head;
        std::uint64_t length;
        std::uint64_t budget;
        std::string message;
    } cases[] = {
        {"huge.bmp", bmp, 1078 + 900000000ull, 256ull << 20,
         "huge.bmp: a 30000 x 30000 picture needs 858.3 MB of memory, more than the bound of 256.0 MB."},
        {"huge.tsi", tsi, 200000000ull, 128ull << 20,
         "huge.tsi: the transform set of a 30000 x 30000 picture needs 169.3 MB of memory, more than the bound of "
         "128.0 MB."},
        {"huge.tif", tiffBytes, 400001024ull, 256ull << 20, "huge.tif: a 20000 x 20000 picture needs"},
        {"wide.bmp", wide, 54 + 16000ull * 48000, 128ull << 20,
         "wide.bmp: the picture declares 16000 x 16000 pixels; reading it needs"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedBudget budget(c.budget);
        const std::string path = SparseFile((folder.path() / c.name).string(), c.head, c.length);
        fixtures::MessageRecorder messages;
        // The import limit is raised to 2^32, far above the 900000000 pixels of the largest case,
        // so that the refusal comes from the budget.
        const OpenResult opened = OpenFile(path, &ForeignPictures(), ImportLimits{std::uint64_t{1} << 32});
        EXPECT_EQ(opened.kind, OpenKind::None);
        ASSERT_EQ(messages.texts().size(), 1u);
        // rfind from position 0 matches only at the start, so this asks whether the message begins
        // with the expected text. Two of the cases leave their amounts open that way.
        EXPECT_EQ(messages.texts()[0].rfind(c.message, 0), 0u) << messages.texts()[0];
    }
}

TEST(HostilePictures, UncompressedDataShorterThanDeclaredIsRefusedBeforeAllocating) {
    // Headers of 8192 x 8192 pictures with a few bytes of data.
    const std::string pgm = "P5\n8192 8192\n255\n";
    const std::string ppm16 = "P6\n8192 8192\n65535\n";
    Bytes bmp{'B', 'M'};
    PutU32(bmp, 0);
    PutU32(bmp, 0);
    PutU32(bmp, 54);
    PutU32(bmp, 40);
    PutU32(bmp, 8192);
    PutU32(bmp, 8192);
    PutU16(bmp, 1);
    PutU16(bmp, 32);
    bmp.resize(54, 0);
    for (Bytes head : {Bytes(pgm.begin(), pgm.end()), Bytes(ppm16.begin(), ppm16.end()), bmp}) {
        // The loop variable is a copy, so it can be padded. 4096 bytes are far fewer than
        // declared: the PGM alone needs 8192 x 8192 = 67108864, and the 16-bit PPM six times that.
        head.resize(head.size() + 4096, 1);
        platform::MemoryFile file(head);
        RasterImage picture;
        const ImportResult result = Import(file, picture);
        EXPECT_EQ(result.outcome, ImportResult::Outcome::Refused);
        EXPECT_NE(result.reason.find("ends before"), std::string::npos) << result.reason;
        // Capacity and not emptiness, because a vector that was sized and then cleared would look
        // empty and still hold its memory.
        EXPECT_EQ(picture.pixels.capacity(), 0u);
    }
}

// PGMs of every sample of their maxval in turn.
Bytes Pgm(std::uint32_t maxval, bool text) {
    std::string head = std::string(text ? "P2" : "P5") + "\n# a ramp\n256 256\n" + std::to_string(maxval) + "\n";
    Bytes out(head.begin(), head.end());
    for (std::uint32_t i = 0; i < 65536; ++i) {
        // The ramp starts again after maxval: 65535 gives each value once over the 256 x 256
        // samples, 1023 gives each 64 times. The test works out its expected samples with the same
        // expression.
        const std::uint32_t v = i % (maxval + 1);
        if (text) {
            const std::string word = std::to_string(v) + (i % 16 == 15 ? "\n" : " ");
            out.insert(out.end(), word.begin(), word.end());
        } else if (maxval > 255) {
            // Above 255 a binary sample takes two bytes, the high one first, so 1023 is written as
            // 03 FF.
            out.push_back(static_cast<std::uint8_t>(v >> 8));
            out.push_back(static_cast<std::uint8_t>(v));
        } else {
            out.push_back(static_cast<std::uint8_t>(v));
        }
    }
    return out;
}

TEST(HostilePictures, WideAndOddMaxvalsReachTheGreyRuleWhole) {
    struct Case {
        std::uint32_t maxval;
        bool text;
        std::string note;
    } cases[] = {
        {65535, false, "converted to 8-bit grey from 16-bit grey PGM"},
        {1023, false, "converted to 8-bit grey from 10-bit grey PGM"},
        {15, true, "converted to 8-bit grey from 4-bit grey PGM"},
        {255, false, "read from 8-bit grey PGM"},
        {255, true, "read from 8-bit grey PGM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.maxval) + (c.text ? " text" : " binary"));
        platform::MemoryFile file(Pgm(c.maxval, c.text));
        RasterImage picture;
        const ImportResult result = Import(file, picture);
        ASSERT_EQ(result.outcome, ImportResult::Outcome::Read) << result.reason;
        EXPECT_EQ(result.origin.Note(), c.note);
        bool right = true;
        for (std::uint32_t i = 0; i < 65536 && right; ++i) {
            const std::uint32_t v = i % (c.maxval + 1);
            // The sample is scaled to 16 bits with rounding, then to 8 bits with rounding. For v =
            // 512 of 1023 the first step gives 32800 and the second 32928 / 257 = 128. The largest
            // product, 65535 x 65535 plus half the maxval, still fits in 32 bits.
            const std::uint32_t wide = (v * 65535u + c.maxval / 2) / c.maxval;
            if (picture.pixels[i] != (wide + 128) / 257) right = false;
        }
        EXPECT_TRUE(right);
    }
}

// A 256 x 256 TIFF in one strip with the given tags besides the size.
fixtures::TiffBuilder Tiff(const Bytes& strip, std::vector<fixtures::TiffEntry> tags) {
    fixtures::TiffBuilder b;
    const std::uint32_t at = b.Add(strip);
    b.entries = {{256, fixtures::kShort, 1, 256}, {257, fixtures::kShort, 1, 256},
                 {259, fixtures::kShort, 1, 1},   {273, fixtures::kLong, 1, at},
                 {278, fixtures::kShort, 1, 256}, {279, fixtures::kLong, 1, static_cast<std::uint32_t>(strip.size())}};
    b.entries.insert(b.entries.end(), tags.begin(), tags.end());
    // TIFF wants its entries in ascending tag order, and the callers' tags fall between the ones
    // above. A caller that adds a lower tag afterwards has to sort again.
    std::sort(b.entries.begin(), b.entries.end(), [](const auto& a, const auto& e) { return a.tag < e.tag; });
    return b;
}

TEST(HostilePictures, TiffSamplesAsTheirPhotometricAndAlphaSay) {
    // Grey v and alpha a at (v, a): every pair once.
    Bytes rgba, grey16, indexes;
    for (int a = 0; a < 256; ++a)
        for (int v = 0; v < 256; ++v) {
            rgba.insert(rgba.end(), {std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), std::uint8_t(a)});
            // The pair read as one 16-bit number, so the same two loops run through all 65536
            // levels once.
            PutU16(grey16, static_cast<std::uint16_t>(a * 256 + v));
            indexes.push_back(static_cast<std::uint8_t>(v));
        }
    auto colourMap = [](std::function<std::array<std::uint16_t, 3>(int)> entry) {
        Bytes map;
        // A TIFF colour table holds all the reds, then all the greens, then all the blues, so the
        // channel is the outer loop. That makes the 768 entries declared for tag 320.
        for (int c = 0; c < 3; ++c)
            for (int i = 0; i < 256; ++i) PutU16(map, entry(i)[c]);
        return map;
    };
    struct Case {
        const char* name;
        std::function<Bytes()> make;
        std::function<std::uint8_t(int v, int a)> expected;
        std::string note;
    } cases[] = {
        {"8-bit RGBA, unassociated alpha",
         [&] {
             fixtures::TiffBuilder b = Tiff(rgba, {});
             // Four shorts take eight bytes, more than the four an entry can hold in itself, so
             // they go in as an array.
             b.Array(258, fixtures::kShort, {8, 8, 8, 8});
             b.entries.push_back({262, fixtures::kShort, 1, 2});
             b.entries.push_back({277, fixtures::kShort, 1, 4});
             b.entries.push_back({338, fixtures::kShort, 1, 2});
             // Tags 258, 262 and 277 were added after Tiff had sorted its own and belong before
             // 278, so the order is restored here.
             std::sort(b.entries.begin(), b.entries.end(), [](const auto& x, const auto& y) { return x.tag < y.tag; });
             return b.Finish();
         },
         [](int v, int a) {
             // Multiplying by 257 widens a byte to the full 16-bit range, 255 becoming 65535. The
             // expected value comes from the program's own GreyLevel, so this case checks that
             // samples and alpha arrive intact, not the formula itself.
             return GreyLevel(static_cast<std::uint16_t>(v * 257), static_cast<std::uint16_t>(v * 257),
                              static_cast<std::uint16_t>(v * 257), static_cast<std::uint16_t>(a * 257));
         },
         "converted to 8-bit grey from 8-bit grey TIFF with alpha"},
        {"16-bit grey",
         [&] {
             return Tiff(grey16, {{258, fixtures::kShort, 1, 16}, {262, fixtures::kShort, 1, 1}}).Finish();
         },
         [](int v, int a) { return static_cast<std::uint8_t>((a * 256 + v + 128) / 257); },
         "converted to 8-bit grey from 16-bit grey TIFF"},
        {"white is zero",
         [&] {
             return Tiff(indexes, {{258, fixtures::kShort, 1, 8}, {262, fixtures::kShort, 1, 0}}).Finish();
         },
         [](int v, int) { return static_cast<std::uint8_t>(255 - v); },
         "converted to 8-bit grey from 8-bit grey TIFF stored white as zero"},
        {"colour map",
         [&] {
             fixtures::TiffBuilder b = Tiff(indexes, {{258, fixtures::kShort, 1, 8}, {262, fixtures::kShort, 1, 3}});
             const Bytes map = colourMap([](int i) {
                 return std::array<std::uint16_t, 3>{std::uint16_t(i * 257), 0, std::uint16_t((255 - i) * 257)};
             });
             // Tag 320 is higher than those already in the list, so adding it at the end keeps the
             // order.
             b.entries.push_back({320, fixtures::kShort, 768, b.Add(map)});
             return b.Finish();
         },
         [](int v, int) {
             return GreyLevel(static_cast<std::uint16_t>(v * 257), 0, static_cast<std::uint16_t>((255 - v) * 257),
                              65535);
         },
         "converted to 8-bit grey from 8-bit colour TIFF with a colour table"},
        {"grey-ramp colour map",
         [&] {
             fixtures::TiffBuilder b = Tiff(indexes, {{258, fixtures::kShort, 1, 8}, {262, fixtures::kShort, 1, 3}});
             const Bytes map = colourMap([](int i) {
                 // The ramp has zero low bytes, so its top entry is 65280 and not 65535. Rounding
                 // that to 8 bits would give 65408 / 257 = 254, while the test expects 255 and an
                 // empty note: such a table has to be taken as plain grey, with the indexes as the
                 // levels.
                 const auto v = static_cast<std::uint16_t>(i << 8);
                 return std::array<std::uint16_t, 3>{v, v, v};
             });
             b.entries.push_back({320, fixtures::kShort, 768, b.Add(map)});
             return b.Finish();
         },
         [](int v, int) { return static_cast<std::uint8_t>(v); }, ""},
    };
    fixtures::TempFolder folder("tessaran-tiff-samples");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes bytes = c.make();
        const std::string path = (folder.path() / "picture.tif").string();
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        fixtures::MessageRecorder messages;
        const OpenResult opened = OpenFile(path, &ForeignPictures());
        ASSERT_EQ(opened.kind, OpenKind::Picture) << (messages.texts().empty() ? "" : messages.texts()[0]);
        const RasterImage& picture = opened.document->rasterImage;
        // Mismatches are counted and checked once, so a wrong conversion gives one failure with
        // its extent instead of up to 65536 of them.
        int wrong = 0;
        for (int a = 0; a < 256; ++a)
            for (int v = 0; v < 256; ++v)
                if (picture.pixels[static_cast<std::size_t>(a) * 256 + v] != c.expected(v, a)) ++wrong;
        EXPECT_EQ(wrong, 0);
        EXPECT_EQ(opened.document->origin.Note(), c.note);
    }
}

}  // namespace
