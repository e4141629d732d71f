#pragma once
// The three encoders by name. The numbers are the codes the checkpoint file
// and the "Compression method" setting keep, so they never change; a stored
// code outside them is carried as it is and runs no encoder.

#include <cstdint>

enum class Method : std::int32_t {
    Classical = 0,
    Fast = 1,
    MC = 2,
};

constexpr bool IsKnownMethod(Method method) {
    return method == Method::Classical || method == Method::Fast || method == Method::MC;
}
