folimor_add_bench(worditerator_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/worditerator_bench.cpp
                  LIBS sdk_digitalbook)
