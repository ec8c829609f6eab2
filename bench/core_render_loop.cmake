# The plug-in host's render loop on the software rasteriser: four full-screen plug-ins on an
# 800 x 600 surface, frame period and pass times, idle CPU, beside a bare paced loop. Run alone.
if(TARGET Core AND TARGET GLWorks)
  find_package(OpenGL REQUIRED COMPONENTS EGL)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(GLES2 REQUIRED IMPORTED_TARGET glesv2)
  folimor_add_bench(core_render_loop_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/core_render_loop_bench.cpp
                    LIBS Core GLWorks OpenGL::EGL PkgConfig::GLES2)
endif()
