#include "clock/program_speaker.hpp"

#include <atomic>

#include "clock/sound_server_log.hpp"
#include "clock/speaker.hpp"
#include "runtime/shutdown.hpp"

namespace calcmeter {
namespace {

std::atomic<SpeakerService*> service{nullptr};

void wakeService() {
  if (SpeakerService* running = service.load()) running->wake();
}

Speaker& theSpeaker() {
  static Speaker speaker{wakeService};
  return speaker;
}

void stopSoundForShutdown() { theSpeaker().stopSound(); }

// Stops the service (its destructor does) and frees it. An output thread left behind holds the
// state it shares with its own reference, so that outlives the service.
void stopService() { delete service.exchange(nullptr); }

}  // namespace

void startSpeaker() {
  if (service.load()) return;
  // On the main flow, before the speaker's threads start: loading the sound server's library
  // needs a free descriptor, which the rest of the start-up may hold at a low descriptor limit.
  silenceSoundServerLog();
  Speaker& speaker = theSpeaker();
  service.store(new SpeakerService(speaker.queue()));
  joinShutdown(ShutdownStep::stopSpeaker, stopSoundForShutdown);
  joinShutdown(ShutdownStep::removeKeyboardAndTimers, stopService);
  joinEmergencyRestore(silenceConsoleToneInEmergency);
}

void tone(std::int16_t frequency, float duration) {
  if (!service.load()) startSpeaker();
  theSpeaker().tone(frequency, duration);
}

void stopSound() { theSpeaker().stopSound(); }

void setToneWaitHook(void (*hook)()) { theSpeaker().setWaitHook(hook); }

SpeakerOutputState speakerOutputState() {
  const SpeakerService* running = service.load();
  return running ? running->outputState() : SpeakerOutputState::silence;
}

}  // namespace calcmeter
