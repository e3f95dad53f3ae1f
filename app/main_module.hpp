#pragma once
#include "runtime/top_level.hpp"

namespace calcmeter {

// The application's first routine, run by the top-level loop once the services have started.
void mainModule();

}  // namespace calcmeter
