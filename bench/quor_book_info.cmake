# The book information's stored answers beside the SDK lookups they keep.
if(TARGET quor_adapter)
  folimor_add_bench(quor_book_info_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_book_info_bench.cpp
                    LIBS quor_adapter)
endif()
