# Border painting of 500 boxes of mixed styles and radii into a counting canvas, beside the
# same line and corner calls replayed from a prepared list.
if(TARGET quor_container)
  folimor_add_bench(quor_border_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_border_bench.cpp LIBS quor_renderer)
endif()
