// calcmeter-measure: the benchmark's two paths timed to the microsecond, and a check that this
// machine's x87 unit computes exactly as the emulation.
#include "measure/measure.hpp"

int main(int argc, char** argv) { return calcmeter::measure::measureMain(argc, argv, {}); }
