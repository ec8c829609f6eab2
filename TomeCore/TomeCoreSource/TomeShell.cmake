# The application's spine (events, application data, context, controller), its Qt views
# (platform factory, welcome screen, about dialog, menu bar, main window) and the program.
find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Test)

add_library(tomecore_app STATIC
  TomeEvents.cpp
  TomeStrings.cpp
  AppContext.cpp
  AppData/AppData.cpp)
target_include_directories(tomecore_app PUBLIC ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/AppData)
target_link_libraries(tomecore_app PUBLIC tomecore_project actions appframework appframework_metrics)

# The controller and the book actions go with the views: they convert PDFs and open the
# previewer.
add_library(tomecore_qt STATIC
  BookActions.cpp
  TomeAppController.cpp
  PlatformQt/QtTomePlatform.cpp
  PlatformQt/QtTomeMenuBar.cpp
  PlatformQt/TomeMainWindow.cpp
  PlatformQt/AboutDialog.cpp
  PlatformQt/DontShowAgainDialog.cpp
  PlatformQt/welcomescreen/WelcomeScreen.cpp
  PlatformQt/QtTomeApplication.cpp
  PlatformQt/TomeListWidget.cpp
  PlatformQt/PageManagerView.cpp
  PlatformQt/DocumentPane/QtDocumentPaneView.cpp
  DocumentPane/DocViewNavigationListener.cpp
  PlatformQt/PageManager/QtGotoPageDialog.cpp
  PlatformQt/tomeres.qrc)
set_target_properties(tomecore_qt PROPERTIES AUTOMOC ON AUTORCC ON)
target_include_directories(tomecore_qt PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/PlatformQt
  ${CMAKE_CURRENT_SOURCE_DIR}/DocumentPane)
# Pages and thumbnails are drawn by the document-view widget library, the previewer's
# in-process view too.
# What draws them is loaded from the program's folder: the plug-ins and the renderer's bundle
# are built with whatever uses the views.
add_dependencies(tomecore_qt QuorAdapter SwipeTurnPlugin quor_resource_bundle)
target_link_libraries(tomecore_qt PUBLIC tomecore_app tomecore_caches Core VeskDirect GLWorks pdfwrapper folimorsdk silq previewer
  previewer_veskd Qt5::Widgets)
# The editor's tool bar and its getting-started pane.
target_sources(tomecore_qt PRIVATE PlatformQt/TomeToolBar.cpp PlatformQt/TomeZoomComboBox.cpp
  PlatformQt/ContextualPaneView.cpp ContextualPane/ContextualPaneController.cpp)
target_include_directories(tomecore_qt PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/ContextualPane)
# The controller converts PDFs into new projects.
target_link_libraries(tomecore_qt PUBLIC tomecore_conversion)

# The program, with the translation catalogue in "locale" beside it.
add_executable(Folimor main.cpp)
target_link_libraries(Folimor PRIVATE tomecore_qt appframework_entry)
set_target_properties(Folimor PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${FOLIMOR_PROGRAM_FOLDER})
add_dependencies(Folimor appframework_catalogue)
add_custom_command(TARGET Folimor POST_BUILD
  COMMAND ${CMAKE_COMMAND} -E make_directory $<TARGET_FILE_DIR:Folimor>/locale
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${APPFRAMEWORK_CATALOGUE} $<TARGET_FILE_DIR:Folimor>/locale/
  VERBATIM)

# Qt keeps some allocations until the process ends; the sanitizer build is told so.
set(TOMECORE_QT_TEST_SUPPORT tests/ShellTestSupport.h
  ${PROJECT_SOURCE_DIR}/AppFramework/AppFrameworkSource/tests/QtLeakSuppressions.cpp)
# Mesa's driver, which draws the document views, is attributed its allocations.
set(TOMECORE_GL_TEST_SUPPORT ${CMAKE_CURRENT_SOURCE_DIR}/tests/GlLeakAttribution.cpp)
find_package(jsoncpp CONFIG REQUIRED)
folimor_add_test(tomecore_test_events SOURCES tests/test_events.cpp ${TOMECORE_QT_TEST_SUPPORT} LIBS tomecore_qt)
folimor_add_test(tomecore_test_appdata SOURCES tests/test_appdata.cpp tests/ShellTestSupport.h
  LIBS tomecore_app JsonCpp::JsonCpp)
folimor_add_test(tomecore_test_shell SOURCES tests/test_shell.cpp ${TOMECORE_QT_TEST_SUPPORT} LIBS tomecore_qt Qt5::Test)
if(TARGET tomecore_test_shell)
  set_target_properties(tomecore_test_shell PROPERTIES AUTOMOC ON)
endif()
folimor_add_test(tomecore_test_application SOURCES tests/test_application.cpp ${TOMECORE_QT_TEST_SUPPORT}
  LIBS tomecore_qt)

