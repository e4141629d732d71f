// PBM, PGM and PPM (P1 to P6), read here: the format is a few lines of
// text and the samples, and the library of its own project ends the
// process on a bad file. Any maxval up to 65535 is taken to 16 bits before
// the grey rule; in a PBM 1 is black.

#include <algorithm>
#include <optional>
#include <vector>

#include "foreign/FormatReaders.h"
#include "platform/File.h"

namespace foreign {
namespace {

// The file's bytes one by one, through a buffer.
class Bytes {
public:
    explicit Bytes(platform::File& file) : file_(file) {}
    // The next byte, or -1 at the end.
    int Next() {
        if (at_ == size_) {
            size_ = file_.Read(buffer_, sizeof buffer_);
            at_ = 0;
            if (size_ == 0) return -1;
        }
        return buffer_[at_++];
    }
    bool ReadAll(std::uint8_t* out, std::size_t n) {
        const std::size_t held = std::min(n, size_ - at_);
        std::copy_n(buffer_ + at_, held, out);
        at_ += held;
        return held == n || file_.Read(out + held, n - held) == n - held;
    }
    // Bytes not yet taken.
    std::uint64_t Remaining() const { return file_.Remaining() + (size_ - at_); }

private:
    platform::File& file_;
    std::uint8_t buffer_[16384];
    std::size_t size_ = 0, at_ = 0;
};

bool Space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

// A decimal number of the header or of a text body, after blanks and
// comments; none when something else comes. last is the byte after it.
std::optional<std::uint32_t> Number(Bytes& in, int& last) {
    int c = in.Next();
    for (;;) {
        while (Space(c)) c = in.Next();
        if (c != '#') break;
        while (c != '\n' && c != '\r' && c != -1) c = in.Next();
    }
    if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t value = 0;
    while (c >= '0' && c <= '9') {
        value = value * 10 + static_cast<std::uint64_t>(c - '0');
        if (value > 0xFFFFFFFFu) return std::nullopt;
        c = in.Next();
    }
    last = c;
    return static_cast<std::uint32_t>(value);
}

}  // namespace

ImportResult ReadPnm(platform::File& file, RasterImage& picture, const ImportLimits& limits) {
    Bytes in(file);
    const int p = in.Next(), kind = in.Next() - '0';
    if (p != 'P' || kind < 1 || kind > 6) return {};
    const char* format = kind == 1 || kind == 4 ? "PBM" : kind == 2 || kind == 5 ? "PGM" : "PPM";
    const bool bitmap = kind == 1 || kind == 4, text = kind <= 3;
    const int channels = kind == 3 || kind == 6 ? 3 : 1;

    int last = 0;
    const auto width = Number(in, last), height = Number(in, last);
    const auto maxval = bitmap ? std::optional<std::uint32_t>(1) : Number(in, last);
    if (!width || !height || !maxval) return CannotRead(format, "its header is damaged");
    if (*maxval == 0 || *maxval > 65535) return CannotRead(format, "its largest value is not from 1 to 65535");
    // One blank ends the header of a binary body.
    if (!text && !Space(last)) return CannotRead(format, "its header is damaged");

    const std::uint64_t w = *width, h = *height;
    if (auto refusal = ImportRefusal(w, h, w * h + 16 * w * channels, limits)) return Refused(*refusal);
    const int sampleBytes = *maxval > 255 ? 2 : 1;
    const std::uint64_t rowBytes = bitmap ? (w + 7) / 8 : w * channels * sampleBytes;
    // A binary body holds its rows whole; a text one a byte a sample at least.
    const std::uint64_t leastBody = text ? w * h * channels : rowBytes * h;
    if (in.Remaining() < leastBody) return CannotRead(format, "the file ends before the picture does");

    picture.Allocate(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
    GreyConverter converter;
    std::vector<std::uint8_t> row(text ? 0 : static_cast<std::size_t>(rowBytes));
    std::vector<std::uint16_t> rgba(static_cast<std::size_t>(w) * 4);
    for (std::uint64_t y = 0; y < h; ++y) {
        if (!text && !in.ReadAll(row.data(), row.size())) {
            picture.pixels.clear();
            return CannotRead(format, "the file ends before the picture does");
        }
        for (std::uint64_t x = 0; x < w; ++x) {
            std::uint16_t* px = &rgba[4 * x];
            px[3] = 65535;
            for (int c = 0; c < channels; ++c) {
                std::uint32_t v = 0;
                if (kind == 1) {
                    int ch = in.Next();
                    while (Space(ch) || ch == '#') {
                        if (ch == '#')
                            while (ch != '\n' && ch != '\r' && ch != -1) ch = in.Next();
                        else
                            ch = in.Next();
                    }
                    if (ch != '0' && ch != '1') {
                        picture.pixels.clear();
                        return CannotRead(
                            format, ch == -1 ? "the file ends before the picture does" : "its samples are damaged");
                    }
                    v = ch == '1';
                } else if (text) {
                    const auto n = Number(in, last);
                    if (!n || *n > *maxval) {
                        picture.pixels.clear();
                        return CannotRead(format, "its samples are damaged or end early");
                    }
                    v = *n;
                } else if (kind == 4) {
                    v = (row[x / 8] >> (7 - x % 8)) & 1;
                } else {
                    const std::size_t at = static_cast<std::size_t>((x * channels + c) * sampleBytes);
                    v = sampleBytes == 2 ? (row[at] << 8 | row[at + 1]) : row[at];
                    if (v > *maxval) v = *maxval;
                }
                // In a bitmap 1 is black.
                const std::uint16_t wide = bitmap ? (v ? 0 : 65535) : WideSample(v, *maxval);
                if (channels == 1)
                    px[0] = px[1] = px[2] = wide;
                else
                    px[c] = wide;
            }
        }
        converter.ConvertRow(rgba.data(), w, picture.pixels.data() + y * w);
    }
    return Read(format, bitmap ? 1 : BitsForMaxval(*maxval), converter);
}

}  // namespace foreign
