# Words hyphenated from the layout's characters beside libhyphen hyphenating the same
# lower-case words with the same en-US dictionary.
if(TARGET quor_hyphen)
  folimor_add_bench(quor_hyphenation_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/hyphenation_bench.cpp LIBS quor_renderer)
  add_dependencies(quor_hyphenation_bench quor_hyphen_dictionaries)
  target_compile_definitions(quor_hyphenation_bench PRIVATE QUOR_HYPHEN_DICTIONARY_DIR="${QUOR_HYPHEN_DICTIONARY_DIR}")
endif()
