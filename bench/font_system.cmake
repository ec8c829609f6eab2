# Cached face look-ups of the font registry beside fontconfig's FcFontMatch of the same
# families, and cached per-character fallback glyphs beside FcFontSort for the character.
if(TARGET quor_font)
  find_package(Fontconfig REQUIRED)
  folimor_add_bench(font_system_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/font_system_bench.cpp
                    LIBS quor_renderer Fontconfig::Fontconfig)
endif()
