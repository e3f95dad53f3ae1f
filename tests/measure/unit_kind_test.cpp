// What kind of unit calcmeter-measure finds: a stand-in unit computing at 53 bits and one whose
// exceptions are masked each get their own closing line and kinds, and so do the real emulators
// (qemu-x86_64, valgrind --tool=none) running calcmeter-measure. Also the test of a value rounded
// to fewer bits that the kinds rest on.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "float/x87_instructions.hpp"
#include "measure/narrower_rounding.hpp"
#include "support/child_process.hpp"
#include "tests/measure/json_reader.hpp"

namespace calcmeter {
namespace {

using testing::JsonReader;
using testing::JsonValue;
using testing::runProgram;

TEST(MeasureNarrowerRounding, TellsAValueRoundedTo53Or24BitsIncludingBothWaysAtATie) {
  const auto x = [](const char* hex) { return extendedFromHex(hex).value(); };
  const struct {
    const char* candidate;
    const char* exact;
    int bits;
    bool rounded;
  } cases[] = {
      {"3fff8000000000000000", "3fff80000000000003ff", 53, true},   // below half: down
      {"3fff8000000000000800", "3fff80000000000004ff", 53, true},   // above half: up
      {"3fff8000000000000000", "3fff8000000000000400", 53, true},   // a tie: to even
      {"3fff8000000000000800", "3fff8000000000000400", 53, true},   // or away, after two roundings
      {"3fff8000000000000800", "3fff80000000000003ff", 53, false},  // the wrong way
      {"40008000000000000000", "3fffffffffffffffffff", 53, true},   // the carry into the exponent
      {"3fff8000010000000000", "3fff8000008000000001", 24, true},
      {"3fff8000010000000000", "3fff8000008000000001", 53, false},
      {"7fff8000000000000000", "7fff8000000000000000", 53, false},  // an infinity is no rounding
  };
  for (const auto& c : cases) {
    EXPECT_EQ(measure::isRoundedToBits(x(c.candidate), x(c.exact), c.bits), c.rounded)
        << c.candidate << " " << c.exact << " " << c.bits;
  }
}

#ifdef CALCMETER_HAS_X87

struct Measured {
  int exitCode;
  JsonValue json;
  std::string table;
};

// The JSON and the table of one program line (the emulator and its options first, if any).
Measured measureWith(std::vector<std::string> line) {
  const std::string program = line.front();
  line.erase(line.begin());
  std::vector<std::string> json = line;
  json.insert(json.end(), {"--runs", "1", "--json"});
  const auto jsonRun = runProgram(program, json, {});
  std::vector<std::string> table = line;
  table.insert(table.end(), {"--runs", "1"});
  const auto tableRun = runProgram(program, table, {});
  EXPECT_EQ(tableRun.exitCode, jsonRun.exitCode);
  const auto parsed = JsonReader::read(jsonRun.output);
  EXPECT_TRUE(parsed.has_value()) << jsonRun.output << jsonRun.errors;
  return {jsonRun.exitCode, parsed.value_or(JsonValue{}), tableRun.output};
}

// A member's text or number, failing the test (not crashing it) where the member is missing.
const JsonValue& member(const JsonValue& json, const std::string& path) {
  static const JsonValue missing{};
  const JsonValue* v = json.at(path);
  EXPECT_NE(v, nullptr) << path;
  return v ? *v : missing;
}

double differ(const JsonValue& json, const std::string& kind) {
  const JsonValue* v = json.at("check.kinds." + kind + ".differ");
  EXPECT_NE(v, nullptr) << kind;
  return v ? v->number : -1;
}

// The kinds a unit's differences must have, the closing line's beginning, and that line as the
// table's last.
struct Expected {
  const char* diagnosisStart;
  std::vector<const char*> kindsFound;
  std::vector<const char*> kindsAbsent;
};

void expectDiagnosis(const Measured& run, const Expected& expected) {
  EXPECT_EQ(run.exitCode, 1) << run.table;
  const std::string diagnosis = member(run.json, "check.diagnosis").text;
  EXPECT_TRUE(diagnosis.starts_with(expected.diagnosisStart)) << diagnosis;
  EXPECT_TRUE(run.table.ends_with("\n" + diagnosis + "\n")) << run.table;
  for (const char* kind : expected.kindsFound) EXPECT_GT(differ(run.json, kind), 0) << kind;
  for (const char* kind : expected.kindsAbsent) EXPECT_EQ(differ(run.json, kind), 0) << kind;
}

const Expected untrapped{"the unit raises no trapped exceptions; its values are exact",
                         {"missed_exception"},
                         {"reduced_precision", "unexpected_exception", "special_value", "other_value"}};

TEST(MeasureUnitKind, AUnitAt53BitsAndAUnitThatNeverTrapsGetTheirOwnDiagnosis) {
  {
    SCOPED_TRACE("53 bits");
    const Measured run = measureWith({CALCMETER_MEASURE_53BIT});
    expectDiagnosis(run, {"the unit rounds to 53 bits (double precision)", {"reduced_precision"}, {"missed_exception"}});
    EXPECT_EQ(member(run.json, "check.reduced_precision_bits").number, 53);
  }
  {
    SCOPED_TRACE("exceptions masked");
    const Measured run = measureWith({CALCMETER_MEASURE_UNTRAPPED});
    expectDiagnosis(run, untrapped);
    EXPECT_EQ(member(run.json, "check.diagnosis").text, untrapped.diagnosisStart);
    EXPECT_GT(member(run.json, "check.traps_due.cases").number, 0);
    EXPECT_EQ(member(run.json, "check.traps_due.raised").number, 0);
    EXPECT_EQ(member(run.json, "check.run_values.differ").number, 0);
  }
}

// The emulators are installed by the test script, so a missing one is a failure.
void expectInstalled(const char* emulator) { ASSERT_EQ(access(emulator, X_OK), 0) << emulator << " is not installed"; }

TEST(MeasureUnitKind, UnderQemuTheUnitNeverTrapsAndItsValuesAreExact) {
#ifdef CALCMETER_SANITIZED
  GTEST_SKIP() << "qemu-x86_64 cannot run a program built with sanitizers (" CALCMETER_SANITIZED
                  "): their shadow memory exhausts it";
#endif
  expectInstalled("/usr/bin/qemu-x86_64");
  if (HasFatalFailure()) return;
  const Measured run = measureWith({"/usr/bin/qemu-x86_64", CALCMETER_MEASURE});
  expectDiagnosis(run, untrapped);
  EXPECT_EQ(member(run.json, "check.diagnosis").text, untrapped.diagnosisStart);
}

TEST(MeasureUnitKind, UnderValgrindTheUnitComputesWith53BitsAndNeverTraps) {
#ifdef CALCMETER_SANITIZED
  GTEST_SKIP() << "valgrind cannot run a program built with sanitizers (" CALCMETER_SANITIZED ")";
#endif
  expectInstalled("/usr/bin/valgrind");
  if (HasFatalFailure()) return;
  const Measured run = measureWith({"/usr/bin/valgrind", "--tool=none", "-q", CALCMETER_MEASURE});
  // Its registers hold doubles: 53 bits give (nearly) every value that is not exact.
  expectDiagnosis(run, {"the unit ", {"reduced_precision", "missed_exception"}, {}});
  const std::string diagnosis = member(run.json, "check.diagnosis").text;
  EXPECT_TRUE(diagnosis.starts_with("the unit rounds to 53 bits (double precision), ") ||
              diagnosis.starts_with("the unit computes with fewer than 64 bits, mostly 53 (double precision: "))
      << diagnosis;
  EXPECT_NE(diagnosis.find("raises no trapped exceptions"), std::string::npos) << diagnosis;
  EXPECT_GT(differ(run.json, "reduced_precision"), differ(run.json, "special_value") + differ(run.json, "other_value"));
  EXPECT_GT(member(run.json, "check.run_values.differ").number, 0);
}

#else

TEST(MeasureUnitKind, NeedsAnX87Unit) { GTEST_SKIP() << "this processor has no x87 unit to check under an emulator"; }

#endif

}  // namespace
}  // namespace calcmeter
