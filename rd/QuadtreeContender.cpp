/*
 * Codes a picture with the adaptive partition at one tolerance and measures the outcome. The
 * parsed tolerance and the picture go into a request, the encoder leaves its result in an image
 * the request points to, and that image is written to a file in memory from which the decoding is
 * made. The one contender has no fields, so concurrent runs share nothing through it.
 */
#include "rd/QuadtreeContender.h"

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "codec/Methods.h"
#include "codec/quadtree/QuadtreeEncoder.h"
#include "files/QuadtreeFile.h"
#include "platform/File.h"
#include "rd/StopSignal.h"

namespace rd {
namespace {

// A decimal number of the tolerance's range ("6", "0.5", "1.25"); false for
// anything else.
bool ParseTolerance(const std::string& text, double& out) {
    // These checks come before strtod, which would also take signs, exponents, "inf" and
    // hexadecimal. ".5", "5." and "1.2.5" are refused, as is a text of more than eight characters.
    if (text.empty() || text.size() > 8 || text.find_first_not_of("0123456789.") != std::string::npos ||
        text.front() == '.' || text.back() == '.' || text.find('.') != text.rfind('.'))
        return false;
    const double value = std::strtod(text.c_str(), nullptr);
    if (value < quadtree::kMinimumTolerance || value > quadtree::kMaximumTolerance) return false;
    out = value;
    return true;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class Quadtree final : public Contender {
public:
    std::string Name() const override { return FindMethod(Method::Quadtree)->cliName; }
    std::string Label() const override { return FindMethod(Method::Quadtree)->label; }
    bool Fractal() const override { return true; }
    std::vector<std::string> DefaultSettings() const override {
        return {"1.5", "2", "3", "4.5", "6", "8", "11", "15", "20", "28"};
    }
    std::string SettingHelp() const override { return "tolerance 0.1 to 64, at bits 5/7: 6, 1.5"; }
    std::string CheckSetting(const std::string& setting) const override {
        double tolerance = 0;
        if (ParseTolerance(setting, tolerance)) return {};
        return "'" + setting + "' is not a setting of quadtree (" + SettingHelp() + ")";
    }

    Coded Run(const Picture& picture, const std::string& setting, int threads, const StopSignal* stop) const override {
        quadtree::Request request;
        // The tolerance is parsed straight into the request.
        if (!ParseTolerance(setting, request.tolerance)) throw PointError(CheckSetting(setting));
        // PictureFits judges the sides by the encoder's needs; the bound of 65535 is for the
        // 16-bit casts below.
        if (!quadtree::PictureFits(picture.width, picture.height) || picture.width > 65535 || picture.height > 65535)
            throw PointError("quadtree compression needs a picture of " + std::to_string(quadtree::kMinimumSide) +
                             " to 65535 pixels a side");
        request.picture = picture.pixels.data();
        request.width = static_cast<std::uint16_t>(picture.width);
        request.height = static_cast<std::uint16_t>(picture.height);
        // Called once the request has its picture, size and tolerance, and before the clock
        // starts, so its time is not counted as encoding.
        quadtree::CheckSearchMemory(request);
        quadtree::QuadtreeImage set;
        // The encoder's result arrives through this pointer, so the image must live until the
        // encoding has returned.
        request.finished = &set;

        Coded coded;
        const auto encodeStart = std::chrono::steady_clock::now();
        quadtree::Control control;
        control.threads = threads;
        quadtree::Tiles tiles;
        // EncodeFast returns a number, and zero means that it did not finish; as a bool it fits
        // both the stoppable and the direct call.
        const auto encode = [&] { return quadtree::EncodeFast(control, request, tiles) != 0; };
        if (!(stop ? stop->RunSearch(control, encode) : encode())) throw PointError(kStoppedText);
        // Capped before the cast, which would otherwise wrap: an error of 65536 would be stored as
        // 0.
        set.meanSquaredError = static_cast<std::uint16_t>(std::min(control.meanSquaredError.load(), 65535));
        platform::MemoryFile file;
        WriteQuadtree(set, file);
        // Writing the file counts as encoding, as it does for the fixed-grid methods, so the times
        // compare.
        coded.encodeSeconds = SecondsSince(encodeStart);
        coded.bytes = file.Length();

        // Decoded from the file's bytes, as anyone holding the file would:
        // 20 passes from an all-black picture.
        const auto decodeStart = std::chrono::steady_clock::now();
        platform::MemoryFile stored(file.bytes());
        quadtree::QuadtreeImage read;
        if (ReadQuadtree(read, stored).outcome != QuadtreeReadResult::Outcome::Read)
            throw PointError("the quadtree file does not read back");
        // The decoded pixels are then adjusted in their own buffer, at the size read from the
        // file. Both steps count as decoding time.
        coded.decoded = quadtree::DecodeFromBlack(read);
        quadtree::ShowDecodedInPlace(read, coded.decoded.data(), read.width, read.height, 1.0);
        coded.decodeSeconds = SecondsSince(decodeStart);
        return coded;
    }
};

}  // namespace

const Contender& QuadtreeContender() {
    static const Quadtree contender;
    return contender;
}

}  // namespace rd
