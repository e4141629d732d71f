/*
 * Keeps the table of encoders and finds entries in it by code or command-line name, handing out
 * pointers and references into one constant array that stay valid for the whole run.
 */
#include "codec/Methods.h"

#include <array>

#include "codec/fast/FastEncoders.h"
#include "codec/reference/ReferenceEncoders.h"

namespace {

constexpr std::array<MethodInfo, 4> kMethods = {{
    {Method::Classical, "classical", "Classical compression", false, false, reference::EncodeClassical,
     fast::EncodeClassical},
    {Method::Fast, "fast", "Fast compression", true, false, reference::EncodeFast, fast::EncodeFast},
    {Method::MC, "mc", "M.C.", true, true, reference::EncodeMC, fast::EncodeMC},
    {Method::Quadtree, "quadtree", "Quadtree compression", false, false, nullptr, nullptr, true},
}};

}  // namespace

std::span<const MethodInfo> Methods() { return kMethods; }

const MethodInfo* FindMethod(Method code) {
    for (const MethodInfo& method : kMethods)
        if (method.code == code) return &method;
    return nullptr;
}

const MethodInfo* FindMethod(std::string_view cliName) {
    for (const MethodInfo& method : kMethods)
        if (cliName == method.cliName) return &method;
    return nullptr;
}

// An unknown code and the adaptive entry, whose encoder pointers are null, both fall back to the
// first entry, so classical must stay at the front of kMethods.
const MethodInfo& MethodToRun(Method code) {
    const MethodInfo* method = FindMethod(code);
    return method && !method->adaptive ? *method : kMethods.front();
}
