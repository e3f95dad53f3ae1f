/*
 * Wraps dlopen and dlsym; a failed open leaves a null handle, and every lookup then gives null.
 */
#include "clock/run_time_library.hpp"

#include <dlfcn.h>

namespace calcmeter {

RunTimeLibrary::RunTimeLibrary(const char* file) : handle_(dlopen(file, RTLD_NOW | RTLD_LOCAL)) {}

void* RunTimeLibrary::symbol(const char* name) const { return handle_ ? dlsym(handle_, name) : nullptr; }

}  // namespace calcmeter
