// whole-run: the program on a drained pseudo-terminal, measured as a user runs it.
//   whole-run PROGRAM [runs]
// (a) a benchmark run, F1 to the idle loop, against the kernel's computation alone plus one bare
//     write() of the same output bytes to a drained pseudo-terminal (median of the runs), and the
//     share of a key's latency in it (F2 written to the info screen's first byte read);
// (b) the processor time of the idle loop over 10 s, as a share of one core;
// (c) the key latency of a bare echo program on a pseudo-terminal, the floor that the terminal
//     and the system's wake-ups set under (a)'s key latency.
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/kernel_chains.hpp"
#include "perf/terminal_drain.hpp"
#include "float/engine.hpp"
#include "float/x87_path.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using calcmeter::perf::Drain;

double cpuSeconds(int pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;
  long user = 0, system = 0;
  fields >> user >> system;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The kernel's computation alone plus one write of the run's bytes to a drained terminal.
double baselineSeconds(const std::string& bytes) {
  int master = -1, slave = -1;
  winsize size{25, 80, 0, 0};
  openpty(&master, &slave, nullptr, nullptr, &size);
  Drain drain(master);
  const auto start = Clock::now();
  [[maybe_unused]] volatile double sink = 0;
  for (std::int16_t k = 2; k <= 200; ++k) sink = calcmeter::kernelStep<calcmeter::X87Path>(k).y;
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(slave, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  drain.waitFor(bytes.substr(bytes.size() - std::min<std::size_t>(bytes.size(), 16)), 0);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  close(slave);
  close(master);
  return seconds;
}

// The terminal's own share of a key's latency: a child that answers each byte at once, on a
// pseudo-terminal of its own, timed as F2 is below (a quiet spell, the key, the answer's first
// byte). What the program's latency has beyond this is its own.
double bareEchoLatency(int presses) {
  int master = -1;
  winsize size{25, 80, 0, 0};
  const int pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    termios raw{};
    tcgetattr(STDIN_FILENO, &raw);
    cfmakeraw(&raw);
    tcsetattr(STDIN_FILENO, TCSANOW, &raw);
    char c = 0;
    while (read(STDIN_FILENO, &c, 1) == 1 && c != 'q') {
      if (write(STDOUT_FILENO, "x", 1) != 1) break;
    }
    _exit(0);
  }
  std::vector<double> samples;
  {
    Drain drain(master);
    for (int i = 0; i < presses; ++i) {
      std::this_thread::sleep_for(300ms);
      const std::size_t offset = drain.size();
      const auto start = Clock::now();
      [[maybe_unused]] ssize_t n = write(master, "k", 1);
      samples.push_back(std::chrono::duration<double>(drain.arrivalOf(offset) - start).count());
    }
    [[maybe_unused]] ssize_t n = write(master, "q", 1);
    waitpid(pid, nullptr, 0);
  }
  close(master);
  return median(samples);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: whole-run PROGRAM [runs]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::atoi(argv[2]) : 9;
  calcmeter::prepareEnginePath(calcmeter::EnginePath::coprocessor);
  calcmeter::resetEngine();

  int master = -1;
  winsize size{25, 80, 0, 0};
  const int pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    execl(argv[1], argv[1], static_cast<char*>(nullptr));
    _exit(127);
  }
  Drain drain(master);
  drain.waitFor("Share it freely!", 0);
  std::this_thread::sleep_for(500ms);

  // (b) The idle loop.
  const double cpuBefore = cpuSeconds(pid);
  const auto idleStart = Clock::now();
  std::this_thread::sleep_for(10s);
  const double idleShare = (cpuSeconds(pid) - cpuBefore) / std::chrono::duration<double>(Clock::now() - idleStart).count();

  // (a) Runs: F1 to the fast-machine message (or the marker), then F2 and the space for the next.
  std::vector<double> ratios, runSeconds, baseSeconds, latencySeconds;
  for (int i = 0; i < runs; ++i) {
    drain.waitForQuiet(300ms);
    const std::size_t offset = drain.size();
    const auto start = Clock::now();
    [[maybe_unused]] ssize_t n = write(master, "\x1bOP", 3);
    drain.waitFor(" seconds  ", offset);
    // The idle loop writes nothing while the minute stands: the run's last byte is the last one.
    const auto end = drain.waitForQuiet(300ms);
    const std::string bytes = drain.since(offset);
    runSeconds.push_back(std::chrono::duration<double>(end - start).count());
    baseSeconds.push_back(baselineSeconds(bytes));
    ratios.push_back(runSeconds.back() / baseSeconds.back());
    // F2 and the space: a fresh title screen re-arms F1.
    const std::size_t infoOffset = drain.size();
    const auto infoStart = Clock::now();
    n = write(master, "\x1bOQ", 3);
    // The key's latency, as F2 shows it: the run gathers its output and sends it as it ends, while
    // the info screen's first frame follows its key at once.
    latencySeconds.push_back(std::chrono::duration<double>(drain.arrivalOf(infoOffset) - infoStart).count());
    drain.waitFor("SPACE BAR", infoOffset);
    const std::size_t titleOffset = drain.size();
    n = write(master, " ", 1);
    drain.waitFor("Share it freely!", titleOffset);
    // The keys are armed after the four tones; the idle loop's first clock line follows.
    drain.waitForQuiet(300ms);
  }
  std::printf("benchmark run: %.2f ms, kernel plus one write: %.2f ms, ratio %.2f (medians of %d runs)\n",
              1e3 * median(runSeconds), 1e3 * median(baseSeconds), median(ratios), runs);
  std::printf("key latency (F2 to the info screen's first byte): %.2f ms; the run less it: %.2f ms, ratio %.2f\n",
              1e3 * median(latencySeconds), 1e3 * (median(runSeconds) - median(latencySeconds)),
              (median(runSeconds) - median(latencySeconds)) / median(baseSeconds));
  kill(pid, SIGTERM);
  waitpid(pid, nullptr, 0);
  std::printf("a bare echo's key latency on a pseudo-terminal of this machine: %.2f ms (median of %d keys)\n",
              1e3 * bareEchoLatency(runs), runs);
  std::printf("idle loop: %.3f%% of one core over 10 s\n", 100.0 * idleShare);
  return 0;
}
