// paste-run: the processor time a paste costs the program, measured as a user pastes into it.
//   paste-run PROGRAM [megabytes]
// The program runs on a drained pseudo-terminal; in its idle loop a paste of lines of text is
// written to the terminal as fast as the program takes it, then F10. Printed: the processor time
// (user and system, all the program's threads) per byte of the paste, each thread's share with
// its reads, writes and wake-ups (voluntary switches), and how long the program took from F10 to
// its exit.
#include <fcntl.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>

#include "perf/terminal_drain.hpp"
#include "tests/support/paste_input.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using calcmeter::perf::Drain;

struct ThreadCounts {
  std::string name;
  double cpuSeconds = 0;
  long reads = 0;
  long writes = 0;
  long wakeUps = 0;
};

std::string fieldOf(const std::string& path, const std::string& key) {
  std::ifstream file(path);
  std::string line;
  while (std::getline(file, line)) {
    if (line.rfind(key, 0) == 0) return line.substr(key.size());
  }
  return "0";
}

ThreadCounts countsOf(const std::string& task) {
  ThreadCounts counts;
  std::ifstream stat(task + "/stat");
  std::string line;
  std::getline(stat, line);
  counts.name = line.substr(line.find('(') + 1, line.rfind(')') - line.find('(') - 1);
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;
  long user = 0, system = 0;
  fields >> user >> system;
  counts.cpuSeconds = static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
  counts.reads = std::atol(fieldOf(task + "/io", "syscr:").c_str());
  counts.writes = std::atol(fieldOf(task + "/io", "syscw:").c_str());
  counts.wakeUps = std::atol(fieldOf(task + "/status", "voluntary_ctxt_switches:").c_str());
  return counts;
}

std::map<int, ThreadCounts> threadsOf(int pid) {
  std::map<int, ThreadCounts> threads;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  DIR* dir = opendir(tasks.c_str());
  if (dir == nullptr) return threads;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;
    threads[std::atoi(entry->d_name)] = countsOf(tasks + "/" + entry->d_name);
  }
  closedir(dir);
  return threads;
}

bool writeAllTo(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, std::min<std::size_t>(65536, bytes.size() - done));
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Waits until the program has read every byte written to its terminal.
void waitUntilRead(int slave) {
  for (;;) {
    int waiting = 0;
    if (ioctl(slave, FIONREAD, &waiting) != 0 || waiting == 0) break;
    std::this_thread::sleep_for(1ms);
  }
  std::this_thread::sleep_for(100ms);  // the last read's keys sorted, the program back at rest
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: paste-run PROGRAM [megabytes]\n");
    return 2;
  }
  const double megabytes = argc > 2 ? std::atof(argv[2]) : 8;
  const std::string paste = calcmeter::testing::pastedLines(static_cast<std::size_t>(megabytes * 1e6));

  int master = -1;
  winsize size{25, 80, 0, 0};
  const int pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid == 0) {
    execl(argv[1], argv[1], static_cast<char*>(nullptr));
    _exit(127);
  }
  const int slave = open(ptsname(master), O_RDWR | O_NOCTTY);
  Drain drain(master);
  drain.waitFor("Share it freely!", 0);
  // The terminal's answer to the program's query: device attributes, without the keyboard protocol.
  constexpr char attributes[] = "\x1b[?62;22c";
  if (drain.since(0).find("\x1b[c") != std::string::npos) {
    [[maybe_unused]] const ssize_t answered = write(master, attributes, sizeof attributes - 1);
  }
  drain.waitForQuiet(500ms);

  const auto before = threadsOf(pid);
  const auto pasteStart = Clock::now();
  if (!writeAllTo(master, paste)) return 1;
  waitUntilRead(slave);
  const double pasteSeconds = std::chrono::duration<double>(Clock::now() - pasteStart).count();
  const auto after = threadsOf(pid);

  const auto quitStart = Clock::now();
  [[maybe_unused]] ssize_t n = write(master, "\x1b[21~", 5);
  int status = 0;
  rusage usage{};
  while (wait4(pid, &status, WNOHANG, &usage) == 0) std::this_thread::sleep_for(100us);
  const double quitMs = 1e3 * std::chrono::duration<double>(Clock::now() - quitStart).count();

  double cpu = 0;
  std::printf("paste of %zu bytes, %.2f s on the clock\n", paste.size(), pasteSeconds);
  for (const auto& [tid, end] : after) {
    const auto start = before.find(tid);
    const ThreadCounts zero{};
    const ThreadCounts& from = start != before.end() ? start->second : zero;
    const double threadCpu = end.cpuSeconds - from.cpuSeconds;
    cpu += threadCpu;
    std::printf("  thread %d %-16s %7.3f s, %8ld reads, %8ld writes, %8ld wake-ups\n", tid, end.name.c_str(), threadCpu,
                end.reads - from.reads, end.writes - from.writes, end.wakeUps - from.wakeUps);
  }
  std::printf("processor time per byte: %.4f us (user and system, all threads)\n", 1e6 * cpu / static_cast<double>(paste.size()));
  std::printf("F10 after the paste to the exit: %.1f ms, exit code %d\n", quitMs,
              WIFEXITED(status) ? WEXITSTATUS(status) : -1);
  close(slave);
  return 0;
}
