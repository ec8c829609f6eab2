find_package(SQLite3 REQUIRED)
folimor_add_bench(notestorage_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/notestorage_bench.cpp
                  LIBS sdk_notestorage SQLite::SQLite3)
