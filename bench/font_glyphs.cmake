# Metrics and 8-bit masks of 10,000 glyphs of DejaVu Sans text (and of every glyph of the
# face once) through gfx::GlyphCache, first pass and cached pass, beside FreeType's own
# FT_Load_Glyph + FT_Render_Glyph of the same glyphs.
if(TARGET gfx)
  find_package(Freetype REQUIRED)
  folimor_add_bench(font_glyphs_bench SOURCES ${CMAKE_CURRENT_LIST_DIR}/font_glyphs_bench.cpp
                    LIBS gfx Freetype::Freetype)
endif()
