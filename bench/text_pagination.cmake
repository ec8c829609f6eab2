# Paragraphs paginated by the section paginator through text contents, beside the same
# engine calls on the same text without containers.
if(TARGET quor_structure)
  folimor_add_bench(text_pagination_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/text_pagination_bench.cpp
                    LIBS quor_renderer)
endif()
