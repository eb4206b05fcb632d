// formula.cpp - the choice of the build's formula (formula.h), made once.
#include "formula.h"

#include "dataset.h"
#include "national.h"

namespace kform {

const Formula &build_formula() {
    static const Formula chosen =
        dataset().tin != nullptr
            ? Formula{predict_by_triangulation, area_test_by_triangulation, dataset().tin, false,
                      false}
            : Formula{predict_by_collocation, area_test_by_collocation, nullptr, true, true};
    return chosen;
}

}  // namespace kform
