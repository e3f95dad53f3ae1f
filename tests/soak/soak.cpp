// calcmeter-soak [PROGRAM [CYCLES [RUNS]]]: leaks over long use, as resident memory, descriptors
// and threads that grow.
// (a) CYCLES (1,000) start/stop cycles in this process of what the program starts and stops:
//     the terminal on a pseudo-terminal, the keyboard watch with its protocol query answered, the
//     speaker service, a print job through a stand-in spooler;
// (b) RUNS (500) benchmark runs of PROGRAM: F1 until the result shows, F2, the space bar until
//     the title screen is back, 45 runs to a process (the most the program's handler rule
//     allows in one: see runsPerProcess).
// Each part samples its process at its start (after a first round) and ten times along the way;
// the samples must be flat: the same descriptors and threads, resident memory within 1 MB.
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "clock/speaker_queue.hpp"
#include "clock/speaker_service.hpp"
#include "console/printer_spool.hpp"
#include "console/screen.hpp"
#include "console/terminal.hpp"
#include "keys/keyboard_link.hpp"
#include "keys/watch.hpp"
#include "support/pty_program.hpp"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

struct Sample {
  long residentKb = 0;
  long descriptors = 0;
  long threads = 0;
};

Sample readSample(const std::string& pid) {
  Sample sample;
  std::ifstream status("/proc/" + pid + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmRSS:", 0) == 0) sample.residentKb = std::stol(line.substr(6));
    if (line.rfind("Threads:", 0) == 0) sample.threads = std::stol(line.substr(8));
  }
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/" + pid + "/fd")) ++sample.descriptors;
  return sample;
}

// The fewest descriptors and threads over a few reads 10 ms apart: a job's or an output's
// thread that is just ending does not count.
Sample sampleOf(const std::string& pid) {
  Sample least = readSample(pid);
  for (int i = 0; i < 10; ++i) {
    std::this_thread::sleep_for(10ms);
    const Sample next = readSample(pid);
    least.descriptors = std::min(least.descriptors, next.descriptors);
    least.threads = std::min(least.threads, next.threads);
    least.residentKb = next.residentKb;
  }
  return least;
}

// Prints the samples; true when they are flat.
bool report(const char* what, const std::vector<std::pair<int, Sample>>& samples) {
  std::printf("%s\n  %8s %12s %12s %8s\n", what, "round", "resident kB", "descriptors", "threads");
  for (const auto& [round, s] : samples) {
    std::printf("  %8d %12ld %12ld %8ld\n", round, s.residentKb, s.descriptors, s.threads);
  }
  const Sample& first = samples.front().second;
  const Sample& last = samples.back().second;
  const bool flat = last.descriptors == first.descriptors && last.threads == first.threads &&
                    last.residentKb - first.residentKb < 1024;
  std::printf("  %s: resident %+ld kB, descriptors %+ld, threads %+ld\n\n", flat ? "flat" : "GROWING",
              last.residentKb - first.residentKb, last.descriptors - first.descriptors, last.threads - first.threads);
  return flat;
}

// The pseudo-terminal's other side: answers the keyboard watch's queries as a terminal with the
// protocol does, and reads everything else away.
class AnsweringTerminal {
 public:
  AnsweringTerminal() {
    winsize size{25, 80, 0, 0};
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) std::exit(2);
    reader_ = std::thread([this] { serve(); });
  }
  ~AnsweringTerminal() {
    quit_.store(true);
    reader_.join();
    close(master_);
    close(slave_);
  }
  int slave() const { return slave_; }

 private:
  void serve() {
    std::string seen;
    char buffer[4096];
    while (!quit_.load()) {
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 20) <= 0) continue;
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) continue;
      seen.append(buffer, static_cast<std::size_t>(n));
      for (std::size_t at; (at = seen.find("\x1b[?u\x1b[c")) != std::string::npos;) {
        constexpr std::string_view reply = "\x1b[?0u\x1b[?62;22c";
        [[maybe_unused]] const ssize_t w = write(master_, reply.data(), reply.size());
        seen.erase(0, at + 1);
      }
      if (seen.size() > 64) seen.erase(0, seen.size() - 16);
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::atomic<bool> quit_{false};
  std::thread reader_;
};

// One start/stop cycle of the services, in the program's order and its reverse.
void serviceCycle(int terminalFd) {
  calcmeter::Screen screen;
  calcmeter::PrinterSpool printer;
  screen.setPrinter(&printer);
  calcmeter::SpeakerQueue queue;
  std::atomic<bool> eventFlag{false};
  {
    calcmeter::SpeakerServiceOptions options;
    options.openOutput = [] { return std::unique_ptr<calcmeter::SoundOutput>{}; };
    calcmeter::SpeakerService speaker(queue, std::move(options));
    calcmeter::Terminal terminal(terminalFd);
    calcmeter::KeyboardLink link(eventFlag);
    calcmeter::KeyboardWatch watch(link, terminalFd, terminalFd);
    screen.setColor(31, 0);
    screen.setPrinterEcho(true);
    screen.printText("soak", true);
    terminal.present(screen);
    speaker.wake();
    watch.stop();
    terminal.restore();
    speaker.stop();
  }
  printer.finishJobs(2s);
}

