#include "app/main_module.hpp"

namespace calcmeter {

// The screens and commands are not built yet: the program starts its services and ends normally,
// which exercises the whole start-up and shutdown order.
void mainModule() {}

}  // namespace calcmeter
