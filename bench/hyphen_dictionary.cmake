# The compiled en-US hyphenation dictionary read from a resource bundle beside libhyphen
# loading the same patterns from their text file. The bundle is written with the storage
# tests' container builder, which needs GoogleTest.
if(TARGET quor_container AND TARGET GTest::gtest)
  folimor_add_bench(quor_hyphen_dictionary_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/hyphen_dictionary_bench.cpp
                    LIBS quor_renderer GTest::gtest)
  target_include_directories(quor_hyphen_dictionary_bench PRIVATE ${PROJECT_SOURCE_DIR}/libs/StorageLayer/tests)
endif()
