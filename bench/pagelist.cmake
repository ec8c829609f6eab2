# Page-list thumbnails through the loader and the caches, against direct renders, and a
# reopened project's thumbnails from disk against the first load.
if(TARGET tomecore_pages)
  folimor_add_bench(pagelist_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pagelist_bench.cpp ${CMAKE_SOURCE_DIR}/pdfwrapper/tests/PdfWriter.cpp
    LIBS tomecore_pages)
  # Beside the program, whose plug-ins and renderer's bundle its views load.
  set_target_properties(pagelist_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${FOLIMOR_PROGRAM_FOLDER})
  target_include_directories(pagelist_bench PRIVATE ${CMAKE_SOURCE_DIR}/pdfwrapper/tests)
endif()
