folimor_add_bench(ion_alloc_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ion_alloc_bench.cpp LIBS ion)
