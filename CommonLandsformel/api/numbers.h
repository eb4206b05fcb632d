// numbers.h - the circle constant the library and its faces share, so that
// no unit keeps its own (or relies on the platform's M_PI).
#pragma once

namespace kform {

constexpr double kPi = 3.14159265358979323846;

}  // namespace kform
