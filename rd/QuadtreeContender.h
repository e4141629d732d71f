#pragma once
// The adaptive partition as a contender: a setting is the tolerance, its
// quality knob ("0.1" to "64", a decimal number), swept at contrast and
// brightness bits 5/7; its points are decoded from the bytes of the .tsq.

#include "rd/Contender.h"

namespace rd {

const Contender& QuadtreeContender();

}  // namespace rd
