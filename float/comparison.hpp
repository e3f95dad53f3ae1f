#pragma once

namespace calcmeter {

// The one result of `compare`; every relation of the program is read from it.
enum class Comparison { less, equal, greater };

}  // namespace calcmeter
