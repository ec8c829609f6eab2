# Freeing a chain of page state sets beside freeing as many lone sets.
if(TARGET quor_structure)
  folimor_add_bench(quor_structure_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_structure_bench.cpp
                    LIBS quor_renderer)
endif()
