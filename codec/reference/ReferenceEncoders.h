#pragma once
// The three encoders as plain loops, step by step in the order the method
// defines them: every domain position (or every drawn one), each of its
// eight isometries, every range block. They are slow (a 256 x 256 classical
// search takes tens of seconds) and stay as the oracle the fast encoders are
// tested against: both must give the same arrays, bestError, error figure,
// result and final state for every input.
//
// Arguments and results as every encoder's (EncodeRequest.h).

#include "codec/EncodeRequest.h"
#include "codec/EncoderControl.h"

namespace reference {

bool EncodeClassical(EncoderControl& control, const EncodeRequest& request);
// Compares only blocks of the same class (ClassifyBlock).
bool EncodeFast(EncoderControl& control, const EncodeRequest& request);
// Like EncodeFast over request.range percent (10..100) of the domain
// positions, drawn at random with replacement.
bool EncodeMC(EncoderControl& control, const EncodeRequest& request);

}  // namespace reference
