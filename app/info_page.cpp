/*
 * Builds the information page's lines on the first request and returns that same array afterwards.
 * The literals are kept in UTF-8, and toCodePage reduces each to one byte per screen column.
 * pageLines then joins 17 fixed rows, three rows made from the build note and three rows that
 * finish the chip drawing. The note's pieces are brought to fixed widths before the frame goes
 * round them, so the right edge stays in line whatever the compiler or version text.
 */
#include "app/info_page.hpp"

#include "console/glyphs.hpp"
#include "float/x87_instructions.hpp"
#include "runtime/version.hpp"

namespace calcmeter::info {
namespace {

// The page is written here in UTF-8 for reading; these are the frame glyphs it uses, with
// their code page 437 codes.
constexpr struct {
  std::string_view utf8;
  char code;
} frameGlyphs[] = {{"┌", glyph::topLeft},    {"┐", glyph::topRight}, {"└", glyph::bottomLeft},
                   {"┘", glyph::bottomRight}, {"─", glyph::horizontal}, {"│", glyph::vertical},
                   {"┬", glyph::downTee},    {"┴", glyph::upTee}};

// Works from the front of the text: a frame glyph there gives its single code and loses all three
// of its UTF-8 bytes, while anything else is copied one byte at a time. A non-ASCII character
// absent from frameGlyphs would keep its several bytes and make the line too wide.
std::string toCodePage(std::string_view text) {
  std::string out;
  while (!text.empty()) {
    bool matched = false;
    for (const auto& g : frameGlyphs) {
      if (text.starts_with(g.utf8)) {
        out += g.code;
        text.remove_prefix(g.utf8.size());
        matched = true;
        break;
      }
    }
    if (!matched) {
      out += text.front();
      text.remove_prefix(1);
    }
  }
  return out;
}

// Pads on the right or cuts the end, so the result is exactly `width` bytes. A long compiler
// version therefore costs the build time at the end of the note, not the frame's alignment.
std::string fitted(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// Clang is tested first because it defines __GNUC__ as well and would otherwise be reported as
// g++.
std::string compilerName() {
#if defined(__clang__)
  return "clang++ " __clang_version__;
#elif defined(__GNUC__)
  return "g++ " __VERSION__;
#else
  return "a C++20 compiler";
#endif
}

// pageLines copies exactly 17 entries from here; a row added or removed also changes that count,
// the indexes after it and lineCount.
constexpr std::string_view text[] = {
    "    ┌─────────────────────────────────────────────────────────────────────┐",
    "    │     Calcmeter Version 4.2  was  designed to  test the  mathematical │",
    "    │ capability of a computer system. The program code directly supports │",
    "    │ a math  coprocessor such as the INTEL  8087, 80287, and 80387.  The │",
    "    │ program will also support the INTEL i486 microprocessor,  which has │",
    "    │ an internal floating point unit superior to the 80387!              │",
    "    │                                                                     │",
    "    │     You can force the program to ignore the math coprocessor by use │",
    "    │ of an environment variable. This will  show you  how  efficient the │",
    "    │ coprocessor can be under ideal situations.  At the  DOS prompt type │",
    "    │ SET NO87=OFF  and hit ENTER. Run CALMETR.EXE  and the  program will │",
    "    │ execute without the help of the coprocessor. Note the times!        │",
    "    │                                                                     │",
    "    │     To use the coprocessor again, at the DOS prompt type  SET NO87= │",
    "    │ and hit ENTER. Please note that there is NOTHING after the `equals' │",
    "    │ sign. Now run  CALMETR.EXE again. There will be a  very significant │",
    "    │ difference between  the two if you  DO have the  math coprocessor!! │",
};
// The chip's top edge is made in pageLines, so its left side must stay at column 59 here too. The
// label then falls on row 21, column 63, where the info screen prints it again in another colour.
constexpr std::string_view chipRows[] = {
    "    │                                                     │   8087-2   │  │",
    "    │                                                     └┬┬┬┬┬┬┬┬┬┬┬┬┘  │",
    "    └─────────────────────────────────────────────────────────────────────┘",
};

}  // namespace

std::array<std::string, 3> buildNote() {
  // The page's own advice is for the PC's prompt; the shell's commands for the same stand here.
#ifdef CALCMETER_HAS_X87
  const std::string paths = " x87 unit, or emulation with NO87; precise times: calcmeter-measure";
  const std::string commands = " Shell: NO87=OFF calcmeter, then unset NO87.";
#else
  const std::string paths = " Emulation only, no x87 unit here; precise times: calcmeter-measure";
  const std::string commands = " Shell: NO87=OFF calcmeter, unset NO87: the same.";
#endif
  return {fitted(" Calcmeter " + std::string(productVersion) + " for Linux, " + compilerName() + ", built " +
                     __DATE__ + " " + __TIME__ + ".",
                 69),
          fitted(paths, 69), fitted(commands, 52)};
}

const std::array<std::string, lineCount>& pageLines() {
  static const std::array<std::string, lineCount> lines = [] {
    std::array<std::string, lineCount> page;
    for (int i = 0; i < 17; ++i) page[i] = toCodePage(text[i]);
    const auto note = buildNote();
    const std::string side = toCodePage("    │");
    const std::string edge = toCodePage("│");
    page[17] = side + note[0] + edge;
    page[18] = side + note[1] + edge;
    // The widths add up to the page's 75: 5 for the side, 52 of note, 1 space, 14 of chip edge, 2
    // spaces and 1 for the frame.
    page[19] = side + note[2] + " " + toCodePage("┌┴┴┴┴┴┴┴┴┴┴┴┴┐") + "  " + edge;
    for (int i = 0; i < 3; ++i) page[20 + i] = toCodePage(chipRows[i]);
    return page;
  }();
  return lines;
}

}  // namespace calcmeter::info
