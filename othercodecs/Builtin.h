#pragma once
// The codecs of the build: each returns its one object, or null when the
// build was made without its library.

#include "othercodecs/Codec.h"

namespace othercodecs {

const Codec* JpegCodec();
const Codec* WebpCodec();
const Codec* AvifCodec();

}  // namespace othercodecs
