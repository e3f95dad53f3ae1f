#pragma once
// The keyboard watch: a thread that reads the terminal, decodes the bytes into keys and sorts
// each key by the watch's rules (watch_steps.hpp). It also asks the terminal for the keyboard
// protocol that reports Escape and key releases exactly, turns it on when the terminal has it,
// and turns it off again when the watch stops.
#include <atomic>
#include <chrono>
#include <string_view>
#include <thread>

#include "keys/decoder.hpp"
#include "keys/keyboard_link.hpp"

namespace calcmeter {

struct WatchOptions {
  TerminalFamily family = TerminalFamily::xtermLike;
  // A lone ESC is the Escape key once this much time has passed without a further byte.
  std::chrono::milliseconds escapeTimeout{40};
  bool askForKeyboardProtocol = true;
  // Where the watch announces the descriptor it turned the protocol on for, for a restore that
  // runs in a signal handler. Whoever exchanges it for -1 first turns the protocol off: the
  // watch's stop or that restore, never both.
  std::atomic<int>* protocolFdAnnouncement = nullptr;
  // Readable when a stop from outside has taken the protocol off and the program continues: the
  // watch reads it and turns the protocol on again, unless the end has turned it off meanwhile.
  // The watch's own thread does it, so that it comes before the stop's last pop, never after.
  int protocolAgainFd = -1;
  // How long a stop waits for the terminal's replies to queries still outstanding, so that they
  // do not arrive after the end, where the shell would read them as typed text.
  std::chrono::milliseconds replyWait{200};
};

// The keyboard protocol's flags the watch pushes: disambiguate (1) and event types (2).
inline constexpr int keyboardProtocolFlags = 3;
// What turns the protocol off again: the terminal's flags as they were before the push.
inline constexpr std::string_view keyboardProtocolPop = "\x1b[<u";

class KeyboardWatch {
 public:
  // Reads `terminalFd`; writes the protocol query and the bell to `outputFd` (-1: none). Both
  // are duplicated, so the caller may close its own descriptors whenever it likes.
  KeyboardWatch(KeyboardLink& link, int terminalFd, int outputFd, WatchOptions options = {});
  ~KeyboardWatch();
  KeyboardWatch(const KeyboardWatch&) = delete;
  KeyboardWatch& operator=(const KeyboardWatch&) = delete;

  // Ends the thread and turns the keyboard protocol off if the watch turned it on. Before it
  // ends, the thread takes in the replies still outstanding (for at most replyWait) and then
  // discards whatever is left in the terminal's input. Idempotent.
  void stop();
  bool protocolOn() const { return protocolOn_.load(); }

 private:
  void run();
  void takeInLastReplies();
  bool waitAndRead(int timeoutMilliseconds);
  void readTerminal();
  void handle(const DecodeResult& result, std::span<const std::uint8_t> bytes);
  void finishBatch();
  void answerReply(std::span<const std::uint8_t> bytes);
  void protocolAgain();
  void ringBell();
  void send(std::string_view text) const;

  KeyboardLink& link_;
  int terminalFd_;
  int outputFd_;
  int stopFd_;
  WatchOptions options_;
  KeyDecoder decoder_;
  bool awaitingProtocolReply_ = false;
  bool stopping_ = false;  // no protocol is turned on once the stop has begun
  // What the keys of the batch being sorted (one read, or a timeout's flush) still owe the
  // program: the press count, a wake-up, a bell.
  std::uint32_t pressesInBatch_ = 0;
  bool wakeDue_ = false;
  bool bellDue_ = false;
  std::chrono::steady_clock::time_point lastDrop_{};  // when keys were last dropped
  std::atomic<bool> protocolOn_{false};
  std::thread thread_;
};

}  // namespace calcmeter
