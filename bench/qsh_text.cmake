# The Qsh text of a large vector icon read by the renderer's reader beside strtol and strtof
# run line by line over a terminated copy. The reader's source compiles into the benchmark.
folimor_add_bench(quor_qsh_text_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/qsh_text_bench.cpp
                  ${PROJECT_SOURCE_DIR}/source/quor/graphics/QshText.cpp)
target_include_directories(quor_qsh_text_bench PRIVATE ${PROJECT_SOURCE_DIR}/source/quor)
