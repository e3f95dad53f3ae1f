#pragma once
// Both engine paths ready for a benchmark, once per process: the unit under the engine's control
// settings (where there is one), the emulation's state reset.
#include "float/engine.hpp"
#include "float/soft_state.hpp"

namespace calcmeter {

inline void prepareBothPaths() {
  static const bool prepared = [] {
#ifdef CALCMETER_HAS_X87
    prepareEnginePath(EnginePath::coprocessor);
    resetEngine();
#endif
    softReset();
    return true;
  }();
  (void)prepared;
}

}  // namespace calcmeter
