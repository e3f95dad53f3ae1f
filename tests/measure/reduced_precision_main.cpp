// calcmeter-measure with the x87 unit's precision control set to 53 bits, as reduced-precision
// emulations of the unit compute: the tests' stand-in for such a unit. Built from the same
// library as the program; only the control word differs (0x1332 with precision control 10).
#include "measure/measure.hpp"

int main(int argc, char** argv) { return calcmeter::measure::measureMain(argc, argv, {0x1232}); }
