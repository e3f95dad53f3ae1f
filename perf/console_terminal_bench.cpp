// What the console sends to the terminal, and how fast: the title screen's drawing and one
// benchmark run's number writes, through the console's renderer, through ncurses doing the
// same updates with a refresh after each operation, and as bare write() calls of the
// renderer's own frames. Prints the byte counts and the time ratios after the benchmarks.
#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <clocale>
#include <cstdio>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "bench/kernel_chains.hpp"
#include "console/cp437.hpp"
#include "console/screen.hpp"
#include "console/render_style.hpp"
#include "console/terminal_renderer.hpp"
#include "float/x87_path.hpp"

namespace calcmeter {
namespace {

// One console operation of a drawing sequence.
struct Operation {
  // The kind decides which fields count: color reads a and b as foreground and background, locate
  // as row and column, print reads text and endLine, and clear reads none.
  enum Kind { clear, color, locate, print } kind;
  int a = 0;
  int b = 0;
  std::string text;
  bool endLine = false;

  static Operation clearing() { return {clear, 0, 0, {}, false}; }
  static Operation coloring(int fg, int bg) { return {color, fg, bg, {}, false}; }
  static Operation locating(int row, int column) { return {locate, row, column, {}, false}; }
  static Operation printing(std::string text, bool endLine) { return {print, 0, 0, std::move(text), endLine}; }
};
using Sequence = std::vector<Operation>;

std::string repeat(int count, char c) { return std::string(static_cast<std::size_t>(count), c); }

// The title screen: clear, the dark fill of rows 1 to 24 one character at a time, the 13 lines
// of the two big boxes.
Sequence titleSequence() {
  Sequence s;
  s.push_back(Operation::clearing());
  for (int row = 1; row <= 24; ++row) {
    // Each cell gets its own locate and print, so the fill alone makes 24 x 80 = 1920 screen
    // updates, each shown separately when the sequence is run.
    for (int column = 1; column <= 80; ++column) {
      s.push_back(Operation::locating(row, column));
      s.push_back(Operation::printing("\xB2", false));
    }
  }
  s.push_back(Operation::coloring(7, 0));
  s.push_back(Operation::locating(4, 1));
  // The box lines share one geometry: 4 dark cells, a border, 69 inner cells and a border make 75,
  // and two shadow cells bring all but the top line to 77.
  const std::string dark4 = repeat(4, '\xB2');
  const std::string top = dark4 + "\xD5" + repeat(69, '\xCD') + "\xB8";
  const std::string bottom = dark4 + "\xD4" + repeat(69, '\xCD') + "\xBE" + repeat(2, '\xB0');
  const std::string shadow = repeat(6, '\xB2') + repeat(71, '\xB0');
  const std::string inner = dark4 + "\xB3" + repeat(69, ' ') + "\xB3" + repeat(2, '\xB0');
  std::string ruler = dark4 + "\xB3 \xC3";
  // Six runs of 10 with a mark after each fill 66 cells; with the opening tee and a blank on
  // either side that is 69, the same inner width as the other lines.
  for (int i = 0; i < 6; ++i) ruler += repeat(10, '\xC4') + (i < 5 ? "\xC2" : "\xB4");
  ruler += " \xB3\xB0\xB0";
  const std::string test13 = dark4 + "\xB3  Test 1" + repeat(28, ' ') + "Test 3" + repeat(27, ' ') + "\xB3\xB0\xB0";
  const std::string test24 = dark4 + "\xB3  Test 2" + repeat(28, ' ') + "Test 4" + repeat(27, ' ') + "\xB3\xB0\xB0";
  // Printing starts at row 4, so the two test lines land on rows 5 and 6, where kernelSequence
  // later writes its numbers. Moving a line here means changing the rows there.
  for (const std::string& line : {top, test13, test24, bottom, shadow, std::string(), top, inner, ruler, inner,
                                  bottom, shadow, std::string()}) {
    s.push_back(Operation::printing(line, true));
  }
  return s;
}

// A double as the free number format shows it: sign position, at most 15 significant digits,
// no leading zero before the point, one blank behind.
std::string numberText(double value) {
  // The longest "%.15g" result, with sign, point and a three-digit exponent, takes 22 characters,
  // so 40 leave ample room.
  char digits[40];
  std::snprintf(digits, sizeof digits, "%.15g", value);
  // Skips the zero of a text that begins "0.": 0.25 is printed as "0.25" and returned as " .25 ".
  const char* start = digits[0] == '0' && digits[1] == '.' ? digits + 1 : digits;
  std::string text(1, ' ');
  text.append(start);
  text.push_back(' ');
  return text;
}

// Takes the x87 step where the build has it, and otherwise evaluates the formulas in double. For k
// of 1 or more the argument of the square root exceeds 1, so the logarithm raised to a fractional
// power is positive; a negative finite one would give NaN.
KernelValues kernelValues(std::int16_t k) {
#ifdef CALCMETER_HAS_X87
  return kernelStep<X87Path>(k);
#else
  const double x = std::pow(std::log(std::pow(std::sqrt(k * 1.363577), 0.693)), 0.795453) * 2.736584569;
  const double y = std::log(k * x) / 1.49751 + std::log(k / x) * 3.6854 + std::log(x) / 0.6347;
  return {x, x * 7.874, y, y / 4.745};
#endif
}

// One benchmark run: eight positioned number writes per K, 2 to 200.
Sequence kernelSequence() {
  Sequence s;
  s.push_back(Operation::coloring(11, 0));
  for (int k = 2; k <= 200; ++k) {
    const KernelValues v = kernelValues(static_cast<std::int16_t>(k));
    // K stands between two blanks, so the longest text, " 200 ", fills columns 15 to 19 and ends
    // just before the value at column 20.
    std::string kText(1, ' ');
    kText.append(std::to_string(k)).push_back(' ');
    const std::pair<int, std::string> writes[] = {
        {15, kText}, {20, numberText(v.x)}, {15, kText}, {20, numberText(v.test2)},
        {49, kText}, {54, numberText(v.y)}, {49, kText}, {54, numberText(v.test4)}};
    for (int i = 0; i < 8; ++i) {
      // i / 2 pairs each K with its value, and the remainder alternates the pairs between rows: i
      // = 0 and 1 go to row 5, 2 and 3 to row 6, 4 and 5 to row 5 again, 6 and 7 to row 6.
      s.push_back(Operation::locating(5 + (i / 2) % 2, writes[i].first));
      s.push_back(Operation::printing(writes[i].second, true));
    }
  }
  return s;
}

// Changes only the Screen. Sending the result to an output is a separate step, which the run
// functions take after the operations that changesScreen accepts.
void apply(Screen& screen, const Operation& op) {
  switch (op.kind) {
    case Operation::clear: screen.clearScreen(); break;
    case Operation::color: screen.setColor(op.a, op.b); break;
    case Operation::locate: screen.locate(op.a, op.b); break;
    case Operation::print: screen.printText(op.text, op.endLine); break;
  }
}

// Decides both when an update is sent and what counts as one item. The console and ncurses runs
// share it, so they make the same number of updates; colour and position changes show up only
// through a later print.
bool changesScreen(const Operation& op) { return op.kind == Operation::clear || op.kind == Operation::print; }

// A pseudo-terminal in raw mode whose output a thread reads away as fast as it comes.
class DrainedTerminal {
 public:
  DrainedTerminal() {
    winsize size{25, 80, 0, 0};
    openpty(&master_, &slave_, nullptr, nullptr, &size);
    termios raw{};
    tcgetattr(slave_, &raw);
    // Raw mode switches off output processing, so a line feed is not expanded and the reader gets
    // the bytes as written.
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    reader_ = std::thread([this] {
      char buffer[65536];
      // The bytes are thrown away, but they must be read: once the terminal's buffer is full, a
      // write to the slave side would block. The loop ends when read reports end or an error.
      while (read(master_, buffer, sizeof buffer) > 0) {
      }
    });
  }
  ~DrainedTerminal() {
    // The slave is closed first, which ends the reader's read. Joining before that would wait
    // forever, and the master has to stay open until the thread no longer uses it.
    close(slave_);
    reader_.join();
    close(master_);
  }
  // The descriptor stays owned by this object; callers write to it but must not close it.
  int fd() const { return slave_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
};

// A pipe whose reader counts the bytes.
class CountingPipe {
 public:
  CountingPipe() {
    int ends[2];
    if (pipe(ends) != 0) std::abort();
    readEnd_ = ends[0];
    writeEnd_ = ends[1];
    reader_ = std::thread([this] {
      char buffer[65536];
      ssize_t n;
      while ((n = read(readEnd_, buffer, sizeof buffer)) > 0) count_ += static_cast<std::uint64_t>(n);
    });
  }
  ~CountingPipe() {
    // The reader sees the end only when every descriptor of the write end is closed. A duplicate
    // handed to another object must therefore be closed before this destructor runs, or the join
    // never returns.
    close(writeEnd_);
    reader_.join();
    close(readEnd_);
  }
  int fd() const { return writeEnd_; }
  // Waits until the reader has taken everything written so far.
  std::uint64_t countAfter(std::uint64_t written) {
    while (count_.load() < written) std::this_thread::yield();
    return count_.load();
  }
  // A momentary value: bytes still waiting in the pipe are not in it yet.
  std::uint64_t count() const { return count_.load(); }

