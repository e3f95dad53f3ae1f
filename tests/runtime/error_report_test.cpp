/*
 * Checks how error codes become message texts and how those texts appear in the reports a user
 * sees. Lookups through messageFor are tested first, then whole reports from errorReport and
 * lowLevelReport, compared down to their line breaks. formatLocation is tested apart from the
 * reports, with addresses built from the executable's own start, so the expected digits hold
 * wherever the program is loaded.
 */
#include <gtest/gtest.h>

#include "runtime/error_report.hpp"
#include "runtime/messages.hpp"

// Defined by the linker, not by any source file: only its address means anything, so its value
// must not be read.
extern "C" const char __executable_start;

namespace calcmeter {
namespace {

TEST(Messages, OrdinaryAndFatalCodesFindTheirTexts) {
  const struct {
    ErrorCode code;
    std::string_view text;
  } cases[] = {
      {error::syntax, "Syntax error"},
      {error::outOfData, "Out of DATA"},
      {error::illegalFunctionCall, "Illegal function call"},
      {error::overflow, "Overflow"},
      {error::outOfMemory, "Out of memory"},
      {error::divisionByZero, "Division by zero"},
      {error::typeMismatch, "Type mismatch"},
      {error::outOfStringSpace, "Out of string space"},
      {error::stringFormulaTooComplex, "String formula too complex"},
      {error::deviceIoError, "Device I/O error"},
      {error::stringSpaceCorrupt, "String space corrupt"},
      {error::outOfStackSpace, "Out of stack space"},
      {error::startupOutOfMemory, "Out of memory"},
      {text::hitAnyKey, "Hit any key to return to system"},
      {text::in, " in "},
      {text::module, "module "},
      {text::atAddress, " at address "},
  };
  // Spaces count in the comparison: the fragments carry their own leading and trailing ones.
  for (const auto& c : cases) EXPECT_EQ(messageFor(c.code), c.text) << std::hex << c.code;
}

TEST(Messages, CodesWithoutAnEntryAreUnprintable) {
  // 0x100B is error 11 looked up; 0x0B00 and 0x9001 are codes nobody defined.
  for (ErrorCode code : {ErrorCode{3}, ErrorCode{80}, ErrorCode{0x00FF}, ErrorCode{0x9001}, ErrorCode{0x9803}}) {
    EXPECT_EQ(messageFor(code), "Unprintable error") << std::hex << code;
  }
}

TEST(ErrorReport, FullFormPointsAtTheLocation) {
  // Address 0 lies outside the program, so only the location's shape is checked below, not its
  // digits.
  const std::string report = errorReport(error::divisionByZero, 0);
  EXPECT_TRUE(report.starts_with("\r\nDivision by zero in module CALMETR  at address "));
  EXPECT_TRUE(report.ends_with("\r\n"));
  // Four upper-case hex digits, a colon, four more.
  const std::string location = report.substr(report.size() - 11, 9);
  // Nine characters before the final two of the line break; the assertion stops the test before a
  // shorter string is indexed.
  ASSERT_EQ(location.size(), 9U);
  EXPECT_EQ(location[4], ':');
  for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_TRUE(std::isdigit(location[i]) || (location[i] >= 'A' && location[i] <= 'F')) << location;
}

TEST(ErrorReport, FatalConditionsBelow0x9400KeepTheLocationUnprintableToo) {
  EXPECT_TRUE(errorReport(error::outOfStackSpace, 0).starts_with("\r\nOut of stack space in module CALMETR  at address "));
  EXPECT_TRUE(errorReport(77, 0).starts_with("\r\nUnprintable error in module CALMETR  at address "));
  // This report ends after its message, with neither module nor address.
  EXPECT_EQ(errorReport(error::startupOutOfMemory, 0), "\r\nOut of memory\r\n");
}

TEST(ErrorReport, LocationIsTheOffsetInTheExecutableSplitInHalves) {
  const auto start = reinterpret_cast<std::uintptr_t>(&__executable_start);
  // The offset 0x12A4F splits into 0x0001 and 0x2A4F, each padded to four digits.
  EXPECT_EQ(formatLocation(start + 0x12A4F), "0001:2A4F");
  EXPECT_EQ(formatLocation(start), "0000:0000");
  EXPECT_EQ(formatLocation(start + 0xABCDEF12), "ABCD:EF12");
}

TEST(ErrorReport, LowLevelReports) {
  EXPECT_EQ(lowLevelReport(error::floatingPointNotLoaded), "\r\nrun-time error R6002\r\n- floating point not loaded\r\n");
  // R6004 alone ends without a line break.
  EXPECT_EQ(lowLevelReport(error::dosVersionTooOld), "\r\nrun-time error R6004\r\n- DOS 2.10 or later required");
  // The low byte 0x0E is 14, which gives the last digits of R6014.
  EXPECT_EQ(lowLevelReport(0x9A0E), "\r\nrun-time error R6014\r\n- control-BREAK encountered\r\n");
}

}  // namespace
}  // namespace calcmeter
