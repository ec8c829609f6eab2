folimor_add_bench(text_breaks_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_breaks_bench.cpp LIBS quor_renderer)
