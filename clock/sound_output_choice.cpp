/*
 * Tries the outputs in turn and returns the first that opens, leaving later ones untouched.
 */
#include "clock/sound_output.hpp"

namespace calcmeter {

std::unique_ptr<SoundOutput> openSystemSoundOutput() {
  if (auto server = openSoundServerOutput(soundServerAddress())) return server;
  if (auto alsa = openAlsaOutput()) return alsa;
  return openConsoleToneOutput();
}

}  // namespace calcmeter
