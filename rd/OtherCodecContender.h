#pragma once
// The codecs of other formats as contenders: a setting is a quality "q1" to
// "q100", in the codec's own sense (othercodecs/Codec.h).

#include "othercodecs/Codec.h"
#include "rd/Contender.h"

namespace rd {

std::vector<const Contender*> OtherCodecContenders();

}  // namespace rd
