#pragma once
// What a paste into the program looks like, and the kernel's count of what the threads reading
// it did: lines of text as a terminal sends them, each ended by a carriage return.
#include <dirent.h>

#include <cstdlib>
#include <fstream>
#include <set>
#include <string>
#include <string_view>

namespace calcmeter::testing {

inline std::string pastedLines(std::size_t bytes) {
  const std::string line = "The quick brown fox jumps over the lazy dog, 0123456789 times.\r";
  std::string text;
  text.reserve(bytes + line.size());
  while (text.size() < bytes) text += line;
  text.resize(bytes);
  return text;
}

// The threads of this process now; the one a service starts is the one new after its start.
inline std::set<int> ownThreads() {
  std::set<int> threads;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* entry = readdir(dir)) {
      if (entry->d_name[0] != '.') threads.insert(std::atoi(entry->d_name));
    }
    closedir(dir);
  }
  return threads;
}

// A thread's read ("syscr") or write ("syscw") system calls so far; -1 where the kernel keeps
// no count.
inline long systemCallsOf(int thread, std::string_view which) {
  std::ifstream io("/proc/self/task/" + std::to_string(thread) + "/io");
  std::string key;
  long value = 0;
  while (io >> key >> value) {
    if (key.size() == which.size() + 1 && key.starts_with(which)) return value;
  }
  return -1;
}

}  // namespace calcmeter::testing
