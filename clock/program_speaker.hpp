#pragma once
// The program's one speaker: the tone call, stopSound, and the service that plays them.
#include <cstdint>

#include "clock/speaker_service.hpp"

namespace calcmeter {

// Starts the speaker's service (its tick and output threads) and joins the shutdown: the sound
// stops in the first step, the service ends with the keyboard and the timers. Called once at
// start-up, after the termination signals are blocked (the threads inherit that). A tone call
// before it starts the service itself.
void startSpeaker();

// tone(frequency in Hz, duration in clock ticks); see Speaker::tone.
void tone(std::int16_t frequency, float duration);

// Empties the queue and silences the speaker at once.
void stopSound();

// The function each round of a tone's wait runs (the keyboard's takeInPresses); none by default.
void setToneWaitHook(void (*hook)());

// Where the sound goes now (for the tests and the tools).
SpeakerOutputState speakerOutputState();

}  // namespace calcmeter
