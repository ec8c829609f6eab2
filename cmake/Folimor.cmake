# folimor_add_test(NAME SOURCES src... LIBS lib...)
# One GoogleTest executable; every test case runs in its own process under CTest,
# so tests of process-wide state do not see each other.
function(folimor_add_test name)
  if(NOT FOLIMOR_BUILD_TESTS)
    return()
  endif()
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
  # Helpers shared by the tests of every library.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/tests
    PROPERTIES ENVIRONMENT "FOLIMOR_TEST_DATA=${CMAKE_CURRENT_SOURCE_DIR}/tests/data")
endfunction()

# folimor_add_bench(NAME SOURCES src... LIBS lib...)
function(folimor_add_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
endfunction()
