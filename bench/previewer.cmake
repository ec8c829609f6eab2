# The previewer on an X server (an Xvfb of its own unless run with QT_QPA_PLATFORM=xcb):
# previewBook to the first pixel of the page on screen beside the document view widget's
# openBook to its first frame, on the widget tests' harness book.
if(TARGET previewer_veskd AND TARGET veskdirect_e2e_book)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets)
  folimor_add_bench(previewer_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/previewer_bench.cpp
                    LIBS previewer_veskd Qt5::Widgets)
  target_include_directories(previewer_bench PRIVATE ${VESKDIRECT_E2E_INCLUDE})
  set_target_properties(previewer_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e-app)
  add_dependencies(previewer_bench veskdirect_e2e_book)
endif()
