# A generated N-page project opened, saved as and edited in the program's own editor, with
# peak memory, beside converting the same PDF and copying the project folder.
if(TARGET tomecore_qt)
  folimor_add_bench(project_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/project_bench.cpp ${CMAKE_SOURCE_DIR}/pdfwrapper/tests/PdfWriter.cpp
    LIBS tomecore_qt)
  target_include_directories(project_bench PRIVATE ${CMAKE_SOURCE_DIR}/pdfwrapper/tests
    ${CMAKE_SOURCE_DIR}/TomeCore/TomeCoreSource/tests)
endif()
