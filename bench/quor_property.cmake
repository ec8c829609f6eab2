# Cached metrics of render property lists beside the raw SDK lookup, and the recomputation
# after a style generation bump.
if(TARGET quor_property)
  folimor_add_bench(quor_property_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_property_bench.cpp
                    LIBS quor_renderer)
endif()
