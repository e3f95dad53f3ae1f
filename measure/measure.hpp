#pragma once
// calcmeter-measure from its command line to its exit code.
#include "measure/unit_setting.hpp"

namespace calcmeter::measure {

// Writes the usage, the version, or the report; returns the exit code: 0 when the paths agree,
// 1 when they differ, 2 for a command line not understood.
int measureMain(int argc, char** argv, const UnitSetting& unit);

}  // namespace calcmeter::measure
