// worst.h - the largest error of a sweep and where it occurred, so that a
// sweep asserts once on its worst point instead of once per point. A NaN
// error is kept as the worst and fails any bound.
#pragma once

#include <cmath>
#include <string>

struct Worst {
    double value = 0;
    std::string at;  // where: filled only when a new worst is found

    template <class Where>
    void add(double v, Where &&where) {
        if (std::isnan(value) || v <= value) return;
        value = v;
        at = where();
    }
};
