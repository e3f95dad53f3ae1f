#pragma once
// pollKey's pieces, for the tests: the text of a type-ahead key, and the read of a redirected
// standard input.
#include <string>

#include "keys/type_ahead.hpp"

namespace calcmeter {

// One character, or code 0 followed by the extended code.
std::string textOfKey(TypeAheadKey key);

// The oldest key of the ring as a text, or the empty text at once.
std::string pollTypeAhead(TypeAheadRing& ring);

// The next byte of `fd` as a one-character text, waiting for it; at the end of the input (or a
// read error, after which nothing more can come) the program ends as endProgram does. A
// termination request ends the wait.
std::string readRedirectedKey(int fd);

}  // namespace calcmeter
