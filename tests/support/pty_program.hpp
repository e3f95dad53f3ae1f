#pragma once
// A program run on a pseudo-terminal whose output a VirtualTerminal shows, as a user would
// run it in a terminal window: keys typed as terminals send them, resizes, signals, and what
// is left on the screen and in the terminal's settings when it ends. The program is an
// executable, or a function of the test run in a forked child in its place.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "support/virtual_terminal.hpp"

namespace calcmeter::testing {

struct PtyOptions {
  int rows = 25;
  int columns = 80;
  // Standard output to a pipe instead of the terminal (read back as `output`).
  bool outputToPipe = false;
  // A terminal that reads bytes as Latin-1 characters instead of UTF-8; the program's locale
  // is then C, unless the environment names another.
  bool utf8 = true;
  // Extra "NAME=value" entries; PATH, HOME and the sanitizer options come from the test's own
  // environment unless given here.
  std::vector<std::string> environment;
  // The terminal's answers to queries reach the program this much later (a slow link).
  std::chrono::milliseconds replyDelay{0};
  // The terminal has the keyboard protocol: it answers the protocol query with its flags.
  bool keyboardProtocol = false;
  // Resource limits for the program (0: the test's own): descriptors, and bytes of address space.
  unsigned descriptorLimit = 0;
  std::size_t addressSpaceLimit = 0;
  // The emulator answers the program's queries (device attributes, cursor position); off, the
  // test answers them itself with `type`.
  bool answerQueries = true;
};

// The 25 x 80 terminal of a test that reads the bytes and answers the program's queries itself.
inline PtyOptions withoutReplies() {
  PtyOptions options;
  options.answerQueries = false;
  return options;
}

struct PtyResult {
  int exitCode = -1;  // -1 when killed by a signal
  int signal = 0;
  std::string output;  // standard output when it went to a pipe
};

class PtyProgram {
 public:
  PtyProgram(const std::string& path, const std::vector<std::string>& arguments, PtyOptions options = {});
  // Runs `body` in a forked child with the terminal as its controlling terminal, standard input,
  // output and error; a body that returns ends the child with exit code 0. The child keeps the
  // test's environment.
  explicit PtyProgram(const std::function<void()>& body, PtyOptions options = {});
  ~PtyProgram();
  PtyProgram(const PtyProgram&) = delete;
  PtyProgram& operator=(const PtyProgram&) = delete;

  VirtualTerminal& terminal() { return terminal_; }
  // The terminal's settings as `stty -g` prints them.
  std::string settings() const;
  // The same, taken before the program started.
  const std::string& settingsAtStart() const { return settingsAtStart_; }
  // Sets the terminal as `stty` would with these arguments (a shell taking a stopped job's
  // terminal back, say).
  void applySettings(const std::string& sttyArguments) const;
  void type(std::string_view keys);
  void pressFunctionKey(int number, int modifiers = 0);
  void pressCharacter(char32_t character, int modifiers = 0);
  // Feeds output to the terminal until the condition holds or the time is up.
  bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit);
  // Feeds output until `text` has appeared in all the program wrote, or the time is up.
  bool waitForText(std::string_view text, std::chrono::milliseconds limit);
  // Feeds whatever arrives within the time given.
  void pump(std::chrono::milliseconds limit);
  // While held, the terminal reads nothing the program writes, as a terminal window whose
  // reader hangs: the pseudo-terminal's buffer fills, and then the program's writes wait.
  void holdOutput(bool held) { outputHeld_ = held; }
  // Everything the program has written to the terminal so far.
  const std::string& written() const { return written_; }
  // Takes what waits in the terminal's input, unread by any program (for the shell to read).
  std::string takeInputLeft() const;
  void resize(int rows, int columns);
  void sendSignal(int sig);
  bool running();
  int pid() const { return pid_; }
  PtyResult finish(std::chrono::milliseconds limit);

 private:
  // Opens the terminal and forks; the child takes the terminal and runs `inChild`, which does
  // not return.
  void start(const std::function<void()>& inChild);
  bool readOnce(int timeoutMs);
  void answer(std::string_view output);
  void sendDueReplies();

  VirtualTerminal terminal_;
  PtyOptions options_;
  int master_ = -1;
  int slave_ = -1;  // kept open so the terminal outlives the program
  std::string slaveName_;
  std::string settingsAtStart_;
  int outputPipe_ = -1;
  int pid_ = -1;
  bool ended_ = false;
  bool outputHeld_ = false;
  int status_ = 0;
  std::string written_;
  std::string output_;
  // Replies held back by replyDelay, with the time each is due.
  std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> heldReplies_;
};

}  // namespace calcmeter::testing
