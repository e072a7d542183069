# orvelant_static_runtime(target): the C++ runtime linked into the program,
# the C library left shared. Starting the program then resolves no C++
# symbols at run time, which was a large part of a short run's time.
# Sanitizer and fuzzing builds keep the shared runtime their tools expect;
# the Windows build links everything statically already.
# The program's own relocations are packed (DT_RELR) where the linker can:
# the loader then applies them in a fraction of the time, a measurable part
# of a short run.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,-z,pack-relative-relocs" ORVELANT_HAVE_RELR)
#
# orvelant_static_runtime(target WHOLE_LIBC): with ORVELANT_STATIC_LIBC, the
# C library too, as a static PIE (the loader's relocations and symbol
# lookups were most of a short run's start); for the interactive program,
# which needs nothing a static C library lacks. A static PIE relocates
# itself and reads no packed relocations.
function(orvelant_static_runtime target)
  if(ORVELANT_SANITIZE OR ORVELANT_FUZZ OR WIN32)
    return()
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" OR CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    # -static-pie takes every library static; beside -static-libgcc the
    # program it links does not start.
    if(ORVELANT_STATIC_LIBC AND "WHOLE_LIBC" IN_LIST ARGN)
      target_link_options(${target} PRIVATE -static-pie)
      return()
    endif()
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
    if(ORVELANT_HAVE_RELR)
      target_link_options(${target} PRIVATE -Wl,-z,pack-relative-relocs)
    endif()
  endif()
endfunction()

