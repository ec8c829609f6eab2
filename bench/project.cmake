# A generated N-page project opened, saved as and edited in the program's own editor, with
# peak memory, beside converting the same PDF and copying the project folder. Where the
# display has no window surfaces, pbuffers stand in for them, so the document view draws.
if(TARGET tomecore_qt)
  find_package(OpenGL REQUIRED COMPONENTS EGL)
  folimor_add_bench(project_bench
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/project_bench.cpp ${CMAKE_SOURCE_DIR}/pdfwrapper/tests/PdfWriter.cpp
      ${CMAKE_SOURCE_DIR}/veskdirect/tests/SurfacelessWindows.cpp
    LIBS tomecore_qt OpenGL::EGL ${CMAKE_DL_LIBS})
  # Beside the program, whose plug-ins and renderer's bundle its views load.
  set_target_properties(project_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${FOLIMOR_PROGRAM_FOLDER})
  target_include_directories(project_bench PRIVATE ${CMAKE_SOURCE_DIR}/pdfwrapper/tests
    ${CMAKE_SOURCE_DIR}/TomeCore/TomeCoreSource/tests ${CMAKE_SOURCE_DIR}/veskdirect/tests)
endif()
