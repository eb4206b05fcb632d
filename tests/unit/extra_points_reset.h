// extra_points_reset.h - a fixture for tests that read extra common points or
// depend on none being read: each test starts with extra points switched off
// and an empty store, and switches them off and empties the store again when
// it ends, however it ends, so that no test sees what another one read. (The
// column order carried from file to file stays: only a file sets it, and a
// test that needs none runs in a fresh process.)
#pragma once

#include <gtest/gtest.h>

#include <mutex>

#include "ekstra.h"
#include "kform.h"
#include "working_set.h"

// Extra points off and the store empty, as in a library just loaded.
inline void reset_extra_points() {
    EkstrapktOff();
    std::lock_guard<std::mutex> hold(kform::extra_points_control());
    int32_t status = 0;
    kform::read_extra_points(kform::kRebuildFromDataSet, status);
}

class ExtraPointsReset : public ::testing::Test {
protected:
    void SetUp() override { reset_extra_points(); }
    void TearDown() override { reset_extra_points(); }
};
