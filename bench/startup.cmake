# The program started until its welcome window is mapped on an X server, beside a bare Qt main
# window with a menu bar started the same way.
if(TARGET Folimor)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Widgets)
  find_package(X11 REQUIRED)
  add_executable(startup_bare_window ${CMAKE_CURRENT_LIST_DIR}/startup_bare_window.cpp)
  target_link_libraries(startup_bare_window PRIVATE Qt5::Widgets)
  folimor_add_bench(startup_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/startup_bench.cpp LIBS X11::X11)
  # Beside the program, which it starts from its own folder.
  set_target_properties(startup_bench startup_bare_window PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${FOLIMOR_PROGRAM_FOLDER})
  add_dependencies(startup_bench Folimor startup_bare_window)
endif()
