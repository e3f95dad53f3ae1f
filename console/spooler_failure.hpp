#pragma once
// Why a print job was not printed, in the one line the program leaves on standard error once
// the terminal is given back: what the spooler said last, or how it ended, or that it could not
// be started.
#include <cstddef>
#include <string>
#include <string_view>

namespace calcmeter {

// What a spooler writes on its standard output and error, kept as its last line that holds more
// than blanks (a failing spooler ends with its reason): the first maxLineBytes of that line,
// whatever the spooler writes in all.
class SpoolerMessages {
 public:
  static constexpr std::size_t maxLineBytes = 200;

  void take(std::string_view bytes);
  // The last line, without its line end and trailing blanks, "..." after a cut; empty if none.
  std::string lastLine() const;

 private:
  struct Line {
    std::string text;
    bool cut = false;
  };
  static bool blank(const Line& line);

  Line current_;
  Line last_;
};

// The note for a spooler that could not be started; `error` is the errno value of the start.
std::string spoolerStartFailureNote(int error);

// The note for a spooler that ended with `waitStatus` (as waitpid gives it) without printing
// its job, having said `lastLine` last. Its words are shown in visible form, so they cannot
// command the terminal.
std::string spoolerFailureNote(int waitStatus, std::string_view lastLine);

}  // namespace calcmeter
