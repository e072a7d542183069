# Cross build for 64-bit Windows with MinGW-w64 (posix threads); the programs
# run under wine, so ctest works on the build machine:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(ORVELANT_MINGW_PREFIX x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ORVELANT_MINGW_PREFIX}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ORVELANT_MINGW_PREFIX}-g++-posix)
set(CMAKE_RC_COMPILER ${ORVELANT_MINGW_PREFIX}-windres)

set(CMAKE_FIND_ROOT_PATH /usr/${ORVELANT_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# One self-contained .exe: the C++ runtime and winpthread linked in, so no
# MinGW DLL has to sit beside the program.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

find_program(ORVELANT_WINE NAMES wine64 PATHS /usr/lib/wine NO_DEFAULT_PATH)
if(NOT ORVELANT_WINE)
  find_program(ORVELANT_WINE NAMES wine64 wine)
endif()
if(ORVELANT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR sh ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${ORVELANT_WINE})
endif()

# No Google Benchmark for this target.
set(ORVELANT_BENCH OFF CACHE BOOL "Build the benchmarks when Google Benchmark is found")
