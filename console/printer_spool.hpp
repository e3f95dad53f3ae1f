#pragma once
// The printer of the printer echo: the system's print spooler. The `lp` command is started on
// the first character and fed through a socket; closing it makes everything echoed one job.
#include <sys/types.h>

#include <cstdint>

#include "console/screen.hpp"

namespace calcmeter {

class PrinterSpool final : public PrinterSink {
 public:
  PrinterSpool() = default;
  ~PrinterSpool() { endJob(); }
  PrinterSpool(const PrinterSpool&) = delete;
  PrinterSpool& operator=(const PrinterSpool&) = delete;

  // Starts the spooler when none runs; "Device I/O error" when it cannot be started or the
  // character cannot be handed to it.
  void send(std::uint8_t code) override;
  // Hands the job over: closes the spooler's input and waits for it. False when the spooler
  // failed (ended with a nonzero status or by a signal); true with no job open.
  bool endJob();
  bool jobOpen() const { return spooler_ > 0; }

 private:
  void start();

  pid_t spooler_ = -1;
  int input_ = -1;
};

}  // namespace calcmeter
