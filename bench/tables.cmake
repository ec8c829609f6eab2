# A 30-row, 200-column table laid out beside the same cells stacked as blocks.
if(TARGET quor_container)
  folimor_add_bench(quor_tables_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/tables_bench.cpp LIBS quor_renderer)
endif()
