#pragma once
// Codecs of other formats that a transform set is compared with, grey
// pictures in and out, each over its own library: JPEG (libjpeg-turbo), WebP
// (libwebp) and AVIF (libavif). A build takes those whose library it finds;
// the others are named with the package that would bring them.
//
// Each codec takes a quality from 1 (smallest) to 100 (best), in its
// library's own sense; AVIF's is turned into a quantizer as later libavif
// versions do it: quantizer = (100 - quality) * 63 / 100, rounded.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace othercodecs {

// A library refused a picture or a stream; what() says why.
class CodecError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class Codec {
public:
    virtual ~Codec() = default;
    virtual std::string Name() const = 0;     // "jpeg", "webp", "avif": as on the command line
    virtual std::string Label() const = 0;    // "JPEG", "WebP", "AVIF"
    virtual std::string Library() const = 0;  // the library and its version
    // Empty when the codec can run here, else why not.
    virtual std::string Unusable() const { return {}; }
    // The picture, width x height grey levels, coded at quality 1..100.
    virtual std::vector<std::uint8_t> Encode(const std::uint8_t* grey, int width, int height, int quality) const = 0;
    // The stream decoded into width x height grey levels; a stream of
    // another size or that does not decode throws CodecError.
    virtual std::vector<std::uint8_t> Decode(const std::vector<std::uint8_t>& stream, int width, int height) const = 0;
};

// The codecs of this build, in the order JPEG, WebP, AVIF.
const std::vector<const Codec*>& Codecs();
// The codec of that name in this build, or null.
const Codec* Find(const std::string& name);

// A codec this program knows but this build was made without.
struct Absent {
    std::string name, label, package;
};
std::vector<Absent> AbsentCodecs();

// The names of every codec the program knows, built in or not.
std::vector<std::string> KnownNames();

}  // namespace othercodecs
