// The fixture every layer's tests build on: a fresh simulated machine and a
// fresh runtime for each case.
#pragma once

#include <gtest/gtest.h>

#include "os/sim/sim.h"
#include "runtime/Forms.h"

class SimTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim::Reset();
        InitRuntime();
    }
    void TearDown() override { DoneRuntime(); }
};
