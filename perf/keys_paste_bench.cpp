// A paste through the keyboard watch: the processor time it costs per byte, over the watch's
// thread and a program waiting for the watch as the idle loop does (the terminal's side, which
// writes the paste and reads the bells, is not counted). Each iteration is a paste of text lines
// and then F10, whose mark ends it.
//   build/perf/keys_paste_bench (cpu_ns_per_byte, the program's share program_cpu_ns_per_byte;
//   program_wakes_per_read and watch_writes_per_read
//   count the wake-ups the program received and the watch's writes, eventfd and bell, per read)
#include <poll.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>

#include "keys/keyboard_link.hpp"
#include "keys/watch.hpp"
#include "tests/support/paste_input.hpp"
#include "tests/support/raw_pty.hpp"

namespace calcmeter {
namespace {

double cpuSecondsOf(clockid_t clock) {
  timespec t{};
  clock_gettime(clock, &t);
  return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

using testing::ownThreads;
using testing::systemCallsOf;

void writeAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) std::abort();
    done += static_cast<std::size_t>(n);
  }
}

// The terminal's side reading what the watch writes (the bells), as a terminal window does.
class BellReader {
 public:
  explicit BellReader(int fd) : fd_(fd), thread_([this] { run(); }) {
    while (!started_.load()) std::this_thread::yield();
  }
  ~BellReader() {
    stop_ = true;
    thread_.join();
  }
  double cpuSeconds() const { return cpuSecondsOf(clock_); }

 private:
  void run() {
    pthread_getcpuclockid(pthread_self(), &clock_);
    started_ = true;
    char buffer[4096];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 20) > 0 && read(fd_, buffer, sizeof buffer) <= 0) return;
    }
  }
  int fd_;
  clockid_t clock_{};
  std::atomic<bool> started_{false};
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

void BM_PasteThroughTheWatch(benchmark::State& state) {
  const std::string paste = testing::pastedLines(static_cast<std::size_t>(state.range(0))) + "\x1b[21~";  // F10
  int master = -1;
  int terminal = -1;
  if (!testing::openRawPty(master, terminal)) {
    state.SkipWithError("openpty");
    return;
  }
  std::atomic<bool> flag{false};
  KeyboardLink link(flag);
  link.intercepted[10].store(true);
  BellReader bells(master);

  // The program: it waits for the watch between its rounds, as the idle loop does.
  std::atomic<bool> programEnds{false};
  std::atomic<long> programWakes{0};
  std::thread program([&] {
    while (!programEnds.load(std::memory_order_relaxed)) {
      link.waitForWatchFor(50);
      programWakes.fetch_add(1, std::memory_order_relaxed);
    }
  });

  clockid_t programClock{};
  pthread_getcpuclockid(program.native_handle(), &programClock);
  const std::set<int> before = ownThreads();
  KeyboardWatch watch(link, terminal, terminal, {.askForKeyboardProtocol = false});
  int watchThread = 0;
  for (int thread : ownThreads()) {
    if (before.count(thread) == 0) watchThread = thread;
  }

  double cpu = 0, programCpu = 0;
  long reads = 0, writes = 0, wakes = 0;
  for (auto _ : state) {
    const double startCpu = cpuSecondsOf(CLOCK_PROCESS_CPUTIME_ID) - cpuSecondsOf(CLOCK_THREAD_CPUTIME_ID) -
                            bells.cpuSeconds();
    const long startReads = systemCallsOf(watchThread, "syscr");
    const long startWrites = systemCallsOf(watchThread, "syscw");
    const long startWakes = programWakes.load();
    const double startProgramCpu = cpuSecondsOf(programClock);
    writeAll(master, paste);
    while (!link.pressedMark[10].exchange(false)) std::this_thread::sleep_for(std::chrono::microseconds(100));
    cpu += cpuSecondsOf(CLOCK_PROCESS_CPUTIME_ID) - cpuSecondsOf(CLOCK_THREAD_CPUTIME_ID) - bells.cpuSeconds() -
           startCpu;
    programCpu += cpuSecondsOf(programClock) - startProgramCpu;
    reads += systemCallsOf(watchThread, "syscr") - startReads;
    writes += systemCallsOf(watchThread, "syscw") - startWrites;
    wakes += programWakes.load() - startWakes;
  }
  const double bytes = static_cast<double>(paste.size()) * static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
  state.counters["cpu_ns_per_byte"] = 1e9 * cpu / bytes;
  state.counters["program_cpu_ns_per_byte"] = 1e9 * programCpu / bytes;
  if (reads > 0) {
    state.counters["reads"] = static_cast<double>(reads);
    state.counters["program_wakes_per_read"] = static_cast<double>(wakes) / static_cast<double>(reads);
    state.counters["watch_writes_per_read"] = static_cast<double>(writes) / static_cast<double>(reads);
  }
  watch.stop();
  programEnds = true;
  program.join();
  close(master);
  close(terminal);
}

BENCHMARK(BM_PasteThroughTheWatch)->Arg(2'000'000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace calcmeter
