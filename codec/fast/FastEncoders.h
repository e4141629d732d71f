#pragma once
// The three encoders as the program runs them: the exact search of the
// reference encoders on all cores, with SIMD dot products and a bound that
// passes over only candidates the reference could not take. Arguments and
// results as every encoder's (EncodeRequest.h); for every input they give
// what the reference encoders give.

#include "codec/EncodeRequest.h"
#include "codec/EncoderControl.h"

namespace fast {

bool EncodeClassical(EncoderControl& control, const EncodeRequest& request);
bool EncodeFast(EncoderControl& control, const EncodeRequest& request);
bool EncodeMC(EncoderControl& control, const EncodeRequest& request);

}  // namespace fast
