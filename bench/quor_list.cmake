# List markers: numeric marker texts for 1 to 100,000 beside snprintf of the same texts.
if(TARGET quor_list)
  folimor_add_bench(quor_list_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_list_bench.cpp LIBS quor_renderer)
endif()
