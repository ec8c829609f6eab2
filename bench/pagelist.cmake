# Page-list thumbnails through the loader and the caches, against direct renders, and a
# reopened project's thumbnails from disk against the first load.
if(TARGET tomecore_pages)
  folimor_add_bench(pagelist_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pagelist_bench.cpp ${CMAKE_SOURCE_DIR}/pdfwrapper/tests/PdfWriter.cpp
    LIBS tomecore_pages)
  target_include_directories(pagelist_bench PRIVATE ${CMAKE_SOURCE_DIR}/pdfwrapper/tests)
endif()
