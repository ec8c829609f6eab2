find_package(SQLite3 REQUIRED)
folimor_add_bench(silq_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/silq_bench.cpp LIBS silq SQLite::SQLite3)
