# The marginal bands of one frame (two cleared bands, six textured cells) beside the same six
# textures drawn by the box renderer alone. GL benchmarks are run alone.
if(TARGET quor_adapter)
  find_package(OpenGL REQUIRED COMPONENTS EGL)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GLES2 REQUIRED IMPORTED_TARGET glesv2)
  folimor_add_bench(quor_marginals_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_marginals_bench.cpp
                    LIBS quor_adapter GLWorks OpenGL::EGL PkgConfig::GLES2)
  target_include_directories(quor_marginals_bench PRIVATE ${PROJECT_SOURCE_DIR}/Plugins/QuorAdapter/adapter/tests)
endif()
