# A PDF-backed page rendered into a bitmap image at 1.5 beside the PDF layer's own render
# of the same page into a plain buffer, same run.
if(TARGET quor_svg)
  folimor_add_bench(pdf_pages_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/pdf_pages_bench.cpp ${CMAKE_SOURCE_DIR}/pdfwrapper/tests/PdfWriter.cpp
    LIBS quor_renderer)
  target_include_directories(pdf_pages_bench PRIVATE ${CMAKE_SOURCE_DIR}/pdfwrapper/tests)
endif()
