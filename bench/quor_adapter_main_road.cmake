# A converted PDF book opened and drawn by a plug-in host on a pbuffer, 5 and 500 pages, beside
# the PDF layer's render of the same page; the 500-page book's memory after paging through it.
if(TARGET quor_adapter AND TARGET conversion)
  folimor_add_bench(quor_adapter_main_road_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_adapter_main_road_bench.cpp ${CMAKE_SOURCE_DIR}/pdfwrapper/tests/PdfWriter.cpp
    LIBS quor_adapter quor_adapter_testing conversion pdfwrapper GLWorks)
  target_include_directories(quor_adapter_main_road_bench PRIVATE ${CMAKE_SOURCE_DIR}/pdfwrapper/tests)
endif()
