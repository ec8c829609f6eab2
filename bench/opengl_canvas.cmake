# The OpenGL canvas drawing 1000 blended 256 x 256 quads through drawTexture beside a raw GL
# loop of the same draws; the image helper resampling a 2480 x 3508 page to 1000 x 1414
# with 2 workers beside 1. Run alone.
if(TARGET quor_graphics)
  find_package(OpenGL REQUIRED COMPONENTS EGL)
  folimor_add_bench(opengl_canvas_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/opengl_canvas_bench.cpp
                    LIBS quor_renderer GLWorks OpenGL::EGL)
endif()
