#pragma once
// The engine's two paths as adapters of the 10-byte form's loops (perf/packed_loops.hpp).
// The unit loads its operands from memory with its own 10-byte, 4-byte and 8-byte loads and
// stores the result back the same way; its stores to a narrower format end with FWAIT, as the
// engine's do. The emulation's operations take and give the 10-byte form (softAddExtended and the
// others); a load packs its result (softPack), a store unpacks its operand (softUnpack).
#include <cstdint>

#include "float/extended.hpp"
#include "float/soft_operations.hpp"
#include "float/soft_real.hpp"
#include "float/x87_path.hpp"

namespace calcmeter::packed {

#ifdef CALCMETER_HAS_X87
struct UnitInMemory {
  static constexpr const char* name = "X87Path";
  using Real = X87Path::Real;

  static Real load(const Extended& x) {
    Real r;
    asm("fldt %1" : "=t"(r) : "m"(x));
    return r;
  }
  static void store(Real x, Extended& r) { asm("fstpt %0" : "=m"(r) : "t"(x) : "st"); }

  static void add(const Extended& a, const Extended& b, Extended& r) { store(X87Path::add(load(a), load(b)), r); }
  static void subtract(const Extended& a, const Extended& b, Extended& r) { store(X87Path::subtract(load(a), load(b)), r); }
  static void multiply(const Extended& a, const Extended& b, Extended& r) { store(X87Path::multiply(load(a), load(b)), r); }
  static void divide(const Extended& a, const Extended& b, Extended& r) { store(X87Path::divide(load(a), load(b)), r); }
  static void squareRoot(const Extended& x, Extended& r) { store(X87Path::squareRoot(load(x)), r); }
  static void loadSingle(const std::uint32_t& bits, Extended& r) {
    Real v;
    asm("flds %1" : "=t"(v) : "m"(bits));
    store(v, r);
  }
  static void loadDouble(const std::uint64_t& bits, Extended& r) {
    Real v;
    asm("fldl %1" : "=t"(v) : "m"(bits));
    store(v, r);
  }
  static void storeSingle(const Extended& x, std::uint32_t& r) { asm volatile("fstps %0\n\tfwait" : "=m"(r) : "t"(load(x)) : "st"); }
  static void storeDouble(const Extended& x, std::uint64_t& r) { asm volatile("fstpl %0\n\tfwait" : "=m"(r) : "t"(load(x)) : "st"); }
  static void loadStore(const Extended& x, Extended& r) { store(load(x), r); }
};
#endif

struct SoftInMemory {
  static constexpr const char* name = "SoftPath";

  static void add(const Extended& a, const Extended& b, Extended& r) { r = softAddExtended(a, b); }
  static void subtract(const Extended& a, const Extended& b, Extended& r) { r = softSubtractExtended(a, b); }
  static void multiply(const Extended& a, const Extended& b, Extended& r) { r = softMultiplyExtended(a, b); }
  static void divide(const Extended& a, const Extended& b, Extended& r) { r = softDivideExtended(a, b); }
  static void squareRoot(const Extended& x, Extended& r) { r = softSquareRootExtended(x); }
  static void loadSingle(const std::uint32_t& bits, Extended& r) { r = softPack(softLoadSingle(bits)); }
  static void loadDouble(const std::uint64_t& bits, Extended& r) { r = softPack(softLoadDouble(bits)); }
  static void storeSingle(const Extended& x, std::uint32_t& r) { r = softStoreSingle(softUnpack(x)); }
  static void storeDouble(const Extended& x, std::uint64_t& r) { r = softStoreDouble(softUnpack(x)); }
  static void loadStore(const Extended& x, Extended& r) { r = softPack(softUnpack(x)); }
};

}  // namespace calcmeter::packed
