# Every executable hardened as the distribution builds its own: position-independent, a stack
# protector on every function with an array or an address taken, probes that keep a large frame
# from jumping over the stack's guard, the checked forms of the C library's string and memory
# calls, the relocations read-only and bound at start-up, and the processor's control-flow
# protection where the compiler has it.
include(CheckCXXCompilerFlag)
include(CheckPIESupported)

check_pie_supported(LANGUAGES CXX)
set(CMAKE_POSITION_INDEPENDENT_CODE ON)

add_compile_options(-fstack-protector-strong)
check_cxx_compiler_flag(-fstack-clash-protection CALCMETER_HAS_STACK_CLASH_PROTECTION)
if(CALCMETER_HAS_STACK_CLASH_PROTECTION)
  add_compile_options(-fstack-clash-protection)
endif()
# The checked calls need the optimiser to know the objects' sizes; the sanitizers check those
# calls themselves and want the plain ones. The compiler may define the level already.
if(NOT CALCMETER_SANITIZE)
  add_compile_options($<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE> $<$<NOT:$<CONFIG:Debug>>:-D_FORTIFY_SOURCE=2>)
endif()
add_link_options(-Wl,-z,relro,-z,now)

check_cxx_compiler_flag(-fcf-protection=full CALCMETER_HAS_CF_PROTECTION)
if(CALCMETER_HAS_CF_PROTECTION)
  add_compile_options(-fcf-protection=full)
endif()
