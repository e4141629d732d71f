#pragma once
// The encoders' codes. The numbers are the codes the checkpoint file and the
// "Compression method" setting keep, so they never change; a stored code
// outside them is carried as it is and a job with it does not start
// (JobCanRun). What each encoder is and does is in Methods.h.

#include <cstdint>

enum class Method : std::int32_t {
    Classical = 0,
    Fast = 1,
    MC = 2,
    Quadtree = 3,
};