 private:
  int readEnd_ = -1;
  int writeEnd_ = -1;
  // Atomic because the reader thread adds to it while the owning thread reads it.
  std::atomic<std::uint64_t> count_{0};
  std::thread reader_;
};

// ncurses showing a Screen: every cell an operation wrote goes to ncurses, then one refresh.
// In the PC colour mode it drives a direct-colour terminal (xterm-direct), whose colour
// numbers are the RGB values.
class CursesMirror {
 public:
  // Takes over outFd: the stream made from it closes it in the destructor, so a caller that needs
  // its own descriptor passes a duplicate.
  explicit CursesMirror(int outFd, ColourMode mode = ColourMode::palette) {
    // Set before newterm, because ncurses takes the character encoding from the locale and the box
    // glyphs have to go out as UTF-8.
    std::setlocale(LC_ALL, "C.UTF-8");
    out_ = fdopen(outFd, "w");
    in_ = std::fopen("/dev/null", "r");
    terminal_ = newterm(mode == ColourMode::pc ? "xterm-direct" : "xterm-256color", out_, in_);
    if (terminal_ == nullptr) std::abort();
    set_term(terminal_);
    start_color();
    // PC colours count blue as 1 and red as 4, ANSI colours the other way round, so the table
    // swaps those two bits: 1 becomes 4, 3 becomes 6. Bit 8, brightness, is added back for the
    // foreground, so 9 becomes 12.
    constexpr int ansi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (int fg = 0; fg < 16; ++fg) {
      for (int bg = 0; bg < 8; ++bg) {
        if (mode == ColourMode::pc) {
          // The extended call takes int colour numbers; a 24-bit RGB value would not fit the short
          // of init_pair.
          init_extended_pair(pair(fg, bg), static_cast<int>(pcColourRgb[static_cast<std::size_t>(fg)]),
                             static_cast<int>(pcColourRgb[static_cast<std::size_t>(bg)]));
        } else {
          init_pair(static_cast<short>(pair(fg, bg)), static_cast<short>(ansi[fg & 7] + (fg & 8)), static_cast<short>(ansi[bg]));
        }
      }
    }
    curs_set(0);
    // Sends the start-up output now, so that it does not fall into the first measured update.
    refresh();
    std::fflush(out_);
  }
  ~CursesMirror() {
    // endwin still writes to the output stream, and the screen refers to both streams, so they are
    // closed last.
    endwin();
    delscreen(terminal_);
    std::fclose(out_);
    std::fclose(in_);
  }
  void show(Screen& screen) {
    for (int row = 1; row <= screenRows; ++row) {
      // Rows and columns of the Screen count from 1, while the change list and ncurses count from
      // 0. A row whose first column lies past its last adds nothing.
      const RowChange& change = screen.changes()[row - 1];
      for (int column = change.first; column <= change.last; ++column) {
        const Cell& cell = screen.cell(row, column);
        // setcchar expects a wide string, so the glyph needs the terminating zero.
        const wchar_t glyph[2] = {static_cast<wchar_t>(cp437ToUnicode(cell.code)), 0};
        cchar_t wide;
        setcchar(&wide, glyph, A_NORMAL, static_cast<short>(pair(foregroundOf(cell.attribute), backgroundOf(cell.attribute))), nullptr);
        mvadd_wch(row - 1, column - 1, &wide);
      }
    }
    // Forgets the ranges just copied, so the next call passes on only what later operations write.
    screen.clearChanges();
    refresh();
    std::fflush(out_);
  }

