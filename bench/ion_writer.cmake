folimor_add_bench(ion_writer_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/ion_writer_bench.cpp LIBS ion)
