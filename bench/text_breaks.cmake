# Word and line-break passes over 100 KB of English through the character records in place
# beside the same ICU iterators over a UTF-16 copy, same run.
if(TARGET quor_text)
  folimor_add_bench(text_breaks_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_breaks_bench.cpp LIBS quor_renderer)
endif()
