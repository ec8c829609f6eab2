# The widget library's tests. The harness module and both test programs live in
# <build>/e2e-app, the module in its "plugins" folder, as beside the program: a relative
# plug-in folder or bundle is taken from the program's folder.
find_package(PkgConfig REQUIRED)
pkg_check_modules(GLES2 REQUIRED IMPORTED_TARGET glesv2)
find_package(Qt5 5.15 REQUIRED COMPONENTS Test)
set(VESKDIRECT_E2E_APP ${CMAKE_BINARY_DIR}/e2e-app)

# The harness: a book parser whose 12-page book makes a real plug-in host (tests/e2e/E2EBook.h).
add_library(veskdirect_e2e_book MODULE tests/e2e/E2EBookModule.cpp)
target_include_directories(veskdirect_e2e_book PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e)
target_link_libraries(veskdirect_e2e_book PRIVATE Core PkgConfig::GLES2)
target_compile_options(veskdirect_e2e_book PRIVATE -fno-gnu-unique)
target_link_options(veskdirect_e2e_book PRIVATE -Wl,--no-undefined)
set_target_properties(veskdirect_e2e_book PROPERTIES PREFIX "" LIBRARY_OUTPUT_DIRECTORY ${VESKDIRECT_E2E_APP}/plugins)
# The include folder of the harness for other libraries' tests (the previewer's).
set(VESKDIRECT_E2E_INCLUDE ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e CACHE INTERNAL "")

# Two one-library plug-in folders for the platform start (Core's loader test plug-in).
set(VESKDIRECT_TEST_PLUGINS ${CMAKE_BINARY_DIR}/veskdirect-plugins)
foreach(folder a b)
  string(TOUPPER ${folder} id)
  add_library(veskdirect_test_plugin_${folder} MODULE ${PROJECT_SOURCE_DIR}/vesk/core/tests/plugins/TestPlugin.cpp)
  target_link_libraries(veskdirect_test_plugin_${folder} PRIVATE Core)
  target_compile_options(veskdirect_test_plugin_${folder} PRIVATE -fno-gnu-unique)
  target_compile_definitions(veskdirect_test_plugin_${folder} PRIVATE TEST_PLUGIN_ID="Folder${id}")
  set_target_properties(veskdirect_test_plugin_${folder} PROPERTIES PREFIX "" OUTPUT_NAME folder${folder}
    LIBRARY_OUTPUT_DIRECTORY ${VESKDIRECT_TEST_PLUGINS}/${folder})
endforeach()

# What needs no window system: the platform start, thumbnails, and a view without GL.
folimor_add_test(veskdirect_test
  SOURCES tests/TestMain.cpp tests/SurfacelessWindows.cpp tests/test_platform.cpp tests/test_thumbnails.cpp
    tests/test_view_nogl.cpp tests/test_view_shown.cpp
  LIBS VeskDirect glworks_testsupport Qt5::Widgets)
target_include_directories(veskdirect_test PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e)
set_target_properties(veskdirect_test PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VESKDIRECT_E2E_APP})
target_compile_definitions(veskdirect_test PRIVATE VESKDIRECT_TEST_PLUGINS="${VESKDIRECT_TEST_PLUGINS}")
add_dependencies(veskdirect_test veskdirect_e2e_book veskdirect_test_plugin_a veskdirect_test_plugin_b)

# The widget on an X server: one Xvfb for the whole program, EGL on its windows.
add_executable(veskdirect_test_xvfb tests/TestMain.cpp tests/test_view_xvfb.cpp)
target_include_directories(veskdirect_test_xvfb PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests/e2e
  ${PROJECT_SOURCE_DIR}/tests/support)
target_link_libraries(veskdirect_test_xvfb PRIVATE VeskDirect GLWorks Qt5::Widgets Qt5::Test GTest::gtest)
set_target_properties(veskdirect_test_xvfb PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VESKDIRECT_E2E_APP})
add_dependencies(veskdirect_test_xvfb veskdirect_e2e_book)
find_program(VESKDIRECT_XVFB_RUN xvfb-run)
if(VESKDIRECT_XVFB_RUN)
  add_test(NAME veskdirect_test_xvfb
    COMMAND ${VESKDIRECT_XVFB_RUN} -a -s "-screen 0 1280x1024x24" $<TARGET_FILE:veskdirect_test_xvfb>)
  # Mesa's softpipe: every resize makes the view a new GL context, and llvmpipe compiles the
  # shaders of each; registering compiled code while AddressSanitizer unwinds every allocation
  # (an X-session test, below) deadlocks inside the system unwinder.
  set_tests_properties(veskdirect_test_xvfb PROPERTIES LABELS "gui;gl" TIMEOUT 120
    ENVIRONMENT_MODIFICATION "EGL_PLATFORM=set:x11;QT_QPA_PLATFORM=set:xcb;GALLIUM_DRIVER=set:softpipe")
  folimor_x_session_test(veskdirect_test_xvfb)
endif()
