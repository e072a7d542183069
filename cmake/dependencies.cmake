# Looks for every library and tool the chosen parts of the build need, all
# before stopping, so that one message names every missing Debian package
# and the line that installs them. Sets ORVELANT_CLI11_DIR, ORVELANT_JSON_DIR
# and ORVELANT_BOOST_DIR for the batch program, and OpenSSL::Crypto off Windows.
set(ORVELANT_MISSING_REQUIRED)
set(ORVELANT_MISSING_OPTIONAL)
set(ORVELANT_MISSING_REQUIRED_LINES)
set(ORVELANT_MISSING_OPTIONAL_LINES)

# orvelant_missing(REQUIRED|OPTIONAL package what): one line of the message
# (no semicolon in what: it would split the line).
macro(orvelant_missing kind package what)
  list(APPEND ORVELANT_MISSING_${kind} ${package})
  string(LENGTH "${package}" length)
  math(EXPR pad "20 - ${length}")
  string(REPEAT " " ${pad} spaces)
  list(APPEND ORVELANT_MISSING_${kind}_LINES "    ${package}${spaces}${what}")
endmacro()

if(ORVELANT_BATCH)
  # Header-only; looked for in the host's include folder even in a cross
  # build, where they are linked into an include folder of their own.
  find_path(ORVELANT_CLI11_DIR CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  find_path(ORVELANT_JSON_DIR nlohmann/json.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  find_path(ORVELANT_BOOST_DIR boost/math/distributions/students_t.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH)
  if(NOT ORVELANT_CLI11_DIR)
    orvelant_missing(REQUIRED libcli11-dev "CLI11, for orvelant-batch")
  endif()
  if(NOT ORVELANT_JSON_DIR)
    orvelant_missing(REQUIRED nlohmann-json3-dev "nlohmann/json, for orvelant-batch")
  endif()
  if(NOT ORVELANT_BOOST_DIR)
    orvelant_missing(REQUIRED libboost-dev "Boost.Math, for orvelant-batch")
  endif()
  # SHA-256 of the inputs: Windows has it in BCrypt, elsewhere OpenSSL's libcrypto.
  if(NOT WIN32)
    find_package(OpenSSL QUIET COMPONENTS Crypto)
    if(NOT OpenSSL_FOUND OR NOT TARGET OpenSSL::Crypto)
      orvelant_missing(REQUIRED libssl-dev "OpenSSL's libcrypto (SHA-256), for orvelant-batch")
    endif()
    # The name the library is opened by at run time: its soname.
    string(REGEX MATCH "^([0-9]+)\\.([0-9]+)" _ "${OPENSSL_VERSION}")
    if(APPLE)
      set(ORVELANT_LIBCRYPTO "libcrypto.${CMAKE_MATCH_1}.dylib")
    elseif(CMAKE_MATCH_1 GREATER_EQUAL 3)
      set(ORVELANT_LIBCRYPTO "libcrypto.so.${CMAKE_MATCH_1}")
    else()
      set(ORVELANT_LIBCRYPTO "libcrypto.so.${CMAKE_MATCH_1}.${CMAKE_MATCH_2}")
    endif()
    # The package that holds it, for the Debian package's dependencies
    # (dpkg-shlibdeps sees only what is linked).
    get_filename_component(_crypto_real "${OPENSSL_CRYPTO_LIBRARY}" REALPATH)
    find_program(ORVELANT_DPKG dpkg)
    if(ORVELANT_DPKG)
      execute_process(COMMAND ${ORVELANT_DPKG} -S "${_crypto_real}" OUTPUT_VARIABLE _owner ERROR_QUIET
        OUTPUT_STRIP_TRAILING_WHITESPACE)
      string(REGEX MATCH "^[^:,]+" ORVELANT_LIBCRYPTO_PACKAGE "${_owner}")
    endif()
  endif()
endif()

if(ORVELANT_TESTS)
  if(CMAKE_CROSSCOMPILING)
    # No GoogleTest package for the target system: it is built from Debian's sources.
    set(ORVELANT_GTEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest sources for cross builds")
    if(NOT EXISTS ${ORVELANT_GTEST_SOURCE_DIR}/CMakeLists.txt)
      orvelant_missing(REQUIRED googletest "GoogleTest sources, built for the tests")
    endif()
  else()
    find_package(GTest QUIET)
    if(NOT GTest_FOUND)
      orvelant_missing(REQUIRED libgtest-dev "GoogleTest, for the tests")
    endif()
    # Tools some tests run on the host; without them those tests skip.
    find_program(ORVELANT_RSVG_CONVERT rsvg-convert)
    find_program(ORVELANT_GROFF groff)
    find_program(ORVELANT_MANDOC mandoc)
    if(NOT ORVELANT_RSVG_CONVERT)
      orvelant_missing(OPTIONAL librsvg2-bin "rsvg-convert: the figure rendering tests skip without it")
    endif()
    if(NOT ORVELANT_GROFF)
      orvelant_missing(OPTIONAL groff-base "groff: the manual-page test skips without it")
    endif()
    if(NOT ORVELANT_MANDOC)
      orvelant_missing(OPTIONAL mandoc "mandoc: the manual-page test lints with groff alone")
    endif()
  endif()
endif()

if(ORVELANT_BENCH AND NOT CMAKE_CROSSCOMPILING)
  find_package(benchmark QUIET)
  if(NOT benchmark_FOUND)
    orvelant_missing(OPTIONAL libbenchmark-dev "Google Benchmark: bench/ is not built without it")
  endif()
endif()

if(ORVELANT_MISSING_REQUIRED OR ORVELANT_MISSING_OPTIONAL)
  set(text "Debian packages not installed:\n")
  if(ORVELANT_MISSING_REQUIRED)
    list(JOIN ORVELANT_MISSING_REQUIRED_LINES "\n" lines)
    string(APPEND text "  needed:\n${lines}\n")
  endif()
  if(ORVELANT_MISSING_OPTIONAL)
    list(JOIN ORVELANT_MISSING_OPTIONAL_LINES "\n" lines)
    string(APPEND text "  optional:\n${lines}\n")
  endif()
  set(all ${ORVELANT_MISSING_REQUIRED} ${ORVELANT_MISSING_OPTIONAL})
  list(JOIN all " " all)
  string(APPEND text "  Install them as root with\n    apt-get install ${all}\n"
    "  or everything the build, the tests and the checks use with\n    scripts/install-deps\n")
  if(ORVELANT_MISSING_REQUIRED)
    string(APPEND text "  orvelant itself needs none of them: -DORVELANT_BATCH=OFF builds it alone\n"
      "  (without orvelant-batch, the tests, the benchmarks and the fuzz targets),\n"
      "  -DORVELANT_TESTS=OFF leaves out the tests only.\n")
    message(FATAL_ERROR "${text}")
  endif()
  message(STATUS "${text}")
endif()
