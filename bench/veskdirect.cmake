# Page-list thumbnails through the widget library's renderer beside the book's own renderer
# drawing into a bare bitmap of the same size: on the widget tests' harness book, and on a
# converted PDF book through the adapter (beside the program, whose plug-ins it loads).
if(TARGET VeskDirect AND TARGET veskdirect_e2e_book)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets)
  folimor_add_bench(veskdirect_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/veskdirect_bench.cpp
                    LIBS VeskDirect Qt5::Widgets)
  target_include_directories(veskdirect_bench PRIVATE ${VESKDIRECT_E2E_INCLUDE})
  # Beside the harness module's "plugins" folder, as the program is beside its own.
  set_target_properties(veskdirect_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e-app)
  add_dependencies(veskdirect_bench veskdirect_e2e_book)
endif()
if(TARGET VeskDirect AND TARGET tomecore_pages)
  folimor_add_bench(veskdirect_pdf_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/veskdirect_pdf_bench.cpp ${CMAKE_SOURCE_DIR}/pdfwrapper/tests/PdfWriter.cpp
    LIBS tomecore_pages VeskDirect pdfwrapper)
  set_target_properties(veskdirect_pdf_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${FOLIMOR_PROGRAM_FOLDER})
  target_include_directories(veskdirect_pdf_bench PRIVATE ${CMAKE_SOURCE_DIR}/pdfwrapper/tests)
  add_dependencies(veskdirect_pdf_bench QuorAdapter quor_resource_bundle)
endif()
