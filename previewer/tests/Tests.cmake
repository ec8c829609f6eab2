find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
# Stand-ins of the outside programs the previewer starts or talks to.
add_subdirectory(${PROJECT_SOURCE_DIR}/tests/standins ${CMAKE_BINARY_DIR}/standins)
# The previewer's tests live beside the widget library's harness module (<build>/e2e-app),
# whose "plugins" folder the in-process manager starts the platform from.
set(VESKDIRECT_TESTS ${PROJECT_SOURCE_DIR}/veskdirect/tests)
folimor_add_test(previewer_test
  SOURCES ${VESKDIRECT_TESTS}/TestMain.cpp ${VESKDIRECT_TESTS}/SurfacelessWindows.cpp
    tests/test_devices.cpp tests/test_files.cpp tests/test_veskd.cpp tests/test_windows.cpp tests/PreviewerTestSupport.h
    tests/test_package.cpp tests/test_invoker.cpp tests/test_http.cpp tests/test_server.cpp tests/PeerTestSupport.h
    tests/test_leafweb.cpp
  LIBS previewer_veskd glworks_testsupport Qt5::Widgets PkgConfig::PREVIEWER_MINIZIP Boost::filesystem
  # The cases that listen on or start peers at the fixed ports 8091 and 9004.
  LOCKED_TESTS "FixedPort*:LocalReader*:RenderServer*" RESOURCE_LOCK previewer_ports_8091_9004)
if(TARGET previewer_test)
  target_include_directories(previewer_test PRIVATE ${VESKDIRECT_E2E_INCLUDE} ${VESKDIRECT_TESTS})
  set_target_properties(previewer_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e-app)
  add_dependencies(previewer_test veskdirect_e2e_book standin_ovellogen standin_local_reader standin_server_vesk4 leafweb)
endif()

# The frame on an X server: one Xvfb for the whole program, EGL on its windows.
if(FOLIMOR_BUILD_TESTS)
  add_executable(previewer_test_xvfb ${VESKDIRECT_TESTS}/TestMain.cpp tests/test_frame_xvfb.cpp tests/test_readers_xvfb.cpp)
  target_include_directories(previewer_test_xvfb PRIVATE ${VESKDIRECT_E2E_INCLUDE} ${VESKDIRECT_TESTS}
    ${PROJECT_SOURCE_DIR}/tests/support)
  target_link_libraries(previewer_test_xvfb PRIVATE previewer_veskd GLWorks Qt5::Widgets Qt5::Test GTest::gtest)
  set_target_properties(previewer_test_xvfb PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e-app)
  add_dependencies(previewer_test_xvfb veskdirect_e2e_book standin_ovellogen standin_local_reader standin_server_vesk4)
  find_program(PREVIEWER_XVFB_RUN xvfb-run)
  if(PREVIEWER_XVFB_RUN)
    add_test(NAME previewer_test_xvfb
      COMMAND ${PREVIEWER_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:previewer_test_xvfb>)
    set_tests_properties(previewer_test_xvfb PROPERTIES LABELS "gui;gl" TIMEOUT 180
      ENVIRONMENT_MODIFICATION "EGL_PLATFORM=set:x11;QT_QPA_PLATFORM=set:xcb"
      RESOURCE_LOCK previewer_ports_8091_9004)
  endif()
endif()

# The in-process manager's view of a converted book on an X server.
if(FOLIMOR_BUILD_TESTS)
  add_executable(previewer_pages_test_xvfb ${VESKDIRECT_TESTS}/TestMain.cpp tests/test_veskd_pages_xvfb.cpp
    ${PROJECT_SOURCE_DIR}/pdfwrapper/tests/PdfWriter.cpp)
  target_include_directories(previewer_pages_test_xvfb PRIVATE ${VESKDIRECT_E2E_INCLUDE} ${VESKDIRECT_TESTS}
    ${PROJECT_SOURCE_DIR}/tests/support ${PROJECT_SOURCE_DIR}/pdfwrapper/tests
    ${PROJECT_SOURCE_DIR}/TomeCore/TomeCoreSource/tests)
  target_link_libraries(previewer_pages_test_xvfb PRIVATE previewer_veskd quor_adapter quor_adapter_testing conversion
    pdfwrapper GLWorks Qt5::Widgets Qt5::Test GTest::gtest)
  set_target_properties(previewer_pages_test_xvfb PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/e2e-app)
  add_dependencies(previewer_pages_test_xvfb veskdirect_e2e_book)
  if(PREVIEWER_XVFB_RUN)
    add_test(NAME previewer_pages_test_xvfb
      COMMAND ${PREVIEWER_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:previewer_pages_test_xvfb>)
    set_tests_properties(previewer_pages_test_xvfb PROPERTIES LABELS "gui;gl" TIMEOUT 180
      ENVIRONMENT_MODIFICATION "QT_QPA_PLATFORM=set:xcb")
    folimor_x_gl_test(previewer_pages_test_xvfb)
  endif()
endif()