 private:
  // Pair 0 is ncurses' own default and is left alone. 16 foregrounds and 8 backgrounds give 1 to
  // 128: foreground 7 on background 0 is pair 8, 15 on 7 is pair 128.
  static int pair(int fg, int bg) { return 1 + fg + 16 * bg; }
  FILE* out_ = nullptr;
  FILE* in_ = nullptr;
  SCREEN* terminal_ = nullptr;
};

void runConsole(Screen& screen, TerminalRenderer& renderer, const Sequence& sequence) {
  for (const Operation& op : sequence) {
    apply(screen, op);
    if (changesScreen(op)) renderer.present(screen);
  }
}

void runCurses(Screen& screen, CursesMirror& curses, const Sequence& sequence) {
  for (const Operation& op : sequence) {
    apply(screen, op);
    if (changesScreen(op)) curses.show(screen);
  }
}

// The frames the renderer sends for a sequence, started from `before` already shown.
std::vector<std::string> framesOf(const Sequence& before, const Sequence& sequence) {
  Screen screen;
  TerminalRenderer renderer(-1);
  renderer.resize({});
  // The earlier sequence goes through the same renderer, so the recorded frames start from the
  // screen and terminal state that it leaves behind.
  runConsole(screen, renderer, before);
  std::vector<std::string> frames;
  for (const Operation& op : sequence) {
    apply(screen, op);
    if (changesScreen(op)) {
      renderer.present(screen);
      // Copied after each present, as the next one makes a new last frame. An update that needs no
      // output still adds its empty frame, which keeps one frame per screen operation.
      frames.push_back(renderer.lastFrame());
    }
  }
  return frames;
}

struct Workload {
  const char* name;
  Sequence before;  // drawn first, not measured
  Sequence measured;
};

const std::vector<Workload>& workloads() {
  // Built once and kept until the program ends, because the registered benchmarks hold pointers to
  // its elements. The vector must not be changed after registration.
  static const std::vector<Workload> all = [] {
    const Sequence title = titleSequence();
    Sequence titleThenRun = title;
    const Sequence run = kernelSequence();
    // The run is drawn once before it is measured, so each measured run overwrites the numbers of
    // an identical one and all iterations start from the same screen.
    titleThenRun.insert(titleThenRun.end(), run.begin(), run.end());
    // "title" draws the title over itself, "fresh" on a terminal that has shown nothing yet.
    return std::vector<Workload>{{"title", title, title}, {"fresh", {}, title}, {"run", titleThenRun, run}};
  }();
  return all;
}

std::size_t screenOperations(const Sequence& sequence) {
  std::size_t count = 0;
  for (const Operation& op : sequence) count += changesScreen(op) ? 1 : 0;
  return count;
}

// The console's renderer writing each operation's frame to fd.
void consoleTo(benchmark::State& state, const Workload* w, int fd, CursorMoves moves) {
  Screen screen;
  TerminalRenderer renderer(fd, {}, moves);
  renderer.resize({});
  // Drawn outside the timed loop; only the measured sequence counts.
  runConsole(screen, renderer, w->before);
  for (auto _ : state) runConsole(screen, renderer, w->measured);
  // Items are screen updates, so the reported rate can be compared with the other outputs' rates.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(screenOperations(w->measured)));
}

void consoleToTerminal(benchmark::State& state, const Workload* w, CursorMoves moves) {
  DrainedTerminal terminal;
  consoleTo(state, w, terminal.fd(), moves);
}

void bareWriteToTerminal(benchmark::State& state, const Workload* w) {
  DrainedTerminal terminal;
  // The frames are prepared before timing starts, which leaves the write calls as nearly the whole
  // cost of the loop: the floor that the renderer's own time is compared with.
  const std::vector<std::string> frames = framesOf(w->before, w->measured);
  for (auto _ : state) {
    for (const std::string& frame : frames) {
      if (!frame.empty()) benchmark::DoNotOptimize(write(terminal.fd(), frame.data(), frame.size()));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(frames.size()));
}

void cursesToPipe(benchmark::State& state, const Workload* w) {
  CountingPipe pipe;
  Screen screen;
  // The mirror closes its duplicate and the pipe closes the original. The mirror is declared after
  // the pipe and so destroyed first; in the other order the pipe's reader would never see the end.
  CursesMirror curses(dup(pipe.fd()));
  runCurses(screen, curses, w->before);
  for (auto _ : state) runCurses(screen, curses, w->measured);
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(screenOperations(w->measured)));
}

void consoleToPipe(benchmark::State& state, const Workload* w, CursorMoves moves) {
  CountingPipe pipe;
  consoleTo(state, w, pipe.fd(), moves);
}

std::uint64_t consoleBytes(const Workload& w, ColourMode mode = ColourMode::palette,
                           CursorMoves moves = CursorMoves::cheapest) {
  Screen screen;
  TerminalRenderer renderer(-1, RenderStyle{mode, GlyphSet::utf8}, moves);
  renderer.resize({});
  runConsole(screen, renderer, w.before);
  // Taking the counter here leaves the preparation out: the result is the growth of bytesSent over
  // the measured sequence alone.
  const std::uint64_t start = renderer.bytesSent();
  runConsole(screen, renderer, w.measured);
  return renderer.bytesSent() - start;
}

std::uint64_t cursesBytes(const Workload& w, ColourMode mode) {
  CountingPipe pipe;
  Screen screen;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  {
    CursesMirror curses(dup(pipe.fd()), mode);
    runCurses(screen, curses, w.before);
    // The reader counts in its own thread, so this pause gives it time to empty the pipe. The
    // start value then includes ncurses' start-up and the earlier sequence, and the subtraction
    // removes both.
    usleep(100000);
    start = pipe.count();
    runCurses(screen, curses, w.measured);
    usleep(100000);
    // Read while the mirror still exists, so the bytes endwin sends when the block closes are not
    // counted.
    end = pipe.count();
  }
  return end - start;
}

// Keeps each benchmark's time per iteration for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      // Aggregates such as a mean over repetitions are passed over, and so are failed runs. With
      // repetitions, the last one's time replaces the earlier ones under the same name.
      if (run.run_type == Run::RT_Iteration && run.error_message.empty()) times[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
    // The base class still prints the usual table.
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace
}  // namespace calcmeter

int main(int argc, char** argv) {
  using namespace calcmeter;
  // Registration has to precede the run below. The part of each name before the slash is also the
  // key by which the ratios find their times, so a renamed benchmark must be renamed in the
  // lookups too.
  for (const Workload& w : workloads()) {
    const std::string name = w.name;
    benchmark::RegisterBenchmark(("console_to_pty/" + name).c_str(), consoleToTerminal, &w, CursorMoves::cheapest);
    benchmark::RegisterBenchmark(("console_plain_moves_to_pty/" + name).c_str(), consoleToTerminal, &w,
                                 CursorMoves::plain);
    benchmark::RegisterBenchmark(("bare_write_to_pty/" + name).c_str(), bareWriteToTerminal, &w);
    benchmark::RegisterBenchmark(("console_to_pipe/" + name).c_str(), consoleToPipe, &w, CursorMoves::cheapest);
    benchmark::RegisterBenchmark(("console_plain_moves_to_pipe/" + name).c_str(), consoleToPipe, &w,
                                 CursorMoves::plain);
    benchmark::RegisterBenchmark(("ncurses_to_pipe/" + name).c_str(), cursesToPipe, &w);
  }
  // Takes the library's own flags, such as a filter, out of the arguments before the benchmarks
  // run.
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n%-8s %12s %12s %8s %14s %14s\n", "sequence", "console B", "ncurses B", "B ratio", "pty/bare time",
              "console/ncurses time");
  for (const Workload& w : workloads()) {
    const std::string name = w.name;
    const double ours = static_cast<double>(consoleBytes(w, ColourMode::palette));
    const double theirs = static_cast<double>(cursesBytes(w, ColourMode::palette));
    auto time = [&](const std::string& key) {
      auto it = reporter.times.find(key + "/" + name);
      // A benchmark that a filter left out has no time; 0 stands for that, and the ratios built on
      // it print as 0.
      return it == reporter.times.end() ? 0.0 : it->second;
    };
    const double bare = time("bare_write_to_pty");
    const double curses = time("ncurses_to_pipe");
    // Ratios below 1 favour the console: 500 bytes against 1000 print as 0.500. The bare-write
    // ratio shows how far the renderer's time lies above that of the writes alone.
    std::printf("%-8s %12.0f %12.0f %8.3f %14.3f %14.3f\n", w.name, ours, theirs, ours / theirs,
                bare > 0 ? time("console_to_pty") / bare : 0.0, curses > 0 ? time("console_to_pipe") / curses : 0.0);
  }
  // The PC's colours in RGB, against ncurses on a direct-colour terminal (which sends black, colour
  // number 0, as the palette's black: a few bytes fewer than the RGB form).
  std::printf("\n%-8s %12s %12s %8s   (PC colours in RGB)\n", "sequence", "console B", "ncurses B", "B ratio");
  for (const Workload& w : workloads()) {
    // Only bytes are compared here, counted in fresh passes outside the benchmarks, so a filter
    // does not affect this table.
    const double ours = static_cast<double>(consoleBytes(w, ColourMode::pc));
    const double theirs = static_cast<double>(cursesBytes(w, ColourMode::pc));
    std::printf("%-8s %12.0f %12.0f %8.3f\n", w.name, ours, theirs, ours / theirs);
  }
  // The cursor-move search against the plain rule (an absolute move wherever the next cell does
  // not follow the last one written), same workloads, same run.
  std::printf("\n%-8s %12s %12s %8s %18s %18s\n", "sequence", "cheapest B", "plain B", "B ratio", "pty time ratio",
              "pipe time ratio");
  for (const Workload& w : workloads()) {
    const std::string name = w.name;
    const double cheapest = static_cast<double>(consoleBytes(w));
    const double plain = static_cast<double>(consoleBytes(w, ColourMode::palette, CursorMoves::plain));
    auto ratio = [&](const std::string& output) {
      auto it = reporter.times.find("console_to_" + output + "/" + name);
      auto plainIt = reporter.times.find("console_plain_moves_to_" + output + "/" + name);
      // Both times must exist and the divisor must be above 0; otherwise the ratio is given as 0.
      // A ratio below 1 means the search for cheap moves takes less time in total than the plain
      // rule.
      const bool timed = it != reporter.times.end() && plainIt != reporter.times.end() && plainIt->second > 0;
      return timed ? it->second / plainIt->second : 0.0;
    };
    std::printf("%-8s %12.0f %12.0f %8.3f %18.3f %18.3f\n", w.name, cheapest, plain, cheapest / plain, ratio("pty"),
                ratio("pipe"));
  }
  return 0;
}
