# A generated 500-page PDF converted into a new book end to end, beside MuPDF opening and
# measuring the same file, and that followed by SQLite writing the converted rows.
if(TARGET conversion_testing)
  find_package(SQLite3 REQUIRED)
  folimor_add_bench(conversion_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/conversion_bench.cpp
            ${CMAKE_SOURCE_DIR}/pdfwrapper/tests/PdfWriter.cpp
    LIBS conversion_testing SQLite::SQLite3)
  target_include_directories(conversion_bench PRIVATE ${CMAKE_SOURCE_DIR}/pdfwrapper/tests)
endif()
