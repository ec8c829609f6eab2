# A page's decoration map beside the range rectangles of the same decorations asked one by one.
folimor_add_bench(quor_decoration_map_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_decoration_map_bench.cpp
                  LIBS quor_renderer)
