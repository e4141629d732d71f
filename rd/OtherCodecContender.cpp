/*
 * Presents each codec of the othercodecs table as a contender whose settings are qualities. Run
 * checks the setting, the stop and the codec's usability in that order, then times one encoding
 * and one decoding in memory. The wrappers are made once, refer to the codecs without owning them,
 * and are handed out as plain pointers.
 */
#include "rd/OtherCodecContender.h"

#include <chrono>
#include <cstdio>
#include <memory>

#include "rd/StopSignal.h"

namespace rd {
namespace {

// "q1" .. "q100"; 0 for anything else.
int ParseQuality(const std::string& text) {
    int q = 0;
    char tail = 0;
    // The extra %c catches trailing text: "q50" converts one item and passes, "q50x" converts two
    // and is refused.
    if (std::sscanf(text.c_str(), "q%d%c", &q, &tail) != 1 || q < 1 || q > 100) return 0;
    // Writing the number back refuses its other spellings: "q050" and "q+50" both scan as 50 but
    // differ from "50". One quality thus has one text, and one key in the tables.
    return std::to_string(q) == text.substr(1) ? q : 0;
}

class OtherCodecContender final : public Contender {
public:
    explicit OtherCodecContender(const othercodecs::Codec& codec) : codec_(codec) {}

    std::string Name() const override { return codec_.Name(); }
    std::string Label() const override { return codec_.Label(); }
    bool Fractal() const override { return false; }
    std::vector<std::string> DefaultSettings() const override {
        std::vector<std::string> settings;
        for (int q : {5, 10, 20, 30, 40, 50, 60, 70, 80, 90}) settings.push_back("q" + std::to_string(q));
        return settings;
    }
    std::string SettingHelp() const override { return "quality q1 to q100 (" + codec_.Library() + ")"; }
    std::string CheckSetting(const std::string& setting) const override {
        if (ParseQuality(setting) != 0) return {};
        return "'" + setting + "' is not a setting of " + Name() + " (" + SettingHelp() + ")";
    }

    // The thread count is left unnamed because the codec calls take none.
    Coded Run(const Picture& picture, const std::string& setting, int, const StopSignal* stop) const override {
        const int q = ParseQuality(setting);
        if (q == 0) throw PointError(CheckSetting(setting));
        // A point of these codecs takes a moment: it is not begun after a stop.
        if (stop && stop->Requested()) throw PointError(kStoppedText);
        if (const std::string why = codec_.Unusable(); !why.empty()) throw PointError(why);
        Coded coded;
        try {
            const auto start = std::chrono::steady_clock::now();
            const std::vector<std::uint8_t> stream =
                codec_.Encode(picture.pixels.data(), picture.width, picture.height, q);
            // One reading ends the encoding and starts the decoding, so no time falls between the
            // two.
            const auto middle = std::chrono::steady_clock::now();
            coded.decoded = codec_.Decode(stream, picture.width, picture.height);
            const auto end = std::chrono::steady_clock::now();
            coded.bytes = stream.size();
            coded.encodeSeconds = std::chrono::duration<double>(middle - start).count();
            coded.decodeSeconds = std::chrono::duration<double>(end - middle).count();
        } catch (const othercodecs::CodecError& e) {
            // A codec's own error becomes a PointError, the type that Contender promises its
            // callers; other exceptions pass through unchanged.
            throw PointError(e.what());
        }
        return coded;
    }

private:
    // A reference, not a copy: the codec must outlive this contender.
    const othercodecs::Codec& codec_;
};

}  // namespace

std::vector<const Contender*> OtherCodecContenders() {
    static const std::vector<std::unique_ptr<OtherCodecContender>> made = [] {
        std::vector<std::unique_ptr<OtherCodecContender>> list;
        for (const othercodecs::Codec* c : othercodecs::Codecs())
            list.push_back(std::make_unique<OtherCodecContender>(*c));
        return list;
    }();
    std::vector<const Contender*> contenders;
    for (const auto& c : made) contenders.push_back(c.get());
    return contenders;
}

}  // namespace rd
