# The hit test's search beside a brute-force scan of a page's lines.
if(TARGET quor_structure)
  folimor_add_bench(quor_hittest_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_hittest_bench.cpp LIBS quor_renderer)
endif()
