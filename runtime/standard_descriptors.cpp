#include "runtime/standard_descriptors.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "runtime/start_failure.hpp"

namespace calcmeter {
namespace {
constexpr int standardDescriptors = 3;
bool closed[standardDescriptors] = {};
}  // namespace

void fillClosedStandardDescriptors() {
  for (int fd = 0; fd < standardDescriptors; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    closed[fd] = true;
    // Every lower descriptor is open by now and no other thread exists yet, so open gives the
    // lowest free descriptor: fd. Inherited, as a standard descriptor is.
    acquired(open("/dev/null", O_RDWR), "/dev/null in place of a closed standard descriptor");
  }
}

bool closedAtStart(int fd) { return fd >= 0 && fd < standardDescriptors && closed[fd]; }

}  // namespace calcmeter
