#pragma once
// What the fuzz targets share: a failed check stops the run with a trap, which libFuzzer records
// as a finding together with the input that caused it.

namespace calcmeter::fuzz {

inline void require(bool condition) {
  if (!condition) __builtin_trap();
}

}  // namespace calcmeter::fuzz
