/*
 * Codes a picture with one fixed-grid fractal method and measures the outcome. A setting's text is
 * parsed into bit counts and a range, the search fills the arrays of a compressed image, the image
 * is written to a file in memory, and the pixels are decoded from that file's bytes. Run keeps all
 * its working state in locals, so a contender does not change after construction. One contender is
 * made for each method on first use and then shared by pointer.
 */
#include "rd/FractalContender.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "codec/EncoderControl.h"
#include "codec/EncoderThread.h"
#include "codec/Methods.h"
#include "files/CompressedFile.h"
#include "files/RasterImage.h"
#include "job/Quality.h"
#include "platform/File.h"
#include "rd/StopSignal.h"

namespace rd {
namespace {

// The range of 10 also serves the settings that name none, so "5/7" codes as "5/7/10" would,
// though the two remain different texts and so different keys.
struct BitSetting {
    int contrastBits = 5, brightnessBits = 7, range = 10;
};

// "C/B" or, where a range is taken, "C/B/R"; false for anything else.
bool ParseSetting(const std::string& text, bool takesRange, BitSetting& out) {
    // "6/8/30" is cut at its slashes into 6, 8 and 30; the part after the last slash ends the
    // loop.
    std::vector<int> numbers;
    std::size_t at = 0;
    for (;;) {
        const std::size_t slash = text.find('/', at);
        const std::string part = text.substr(at, slash == std::string::npos ? std::string::npos : slash - at);
        // Digits only and at most three of them, so std::stoi can neither throw nor overflow. The
        // empty part refuses "5//7" and "5/7/".
        if (part.empty() || part.size() > 3 || part.find_first_not_of("0123456789") != std::string::npos) return false;
        numbers.push_back(std::stoi(part));
        if (slash == std::string::npos) break;
        at = slash + 1;
    }
    if (numbers.size() != 2 && !(takesRange && numbers.size() == 3)) return false;
    BitSetting s{numbers[0], numbers[1], numbers.size() == 3 ? numbers[2] : 10};
    if ((s.contrastBits != 5 && s.contrastBits != 6) || (s.brightnessBits != 7 && s.brightnessBits != 8) ||
        s.range < 10 || s.range > 100)
        return false;
    // Written only after the checks have passed: a refused text leaves the caller's values as they
    // were.
    out = s;
    return true;
}

// The steady clock does not jump when the system time is set, so a difference is never negative.
double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

class FractalContender final : public Contender {
public:
    explicit FractalContender(const MethodInfo& method)
        : method_(method.code), usesRange_(method.usesRange), name_(method.cliName), label_(method.label) {}

    std::string Name() const override { return name_; }
    std::string Label() const override { return label_; }
    bool Fractal() const override { return true; }
    std::vector<std::string> DefaultSettings() const override { return {"5/7", "5/8", "6/7", "6/8"}; }
    std::string SettingHelp() const override {
        return usesRange_ ? "contrast/brightness bits, optionally /range: 5/7, 6/8/30"
                          : "contrast/brightness bits: 5/7, 5/8, 6/7, 6/8";
    }
    std::string CheckSetting(const std::string& setting) const override {
        BitSetting parsed;
        if (ParseSetting(setting, usesRange_, parsed)) return {};
        return "'" + setting + "' is not a setting of " + name_ + " (" + SettingHelp() + ")";
    }

    Coded Run(const Picture& picture, const std::string& setting, int threads, const StopSignal* stop) const override {
        BitSetting bits;
        // The setting is parsed again here, so Run does not depend on an earlier CheckSetting; the
        // refusal's text is the same in both.
        if (!ParseSetting(setting, usesRange_, bits)) throw PointError(CheckSetting(setting));
        // The compressed file holds pictures of kMinimumPictureSide and more.
        if (picture.width < kMinimumPictureSide || picture.height < kMinimumPictureSide || picture.width > 65535 ||
            picture.height > 65535)
            throw PointError("the fractal methods need a picture of " + std::to_string(kMinimumPictureSide) +
                             " to 65535 pixels a side");
        CompressedImage set;
        // The sides were bounded to 65535 above, so the 16-bit casts lose nothing. Sizes and bit
        // counts are set before the steps and arrays, whose calls take no arguments and have only
        // the image to work from.
        set.width = static_cast<std::uint16_t>(picture.width);
        set.height = static_cast<std::uint16_t>(picture.height);
        set.contrastBits = bits.contrastBits;
        set.brightnessBits = bits.brightnessBits;
        set.ComputeSteps();
        set.AllocateArrays();
        // One entry a block, counted after the image has its size.
        std::vector<std::uint32_t> bestError(set.blockCount(), 0);

        EncoderControl control;
        control.threads = threads;
        EncodingTask task;
        task.seed = 1;
        // The task borrows plain pointers to the picture, the image's arrays and bestError; these
        // must outlive the search.
        task.picture = picture.pixels.data();
        task.width = set.width;
        task.height = set.height;
        task.arrays = set.arrays.get();
        task.bestError = bestError.data();
        task.method = method_;
        task.contrastBits = bits.contrastBits;
        task.brightnessBits = bits.brightnessBits;
        task.range = bits.range;
        Coded coded;
        const auto encodeStart = std::chrono::steady_clock::now();
        // With a stop, the search runs inside RunSearch, which is given its control as well;
        // without one it runs directly. Either way false means that it did not finish, and the
        // half-made image is dropped.
        const bool finished =
            stop ? stop->RunSearch(control, [&] { return RunEncoder(control, task); }) : RunEncoder(control, task);
        if (!finished) throw PointError(kStoppedText);
        // Taken over before the file is written, since WriteCompressed is given only the image.
        set.meanSquaredError = static_cast<std::uint16_t>(control.meanSquaredError.load());
        platform::MemoryFile file;
        WriteCompressed(set, file);
        // The encoding time includes writing the file in memory, but not the allocation of the
        // arrays above.
        coded.encodeSeconds = SecondsSince(encodeStart);
        coded.bytes = file.Length();

        // Decoded from the file's bytes, as anyone holding the file would.
        const auto decodeStart = std::chrono::steady_clock::now();
        platform::MemoryFile stored(file.bytes());
        CompressedImage read;
        if (!ReadCompressed(read, stored)) throw PointError("the compressed file does not read back");
        coded.decoded = quality::MeasuredDecoding(read);
        coded.decodeSeconds = SecondsSince(decodeStart);
        return coded;
    }

private:
    // Copied from the method's entry at construction, so Run needs no lookup in the table.
    Method method_;
    bool usesRange_;
    std::string name_, label_;
};

}  // namespace

std::vector<const Contender*> FractalContenders() {
    // One for each fixed-grid encoder of the methods' table, in its order.
    static const std::vector<std::unique_ptr<FractalContender>> made = [] {
        std::vector<std::unique_ptr<FractalContender>> list;
        for (const MethodInfo& m : Methods())
            if (!m.adaptive) list.push_back(std::make_unique<FractalContender>(m));
        return list;
    }();
    // The static list owns the contenders; the caller gets a fresh list of pointers that it may
    // change but must not delete.
    std::vector<const Contender*> contenders;
    for (const auto& c : made) contenders.push_back(c.get());
    return contenders;
}

}  // namespace rd
