folimor_add_bench(pan_zoom_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/pan_zoom_bench.cpp LIBS quor_renderer)
