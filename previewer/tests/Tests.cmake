# The previewer's tests live beside the widget library's harness module (<build>/e2e-app),
# whose "plugins" folder the in-process manager starts the platform from.
set(VESKDIRECT_TESTS ${PROJECT_SOURCE_DIR}/veskdirect/tests)
folimor_add_test(previewer_test
  SOURCES ${VESKDIRECT_TESTS}/TestMain.cpp ${VESKDIRECT_TESTS}/SurfacelessWindows.cpp
    tests/test_devices.cpp tests/test_files.cpp tests/test_veskd.cpp tests/test_windows.cpp tests/PreviewerTestSupport.h
  LIBS previewer_veskd glworks_testsupport Qt5::Widgets)
if(TARGET previewer_test)
  target_include_directories(previewer_test PRIVATE ${VESKDIRECT_E2E_INCLUDE} ${VESKDIRECT_TESTS})
  set_target_properties(previewer_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e-app)
  add_dependencies(previewer_test veskdirect_e2e_book)
endif()
