#pragma once
// The run screen: one benchmark run on the title screen's boxes.

namespace calcmeter {

// The kernel loop for K = 2 to 200 with its live values, timed by the time of day, then its
// results (showRunResults). The caller enters the idle loop afterwards.
void runBenchmark();

// A run's results for the time it measured: the elapsed time on row 17, the speed factor on
// row 11 and the rating graph on rows 12 and 13, or the message for a factor beyond the graph.
void showRunResults(float elapsed);

}  // namespace calcmeter
