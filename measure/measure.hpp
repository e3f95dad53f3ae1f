#pragma once
// calcmeter-measure from its command line to its exit code.
#include "measure/options.hpp"
#include "measure/report.hpp"
#include "measure/unit_setting.hpp"

namespace calcmeter::measure {

// The timing and the check, with the engine's paths prepared for them and released after.
Report measureAndCheck(const Options& options, const UnitSetting& unit);

// Writes the usage, the version, or the report; returns the exit code: 0 when the paths agree,
// 1 when they differ, 2 for a command line not understood.
int measureMain(int argc, char** argv, const UnitSetting& unit);

}  // namespace calcmeter::measure
