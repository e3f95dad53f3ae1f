#pragma once
// The printer of the printer echo: the system's print spooler. The `lp` command is started on
// the first character of a job and fed through a socket by a thread of the job's own, so that
// no statement ever waits for the spooler; closing the job's input makes everything echoed one
// job. A spooler that fails (ends with a nonzero status or by a signal, or stops taking its
// input) is reported as "Device I/O error" at the next statement boundary, and why it failed
// (what it said last, or how it ended, or that it could not be started) in a line on standard
// error at the end, once the terminal is given back.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "console/screen.hpp"

namespace calcmeter {

class PrintJob;

class PrinterSpool final : public PrinterSink {
 public:
  PrinterSpool() = default;
  ~PrinterSpool();
  PrinterSpool(const PrinterSpool&) = delete;
  PrinterSpool& operator=(const PrinterSpool&) = delete;

  // Queues the character for the job, which starts when none is open: "Device I/O error" when
  // the spooler cannot be started, has failed, or lags more than maxQueuedBytes behind.
  void send(std::uint8_t code) override;
  // Closes the open job's input once what is queued has gone out, without waiting for it.
  void endJob();
  bool jobOpen() const { return current_ != nullptr; }
  // Waits for every job to be handed over and its spooler to end, for at most `limit`; a
  // spooler still running then is ended, with a line on standard error that its job was not
  // printed. Every other failure since the last call gets its line there too, the reason given
  // by the spooler or by the way it ended. True when every job was printed.
  bool finishJobs(std::chrono::milliseconds limit);

  // What a spooler may lag behind the echo before the printer counts as failed: far more than
  // any run echoes.
  static constexpr std::size_t maxQueuedBytes = std::size_t{16} << 20;

 private:
  void start();
  [[noreturn]] void failToStart(int cause);
  void forgetFinished();

  std::shared_ptr<PrintJob> current_;
  // The note for a spooler that could not be started, kept for the end.
  std::string startFailure_;
  std::vector<std::shared_ptr<PrintJob>> closing_;
};

}  // namespace calcmeter
