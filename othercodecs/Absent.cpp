// The codecs whose library the build did not find.

#include "othercodecs/Builtin.h"

namespace othercodecs {

#ifndef TESSARAN_WITH_JPEG
const Codec* JpegCodec() { return nullptr; }
#endif
#ifndef TESSARAN_WITH_WEBP
const Codec* WebpCodec() { return nullptr; }
#endif
#ifndef TESSARAN_WITH_AVIF
const Codec* AvifCodec() { return nullptr; }
#endif

}  // namespace othercodecs
