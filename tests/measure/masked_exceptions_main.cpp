// calcmeter-measure with the x87 unit's invalid-operation, division-by-zero and overflow
// exceptions masked, as emulators that never trap behave: its errors vanish while its values stay
// right. The tests' stand-in for such a unit; only the control word differs (0x1332 with every
// exception mask set).
#include "measure/measure.hpp"

int main(int argc, char** argv) { return calcmeter::measure::measureMain(argc, argv, {0x133F}); }
