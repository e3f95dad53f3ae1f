#pragma once
// A test on one engine path: prepared and reset before, stopped after, so the unit's traps are
// on only while the test computes.
#include <gtest/gtest.h>

#include "float/engine.hpp"

namespace calcmeter::testing {

template <EnginePath path>
class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    prepareEnginePath(path);
    resetEngine();
  }
  void TearDown() override { stopEngine(); }
};

using X87EngineTest = EngineTest<EnginePath::coprocessor>;

}  // namespace calcmeter::testing
