folimor_add_bench(bands_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/bands_bench.cpp LIBS quor_renderer)
