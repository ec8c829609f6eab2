# A run shaped through the renderer's shaper beside hb_shape over hb-ft on the same text
# and face.
if(TARGET quor_text)
  find_package(harfbuzz CONFIG REQUIRED)
  find_package(Freetype REQUIRED)
  folimor_add_bench(shaping_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/shaping_bench.cpp
                    LIBS quor_renderer harfbuzz::harfbuzz Freetype::Freetype)
endif()
