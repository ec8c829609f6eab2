# In the sanitized build the tests' own code (and the fakes they share) is not optimised: about
# three fifths of that build's time went to compiling test sources, mostly optimising gmock's
# templates, while the time the tests run is spent in the libraries, which keep -Og.
function(folimor_test_code_options name)
  if(FOLIMOR_SANITIZE)
    target_compile_options(${name} PRIVATE -O0)
  endif()
endfunction()

# One precompiled GoogleTest and GoogleMock header shared by every test program: each test
# source otherwise spends about two seconds parsing them. The header only serves sources
# compiled with the same code generation options, so test sources all compile as PIC (as the
# ones using Qt must). CMake passes -Winvalid-pch: a mismatch is a warning (an error in CI).
function(folimor_use_test_pch name)
  if(NOT TARGET folimor_test_pch)
    add_library(folimor_test_pch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/test_pch.cpp)
    target_link_libraries(folimor_test_pch PRIVATE GTest::gtest GTest::gmock)
    target_precompile_headers(folimor_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
    folimor_test_code_options(folimor_test_pch)
    folimor_pch_compiler_launcher(folimor_test_pch)
  endif()
  target_compile_options(${name} PRIVATE -fPIC)
  folimor_test_code_options(${name})
  target_precompile_headers(${name} REUSE_FROM folimor_test_pch)
  folimor_pch_compiler_launcher(${name})
endfunction()

# ccache caches sources built with a precompiled header only when told to be sloppy about the
# header's #defines, and its preprocessor mode then matches a header that differs from the
# cached one only in a #define (a fresh worktree got the other worktree's header). Its depend
# mode looks objects up by the contents of every header the compiler read, the precompiled one
# included, so only an object built from the same headers is reused.
function(folimor_pch_compiler_launcher name)
  if(CCACHE_PROGRAM)
    set_target_properties(${name} PROPERTIES CXX_COMPILER_LAUNCHER
      "env;CCACHE_SLOPPINESS=pch_defines,time_macros;CCACHE_DEPEND=1;${CCACHE_PROGRAM}")
  endif()
endfunction()

# Test sources compile in batches of several sources per compiler run: the headers they share
# are parsed, and their templates instantiated, once per batch instead of once per source, which
# roughly halves the time of the test build. A source whose file-local names clash with another's
# opts out with set_source_files_properties(<file> PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON).
option(FOLIMOR_UNITY_TESTS "Compile the test sources of a program in batches (unity build)" ON)
set(FOLIMOR_UNITY_BATCH_SIZE 8 CACHE STRING "Test sources per batch in the unity build of the tests")
function(folimor_unity_test_sources name)
  if(FOLIMOR_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON
                                              UNITY_BUILD_BATCH_SIZE ${FOLIMOR_UNITY_BATCH_SIZE})
    # A fixture in a source's anonymous namespace is fine in that source; GCC only warns
    # because the batch includes the source like a header.
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
endfunction()

# The larger libraries compile in batches too, for the same reason: most of a source's time
# there goes to parsing the headers the library's sources share. A source whose file-local names
# clash with another source's in its batch is listed after EXCLUDE and compiles alone.
option(FOLIMOR_UNITY_LIBS "Compile the sources of the larger libraries in batches (unity build)" ON)
function(folimor_unity_library name)
  cmake_parse_arguments(U "" "" "EXCLUDE" ${ARGN})
  if(FOLIMOR_UNITY_LIBS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON
                                              UNITY_BUILD_BATCH_SIZE ${FOLIMOR_UNITY_BATCH_SIZE})
    # GCC's warning only (the fuzz build's clang has none).
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    if(U_EXCLUDE)
      set_source_files_properties(${U_EXCLUDE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endif()
endfunction()

# folimor_add_test(NAME SOURCES src... LIBS lib... [LOCKED_TESTS filter RESOURCE_LOCK lock])
# One GoogleTest executable; every test case runs in its own process under CTest,
# so tests of process-wide state do not see each other. The cases matching the GoogleTest
# filter LOCKED_TESTS hold the CTest resource lock RESOURCE_LOCK (fixed ports, for example).
function(folimor_add_test name)
  if(NOT FOLIMOR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "LOCKED_TESTS;RESOURCE_LOCK" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  folimor_use_test_pch(${name})
  folimor_unity_test_sources(${name})
  # Every case starts its own process: a position-dependent program starts without applying
  # the millions of relocations the sanitizers' data of a test program holds.
  if(FOLIMOR_SANITIZE)
    target_link_options(${name} PRIVATE -no-pie)
  endif()
  # Helpers shared by the tests of every library.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  set(filter)
  if(T_LOCKED_TESTS)
    set(filter TEST_FILTER "-${T_LOCKED_TESTS}")
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests
      TEST_FILTER "${T_LOCKED_TESTS}"
      PROPERTIES ENVIRONMENT "FOLIMOR_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data"
                 RESOURCE_LOCK "${T_RESOURCE_LOCK}")
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests
    ${filter}
    PROPERTIES ENVIRONMENT "FOLIMOR_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
endfunction()

# folimor_add_bench(NAME SOURCES src... LIBS lib...)
function(folimor_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  # The sanitized test build only compiles and links the benchmarks (they are run from the
  # optimised build): their own sources skip the instrumentation, which doubles the compile
  # time, and the optimiser; the libraries they link stay instrumented.
  if(FOLIMOR_SANITIZE)
    target_compile_options(${name} PRIVATE -fno-sanitize=all -O0)
  endif()
  # `cmake --build <dir> --target benchmarks` builds them all.
  if(NOT TARGET benchmarks)
    add_custom_target(benchmarks)
  endif()
  add_dependencies(benchmarks ${name})
endfunction()

# folimor_x_session_test(NAME)
# A test in an X session (xvfb-run): Qt's X platform and Mesa's GLX keep allocations until the
# program ends, which only a full unwind attributes to their libraries (tests/support/lsan.supp).
function(folimor_x_session_test name)
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
    "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0"
    "LSAN_OPTIONS=set:suppressions=${PROJECT_SOURCE_DIR}/tests/support/lsan.supp")
endfunction()

# folimor_x_gl_test(NAME)
# A test in an X session whose document views draw with EGL on their X windows (the test
# script's surfaceless platform has no windows). Mesa's softpipe: llvmpipe's compiled shaders
# deadlock AddressSanitizer's unwinder in an X session.
# Mesa unloads its driver with the last display and loads it again with the next, so the
# addresses of what it keeps at exit come to lie in other libraries and its suppression cannot
# match them: the driver is preloaded, which keeps it loaded for the whole process.
find_file(FOLIMOR_MESA_SWRAST swrast_dri.so
  PATHS /usr/lib/x86_64-linux-gnu/dri /usr/lib/aarch64-linux-gnu/dri /usr/lib64/dri /usr/lib/dri NO_DEFAULT_PATH)
function(folimor_x_gl_test name)
  folimor_x_session_test(${name})
  set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
    "EGL_PLATFORM=set:x11" "GALLIUM_DRIVER=set:softpipe")
  if(FOLIMOR_MESA_SWRAST)
    set_property(TEST ${name} APPEND PROPERTY ENVIRONMENT_MODIFICATION
      "LD_PRELOAD=path_list_prepend:${FOLIMOR_MESA_SWRAST}" "ASAN_OPTIONS=string_append::verify_asan_link_order=0")
  endif()
endfunction()
