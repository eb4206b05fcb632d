// ekstra.cpp - the extra-points reader and its store.
// (The reader comes with the extra-points feature; the store starts empty.)
#include "ekstra.h"

namespace kform {

namespace {
ExtraPointStore g_extra_points;
}  // namespace

const ExtraPointStore &extra_point_store() { return g_extra_points; }

}  // namespace kform
