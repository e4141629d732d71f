#pragma once
// A picture drawn by the project's own code, for trying the tools and for the
// README's demonstration: sky, sun, hills, a striped field and fine texture,
// so that every kind of block (flat, ramp, edge, texture) is in it.

#include "files/RasterImage.h"

RasterImage MakeSamplePicture(int width, int height);
