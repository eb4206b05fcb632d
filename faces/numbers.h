// numbers.h - the faces' name for the library's constants (constants.h):
// the circle constant, angle units, ellipsoids and the Oslo meridian, spelt
// once for both sides.
#pragma once

#include "constants.h"
