#include "measure/measure.hpp"

#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "float/engine.hpp"
#include "float/soft_operations.hpp"
#include "float/soft_state.hpp"
#include "float/x87_traps.hpp"
#include "measure/options.hpp"
#include "measure/path_timing.hpp"
#include "measure/progress.hpp"
#include "measure/rating.hpp"
#include "measure/report.hpp"
#include "measure/unit_check.hpp"
#include "runtime/standard_output_answer.hpp"
#include "runtime/write_all.hpp"
#include "runtime/version.hpp"

namespace calcmeter::measure {
namespace {

// Both paths ready: the unit (when there is one) with its traps and the setting's control word,
// and the emulation, which is also the path the engine's facade uses for the ratings.
bool preparePaths(const UnitSetting& unit) {
  const bool unitPresent = enginePathAvailable(EnginePath::coprocessor);
  if (unitPresent) {
    prepareEnginePath(EnginePath::coprocessor);
    resetUnit(unit);
  }
  prepareEnginePath(EnginePath::emulation);
  softReset();
  return unitPresent;
}

// The unit back in its start state (every exception masked, as after FNINIT) before the C
// library formats the report, and the trap handler removed.
void releasePaths(bool unitPresent) {
  constexpr std::uint16_t unitStartControlWord = 0x037F;
  if (unitPresent) {
    resetUnit(UnitSetting{unitStartControlWord});
    removeFloatingPointTrapHandler();
  }
  stopEngine();
}

// A report that did not reach standard output must not pass for one that did.
int answer(std::string_view text, int exitCode) {
  return answerOnStandardOutput("calcmeter-measure", text) ? exitCode : exitReportNotWritten;
}

}  // namespace

Report measureAndCheck(const Options& options, const UnitSetting& unit) {
  const bool unitPresent = preparePaths(unit);
  Report report;
  report.seed = options.seed;
  {
    Progress progress;
    report.timings = timePaths(options, unitPresent, unit, progress);
    report.check = checkUnit(options.seed, unitPresent, unit, progress);
  }
  if (report.timings.unitTimed) report.unitRating = rateRun(report.timings.unit.run.medianNs);
  report.emulationRating = rateRun(report.timings.emulation.run.medianNs);
  releasePaths(unitPresent);
  return report;
}

int measureMain(int argc, char** argv, const UnitSetting& unit) {
  const std::vector<std::string_view> arguments(argv + 1, argv + argc);
  const ParsedOptions parsed = parseOptions(arguments);
  if (!parsed.problem.empty()) {
    writeAll(STDERR_FILENO, commandLineHint(parsed.problem));
    return exitCommandLineNotUnderstood;
  }
  const Options& options = parsed.options;
  if (options.help) return answer(usageText(), 0);
  if (options.version) return answer("calcmeter-measure " + std::string(productVersion) + "\n", 0);
  const Report report = measureAndCheck(options, unit);
  return answer(options.json ? jsonOf(report) : tableOf(report), report.exitCode());
}

}  // namespace calcmeter::measure
