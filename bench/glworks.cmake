# Texture uploads through the loader thread beside the same uploads made synchronously, and
# the cost of queueing one request. GL benchmarks are run alone.
if(TARGET GLWorks)
  find_package(OpenGL REQUIRED COMPONENTS EGL)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GLES2 REQUIRED IMPORTED_TARGET glesv2)
  folimor_add_bench(glworks_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/glworks_bench.cpp
                    LIBS GLWorks OpenGL::EGL PkgConfig::GLES2)
endif()
