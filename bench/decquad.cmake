folimor_add_bench(decquad_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/decquad_bench.cpp LIBS ion)
