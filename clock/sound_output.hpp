#pragma once
// Where the speaker's sound goes. A sample output takes the square wave as 16-bit mono frames at
// 48 kHz; a tone output follows the speaker's pitch itself. Outputs are opened, written and
// closed on the speaker's output thread only, so no tone call ever waits on one.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace calcmeter {

enum class SoundOutputKind { soundServer, alsaDevice, consoleTone, recording };

class SoundOutput {
 public:
  virtual ~SoundOutput() = default;
  virtual SoundOutputKind kind() const = 0;
  // Sample outputs: frames at 48 kHz; false once the stream has failed for good.
  virtual bool takesSamples() const { return true; }
  virtual bool write(const std::int16_t* frames, std::size_t count) = 0;
  // Tone outputs: the divisor of the 1,193,180 Hz clock to sound, 0 for silence. Called from the
  // service tick's thread; must not block.
  virtual void setTone(std::uint16_t) {}
};

// Opens an output, or gives nullptr for silence. May block (a sound server that never answers).
using SoundOutputOpener = std::function<std::unique_ptr<SoundOutput>()>;

// Where the sound server listens: $PULSE_SERVER when set, otherwise the "native" socket in
// $PULSE_RUNTIME_PATH or $XDG_RUNTIME_DIR/pulse when it exists; empty when there is none. An
// explicit address also keeps the client library from starting a server of its own.
std::string soundServerAddress();

// Each output on its own; nullptr when it cannot be opened.
std::unique_ptr<SoundOutput> openSoundServerOutput(const std::string& address);
std::unique_ptr<SoundOutput> openAlsaOutput();
std::unique_ptr<SoundOutput> openConsoleToneOutput();

// The outputs in order: the sound server, ALSA's default device, the console's tone on a Linux
// virtual terminal; nullptr (silence) when none opens.
std::unique_ptr<SoundOutput> openSystemSoundOutput();

// Turns off a console tone left on, from a fatal-signal handler (async-signal-safe).
void silenceConsoleToneInEmergency();

}  // namespace calcmeter
