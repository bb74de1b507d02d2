# The programs built as Debian builds its packages' programs: position-independent, their
# relocations resolved at start and then read-only, and the C library's checked forms of the
# string and memory functions where the compiler can see a buffer's size.
set(CMAKE_POSITION_INDEPENDENT_CODE ON)
include(CheckPIESupported)
check_pie_supported()
add_compile_options(-fstack-protector-strong)
add_link_options(-Wl,-z,relro,-z,now)
# The checked functions need the optimiser (a Debug build would only be warned), and the
# sanitizers check the same accesses themselves.
if(NOT KAVRO_SANITIZE AND NOT KAVRO_FUZZ)
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
