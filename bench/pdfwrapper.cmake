# PDF access layer against MuPDF called directly on the same generated file.
if(TARGET pdfwrapper_testing)
  folimor_add_bench(pdfwrapper_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pdfwrapper_bench.cpp
            ${CMAKE_SOURCE_DIR}/pdfwrapper/tests/PdfWriter.cpp
    LIBS pdfwrapper_testing)
  target_include_directories(pdfwrapper_bench PRIVATE ${CMAKE_SOURCE_DIR}/pdfwrapper/tests)
endif()
