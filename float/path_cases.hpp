#pragma once
// The engine's operations as cases for comparing its two paths: which operation, operands aimed
// at what can go wrong in it, and the arguments of the FYL2X and F2XM1 steps. Shared by the
// differential tests, the accuracy measurement and calcmeter-measure.
#include <string_view>
#include <utility>

#include "float/extended.hpp"
#include "float/operand_source.hpp"

namespace calcmeter {

enum class PathOperation {
  add, subtract, multiply, divide, squareRoot, floorOf, roundToWhole, partialRemainder, scale,
  roundToInteger, compare, storeSingle, storeDouble, loadSingle, loadDouble,
  yLog2X, twoToXMinus1, naturalLog, power,
};

// The operations whose results the rules fix exactly: both paths must give the same bits and
// the same errors for them.
inline constexpr PathOperation exactOperations[] = {
    PathOperation::add,         PathOperation::subtract,       PathOperation::multiply,
    PathOperation::divide,      PathOperation::squareRoot,     PathOperation::floorOf,
    PathOperation::roundToWhole, PathOperation::partialRemainder, PathOperation::scale,
    PathOperation::roundToInteger, PathOperation::compare,     PathOperation::storeSingle,
    PathOperation::storeDouble, PathOperation::loadSingle,     PathOperation::loadDouble,
};

// The operation's short name, as the engine probe spells it where it has one ("add", "fprem").
std::string_view operationName(PathOperation op);
int operandCount(PathOperation op);

// Operands for one case of the operation. A load takes its single's or double's bits from the
// first operand's significand.
std::pair<Extended, Extended> operandsFor(PathOperation op, OperandSource& s);

// Arguments across the steps' domains, weighted towards what the program uses: the multiplier
// ln 2 (the logarithm) and the kernel's exponents for FYL2X, 0 <= h < 1/2 for F2XM1.
struct StepArguments {
  Extended y, x;
};
StepArguments yLog2XArguments(OperandSource& s);
Extended twoToXMinus1Argument(OperandSource& s);

}  // namespace calcmeter