bool soakServices(int cycles) {
  const fs::path folder = fs::temp_directory_path() / ("calcmeter-soak-" + std::to_string(getpid()));
  fs::create_directories(folder);
  std::ofstream(folder / "lp") << "#!/bin/sh\ncat >/dev/null\n";
  fs::permissions(folder / "lp", fs::perms::owner_all);
  const std::string path = folder.string() + ":" + (std::getenv("PATH") ? std::getenv("PATH") : "");
  setenv("PATH", path.c_str(), 1);
  AnsweringTerminal terminal;
  std::vector<std::pair<int, Sample>> samples;
  for (int cycle = 1; cycle <= cycles; ++cycle) {
    serviceCycle(terminal.slave());
    if (cycle == 1 || cycle % (cycles / 10) == 0) samples.emplace_back(cycle, sampleOf("self"));
  }
  fs::remove_all(folder);
  return report("start/stop cycles of the services, in this process", samples);
}

bool failedAt(int run, const char* what, calcmeter::testing::PtyProgram& program) {
  std::printf("run %d: %s\n", run, what);
  for (int row = 1; row <= 25; ++row) std::printf("  |%s|\n", program.terminal().rowText(row).c_str());
  return false;
}

// Each run starts two handlers (F1, F2) and no handler returns, so the 92nd start, in the 46th
// run, is "Out of stack space" by the program's own rule: a process takes 45 runs, and the next
// runs go on in a fresh one.
constexpr int runsPerProcess = 45;

// One process of the program for `runs` runs; its samples are numbered from `firstRun` on.
bool runBatch(const std::string& program, int firstRun, int runs, int sampleEvery,
              std::vector<std::pair<int, Sample>>& samples) {
  calcmeter::testing::PtyProgram calcmeter(program, {});
  auto& screen = calcmeter.terminal();
  const auto has = [&](int row, const char* text) { return screen.rowText(row).find(text) != std::string::npos; };
  // The date on row 1 comes from the idle loop: by then the title screen's keys are armed.
  const auto title = [&] {
    return has(24, "Share it freely!") && !has(17, "seconds") && has(1, "-20");
  };
  if (!calcmeter.waitUntil(title, 20s)) return failedAt(firstRun, "the title screen did not show", calcmeter);
  const std::string pid = std::to_string(calcmeter.pid());
  for (int run = firstRun; run < firstRun + runs; ++run) {
    calcmeter.pressFunctionKey(1);
    if (!calcmeter.waitUntil([&] { return has(17, " seconds  "); }, 60s)) return failedAt(run, "the run did not end", calcmeter);
    calcmeter.pressFunctionKey(2);
    if (!calcmeter.waitUntil([&] { return has(22, "SPACE BAR"); }, 20s)) return failedAt(run, "no information page", calcmeter);
    calcmeter.pressCharacter(U' ');
    if (!calcmeter.waitUntil(title, 20s)) return failedAt(run, "the title screen did not come back", calcmeter);
    const int done = run - firstRun + 1;
    if (done == 1 || done % sampleEvery == 0 || done == runs) samples.emplace_back(run, sampleOf(pid));
  }
  calcmeter.pressFunctionKey(10);
  return calcmeter.finish(10s).exitCode == 0 || failedAt(firstRun + runs, "F10 did not end it", calcmeter);
}

bool soakRuns(const std::string& program, int runs) {
  bool flat = true;
  std::vector<std::pair<int, Sample>> firsts;
  for (int first = 1; first <= runs; first += runsPerProcess) {
    std::vector<std::pair<int, Sample>> samples;
    const int count = std::min(runsPerProcess, runs - first + 1);
    if (!runBatch(program, first, count, 11, samples)) return false;
    const std::string title = "benchmark runs " + std::to_string(first) + " to " + std::to_string(first + count - 1) +
                              " (F1, F2, space) in one process of the program";
    flat = report(title.c_str(), samples) && flat;
    firsts.push_back(samples.front());
  }
  return report("the first sample of each process", firsts) && flat;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string program = argc > 1 ? argv[1] : CALCMETER_EXECUTABLE;
  const int cycles = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int runs = argc > 3 ? std::atoi(argv[3]) : 500;
  const bool servicesFlat = soakServices(std::max(cycles, 10));
  const bool runsFlat = soakRuns(program, std::max(runs, 10));
  return servicesFlat && runsFlat ? 0 : 1;
}
