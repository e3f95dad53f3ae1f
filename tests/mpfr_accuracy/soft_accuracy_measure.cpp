// soft-accuracy-measure [COUNT [SEED]]: the fraction of correctly rounded FYL2X and F2XM1 results
// of the emulation path and of the x87 unit against MPFR, on COUNT arguments of each step (a
// million by default). Not part of the test command: it takes a few seconds per million.
#include <cstdlib>
#include <iostream>

#include "tests/mpfr_accuracy/mpfr_reference.hpp"

int main(int argc, char** argv) {
  using namespace calcmeter;
  using namespace calcmeter::testing;
  const std::uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1000000;
  const std::uint64_t seed = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 1;
#ifdef CALCMETER_HAS_X87
  prepareEnginePath(EnginePath::coprocessor);
  resetEngine();
#endif
  softReset();
  const StepTallies t = measureSteps(seed, count);
  const auto line = [](const char* name, const Tally& tally) {
    std::cout << name << ": " << tally.cases << " arguments, " << tally.notCorrectlyRounded
              << " not correctly rounded (" << 100.0 * (1.0 - tally.correctFraction()) << " %), largest error "
              << tally.largestError << " places\n";
  };
  line("FYL2X emulation", t.softYLog2X);
  line("FYL2X x87 unit ", t.unitYLog2X);
  line("F2XM1 emulation", t.softTwoToXMinus1);
  line("F2XM1 x87 unit ", t.unitTwoToXMinus1);
  std::cout << "emulation results that needed the wider evaluation: " << softWideEvaluations() << '\n';
  return t.softYLog2X.notCorrectlyRounded == 0 && t.softTwoToXMinus1.notCorrectlyRounded == 0 ? 0 : 1;
}
