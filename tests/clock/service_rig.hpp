#pragma once
// A tone call wired to a real speaker service, as the program wires its own.
#include <memory>

#include "clock/speaker.hpp"
#include "clock/speaker_service.hpp"

namespace calcmeter::testing {

struct ServiceRig {
  explicit ServiceRig(SpeakerServiceOptions options = {})
      : service(std::make_unique<SpeakerService>(speaker.queue(), std::move(options))) {}

  Speaker speaker{[this] { service->wake(); }};
  std::unique_ptr<SpeakerService> service;
};

}  // namespace calcmeter::testing
