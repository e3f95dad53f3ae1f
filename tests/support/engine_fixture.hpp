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

#ifdef CALCMETER_HAS_X87
using X87EngineTest = EngineTest<EnginePath::coprocessor>;
inline constexpr EnginePath nativePath = EnginePath::coprocessor;
#else
inline constexpr EnginePath nativePath = EnginePath::emulation;
#endif
// The machine's own path, for tests that need an engine but not a particular one: the x87 unit
// where there is one, its emulation elsewhere.
using NativeEngineTest = EngineTest<nativePath>;

// Why a test of the x87 unit is skipped where the processor has none.
inline constexpr const char* noX87Unit = "this processor has no x87 unit: the emulation path is the only one";

}  // namespace calcmeter::testing
