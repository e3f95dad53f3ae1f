#pragma once

namespace calcmeter {

// One benchmark run on the title screen's boxes: the kernel loop for K = 2 to 200 with its live
// values, the elapsed time, the speed factor and the rating graph. The caller enters the idle
// loop afterwards.
void runBenchmark();

}  // namespace calcmeter
