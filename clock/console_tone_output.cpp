// The Linux virtual terminal's own tone generator: the console takes the timer divisor itself.
#include <fcntl.h>
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>

#include "clock/sound_output.hpp"

namespace calcmeter {
namespace {

// The open console, for the emergency silencing; -1 when none.
std::atomic<int> consoleFd{-1};

class ConsoleToneOutput final : public SoundOutput {
 public:
  explicit ConsoleToneOutput(int fd) : fd_(fd) { consoleFd.store(fd); }
  ~ConsoleToneOutput() override {
    setTone(0);
    consoleFd.store(-1);
    close(fd_);
  }
  SoundOutputKind kind() const override { return SoundOutputKind::consoleTone; }
  bool takesSamples() const override { return false; }
  bool write(const std::int16_t*, std::size_t) override { return true; }
  void setTone(std::uint16_t divisor) override { ioctl(fd_, KIOCSOUND, static_cast<unsigned long>(divisor)); }

 private:
  int fd_;
};

}  // namespace

std::unique_ptr<SoundOutput> openConsoleToneOutput() {
  const int fd = open("/dev/tty", O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // Only a virtual terminal answers the keyboard-type request; pseudo-terminals do not.
  char keyboardType = 0;
  if (ioctl(fd, KDGKBTYPE, &keyboardType) != 0 || ioctl(fd, KIOCSOUND, 0UL) != 0) {
    close(fd);
    return nullptr;
  }
  return std::make_unique<ConsoleToneOutput>(fd);
}

void silenceConsoleToneInEmergency() {
  const int fd = consoleFd.load();
  if (fd >= 0) ioctl(fd, KIOCSOUND, 0UL);
}

}  // namespace calcmeter