# The program under Xvfb with a window manager, started by the README's run command.
find_program(TOMECORE_XVFB_RUN xvfb-run)
find_program(TOMECORE_OPENBOX openbox)
find_program(TOMECORE_XDOTOOL xdotool)
find_program(TOMECORE_IMPORT import)
if(FOLIMOR_BUILD_TESTS AND TOMECORE_XVFB_RUN AND TOMECORE_OPENBOX AND TOMECORE_XDOTOOL AND TOMECORE_IMPORT)
  add_test(NAME tomecore_welcome_screenshot
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/welcome_screenshot.sh $<TARGET_FILE:Folimor> ${PROJECT_SOURCE_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/screenshots)
  set_tests_properties(tomecore_welcome_screenshot PROPERTIES LABELS gui TIMEOUT 120)
endif()
folimor_add_test(tomecore_test_bookactions SOURCES tests/test_bookactions.cpp ${TOMECORE_QT_TEST_SUPPORT}
  LIBS tomecore_qt Qt5::Test)
folimor_add_test(tomecore_test_dontshow SOURCES tests/test_dontshow.cpp ${TOMECORE_QT_TEST_SUPPORT} LIBS tomecore_qt Qt5::Test)
folimor_add_test(tomecore_test_pageview SOURCES tests/test_pageview.cpp ${TOMECORE_QT_TEST_SUPPORT} LIBS tomecore_pages Qt5::Test)
# The drag gesture needs an X server's drag loop.
if(FOLIMOR_BUILD_TESTS AND TOMECORE_XVFB_RUN)
  add_test(NAME tomecore_pageview_drag
    COMMAND ${TOMECORE_XVFB_RUN} -a -s "-screen 0 1280x1024x24" env QT_QPA_PLATFORM=xcb
            $<TARGET_FILE:tomecore_test_pageview> --gtest_filter=PageViewTest.Dragging*)
  set_tests_properties(tomecore_pageview_drag PROPERTIES LABELS gui TIMEOUT 60)
  folimor_x_session_test(tomecore_pageview_drag)
endif()
folimor_add_test(tomecore_test_editorviews SOURCES tests/test_editorviews.cpp ${TOMECORE_QT_TEST_SUPPORT}
  LIBS tomecore_qt Qt5::Test)
folimor_add_test(tomecore_test_bookcommands SOURCES tests/test_bookcommands.cpp ${TOMECORE_QT_TEST_SUPPORT}
  ${TOMECORE_GL_TEST_SUPPORT}
  ${PROJECT_SOURCE_DIR}/pdfwrapper/tests/PdfWriter.cpp LIBS tomecore_qt Qt5::Test)
if(TARGET tomecore_test_bookcommands)
  target_include_directories(tomecore_test_bookcommands PRIVATE ${PROJECT_SOURCE_DIR}/pdfwrapper/tests)
endif()
# A new book, saved, closed and reopened from the recent menu, through the keyboard.
if(FOLIMOR_BUILD_TESTS)
  add_executable(tomecore_project_pages tests/project_pages.cpp)
  target_link_libraries(tomecore_project_pages PRIVATE tomecore_qt)
  # The program's pane and thumbnails beside the PDF layer's renders of their pages.
  add_executable(tomecore_road_pictures tests/road_pictures.cpp tests/PanePictures.h
    ${PROJECT_SOURCE_DIR}/AppFramework/AppFrameworkSource/tests/QtLeakSuppressions.cpp)
  find_package(X11 REQUIRED)
  target_link_libraries(tomecore_road_pictures PRIVATE tomecore_pages GTest::gtest X11::X11)
  target_include_directories(tomecore_road_pictures PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
endif()
find_program(TOMECORE_MUTOOL mutool)
if(FOLIMOR_BUILD_TESTS AND TOMECORE_XVFB_RUN AND TOMECORE_OPENBOX AND TOMECORE_XDOTOOL AND TOMECORE_IMPORT
   AND TOMECORE_MUTOOL)
  add_test(NAME tomecore_book_roundtrip
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/book_roundtrip.sh $<TARGET_FILE:Folimor>
            $<TARGET_FILE:tomecore_project_pages> $<TARGET_FILE:tomecore_road_pictures> ${PROJECT_SOURCE_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/roundtrip)
  # Window focus under Xvfb is lost on a loaded machine: it runs with no other test beside it.
  set_tests_properties(tomecore_book_roundtrip PROPERTIES LABELS gui TIMEOUT 300 RUN_SERIAL TRUE)
  folimor_x_gl_test(tomecore_book_roundtrip)
  # The program started with a PDF, a file that is no PDF and a junk project.
  add_test(NAME tomecore_command_line_open
    COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/tests/command_line_open.sh $<TARGET_FILE:Folimor> ${PROJECT_SOURCE_DIR}
            ${CMAKE_CURRENT_BINARY_DIR}/command_line_open)
  set_tests_properties(tomecore_command_line_open PROPERTIES LABELS gui TIMEOUT 240 RUN_SERIAL TRUE)
  folimor_x_gl_test(tomecore_command_line_open)
endif()

folimor_unity_library(tomecore_qt EXCLUDE TomeAppController.cpp)
