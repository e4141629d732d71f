/*
 * Answers which codecs the program knows and which of them this build can use, from one table. A
 * row's function returns null when its codec was left out, and that alone divides the built codecs
 * from the absent ones.
 */
#include "othercodecs/Codec.h"

#include "othercodecs/Builtin.h"

namespace othercodecs {

namespace {

struct Known {
    const char* name;
    const char* label;
    const char* package;
    const Codec* (*make)();
};

// The order here is the order of every list below.
const Known kKnown[] = {
    {"jpeg", "JPEG", "libjpeg62-turbo-dev", &JpegCodec},
    {"webp", "WebP", "libwebp-dev", &WebpCodec},
    {"avif", "AVIF", "libavif-dev", &AvifCodec},
};

}  // namespace

const std::vector<const Codec*>& Codecs() {
    // Gathered once, on the first call; later calls return the same vector.
    static const std::vector<const Codec*> codecs = [] {
        std::vector<const Codec*> built;
        for (const Known& k : kKnown)
            if (const Codec* c = k.make()) built.push_back(c);
        return built;
    }();
    return codecs;
}

const Codec* Find(const std::string& name) {
    for (const Codec* c : Codecs())
        if (c->Name() == name) return c;
    return nullptr;
}

std::vector<Absent> AbsentCodecs() {
    std::vector<Absent> absent;
    for (const Known& k : kKnown)
        if (!k.make()) absent.push_back({k.name, k.label, k.package});
    return absent;
}

std::vector<std::string> KnownNames() {
    std::vector<std::string> names;
    for (const Known& k : kKnown) names.push_back(k.name);
    return names;
}

}  // namespace othercodecs
