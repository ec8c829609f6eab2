# Texture uploads (a single 2048 x 2048 texture and a tiled 8192 x 4096 one) beside raw
# glTexImage2D of the same pixels; pushes onto the hand-over queue from 4 threads beside a
# mutex-guarded std::deque. GL benchmarks are run alone.
if(TARGET quor_graphics)
  find_package(OpenGL REQUIRED COMPONENTS EGL)
  folimor_add_bench(quor_graphics_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/quor_graphics_bench.cpp
                    LIBS quor_renderer GLWorks OpenGL::EGL)
endif()
