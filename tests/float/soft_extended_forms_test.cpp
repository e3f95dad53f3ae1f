// The emulation's operations in the 10-byte form against the unpacked forms they stand for: the
// same result, the same run-time error and the same flags, for every operand the unpacking
// accepts. The unpacked forms are held to the unit by the differential tests; these forms share
// their arithmetic but unpack, decide the sign of a difference and pack on their own.
#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <vector>

#include "float/operand_source.hpp"
#include "float/soft_operations.hpp"
#include "float/soft_state.hpp"
#include "runtime/error_landing.hpp"
#include "support/class_values.hpp"

namespace calcmeter {
namespace {

struct Result {
  Extended value;
  int error;
  std::uint16_t flags;
  bool operator==(const Result&) const = default;
};

template <class Body>
Result resultOf(Body&& body) {
  softReset();
  Extended value{};
  const auto caught = catchRunTimeErrors([&] { value = body(); });
  const Result result{caught ? Extended{} : value, caught ? caught->code : 0, softState().flags};
  softReset();
  return result;
}

struct Form {
  const char* name;
  Extended (*extended)(Extended, Extended);
  SoftReal (*unpacked)(SoftReal, SoftReal);
};

const Form forms[] = {
    {"add", softAddExtended, softAdd},
    {"subtract", softSubtractExtended, softSubtract},
    {"multiply", softMultiplyExtended, softMultiply},
    {"divide", softDivideExtended, softDivide},
    {"square root", [](Extended a, Extended) { return softSquareRootExtended(a); },
     [](SoftReal a, SoftReal) { return softSquareRoot(a); }},
};

void compare(const Form& form, Extended a, Extended b, int& mismatches, std::ostringstream& examples) {
  const Result packed = resultOf([&] { return form.extended(a, b); });
  const Result unpacked = resultOf([&] { return softPack(form.unpacked(softUnpack(a), softUnpack(b))); });
  if (!(packed == unpacked) && ++mismatches <= 8) {
    examples << "  " << form.name << ' ' << toHex(a) << ' ' << toHex(b) << ": 10-byte " << toHex(packed.value) << " error "
             << packed.error << " flags " << packed.flags << ", unpacked " << toHex(unpacked.value) << " error "
             << unpacked.error << " flags " << unpacked.flags << '\n';
  }
}

// Every pair of the classes' values (support/class_values.hpp).
TEST(SoftExtendedForms, AgreeWithTheUnpackedFormsOnEveryPairOfClasses) {
  const std::vector<Extended> values = testing::everyClassOfBothSigns();
  std::ostringstream examples;
  int mismatches = 0;
  for (const Form& form : forms) {
    for (const Extended a : values) {
      for (const Extended b : values) compare(form, a, b, mismatches, examples);
    }
  }
  EXPECT_EQ(mismatches, 0) << examples.str();
}

// Finite operands of every range, near each other for carries and cancellation, now and then a
// special or an encoding the program never makes.
TEST(SoftExtendedForms, AgreeWithTheUnpackedFormsOnRandomOperands) {
  OperandSource source(2026);
  std::ostringstream examples;
  int mismatches = 0;
  for (int i = 0; i < 20000; ++i) {
    const Extended a = source.chance(50) ? source.nonCanonical() : source.any();
    const Extended b = source.chance(2) ? source.near(a) : source.any();
    for (const Form& form : forms) compare(form, a, b, mismatches, examples);
  }
  EXPECT_EQ(mismatches, 0) << examples.str();
}

}  // namespace
}  // namespace calcmeter
