# Lines filled and built over a measured 100 KB paragraph in boxes of 300 beside a plain
# greedy break loop over the same advances and flags, same run.
if(TARGET quor_text)
  folimor_add_bench(quor_line_building_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/line_building_bench.cpp
                    LIBS quor_renderer)
endif()
