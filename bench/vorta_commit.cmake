folimor_add_bench(vorta_commit_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/vorta_commit_bench.cpp LIBS quor_renderer)
