# The page-transition plug-in on the software rasteriser: its drawFrame at 1280 x 800 beside a
# clear plus one full-screen textured quad, and the frames a 300 ms turn presents in a real
# host at 800 x 600. Run alone.
if(TARGET SwipeTurnPlugin AND TARGET GLWorks)
  find_package(OpenGL REQUIRED COMPONENTS EGL)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GLES2 REQUIRED IMPORTED_TARGET glesv2)
  folimor_add_bench(swipeturn_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/swipeturn_bench.cpp
                    LIBS Core GLWorks OpenGL::EGL PkgConfig::GLES2)
  target_include_directories(swipeturn_bench PRIVATE ${PROJECT_SOURCE_DIR}/swipeturn/src
                             ${PROJECT_SOURCE_DIR}/swipeturn/tests)
  add_dependencies(swipeturn_bench SwipeTurnPlugin)
  target_compile_definitions(swipeturn_bench PRIVATE SWIPETURN_PLUGIN_PATH="$<TARGET_FILE:SwipeTurnPlugin>")
endif()
