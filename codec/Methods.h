#pragma once
// The encoders, one entry each: the stored code (Method.h), the names the
// command-line tool and the settings sheet give it, what it does beyond the
// classical search, and its two versions: the plain reference loops and the
// fast search the program runs. Adding an encoder is adding an entry here
// and its two functions.

#include <span>
#include <string_view>

#include "codec/EncodeRequest.h"
#include "codec/Method.h"

struct MethodInfo {
    Method code;
    const char* cliName;  // "classical", "fast", "mc", "quadtree"
    const char* label;    // the settings sheet's and the reports' text
    bool classifies;      // compares only blocks of the same class (ClassifyBlock)
    bool usesRange;       // searches request.range percent of the domain positions
    EncoderEntry reference;
    EncoderEntry fast;
    // The adaptive partition (codec/quadtree/QuadtreeEncoder.h): its own
    // encoders, request and file (.tsq); reference and fast are empty, and
    // no fixed-grid job runs it.
    bool adaptive = false;
};

// Every encoder, in the order of their codes (the settings sheet's order).
std::span<const MethodInfo> Methods();

// The entry of a code; nullptr for a code of no encoder.
const MethodInfo* FindMethod(Method code);
// The entry of a command-line name; nullptr for an unknown one.
const MethodInfo* FindMethod(std::string_view cliName);

// The entry a fixed-grid encoding of code runs: its own, or the classical
// one for a code of no fixed-grid encoder (such a job is refused before it starts; see
// JobCanRun).
const MethodInfo& MethodToRun(Method code);
