# 20,000 anti-aliased cubics at 1280 x 1024 (half of them 2-px dashed) through gfx::Canvas
# beside raw QPainter; a 2000 x 2000 JPEG through quor::decodeImage beside raw libjpeg-turbo
# to BGRA.
if(TARGET quor_renderer AND TARGET gfx)
  find_package(Qt5 5.15 REQUIRED COMPONENTS Gui)
  find_package(JPEG REQUIRED)
  folimor_add_bench(gfx_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/gfx_bench.cpp
                    LIBS quor_renderer gfx Qt5::Gui JPEG::JPEG)
endif()
