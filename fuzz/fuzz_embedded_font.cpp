// A font over any bytes, embedded in a book: the face the renderer's font engine makes of it
// (its character map over the input's choice of characters, its tables, kerning of glyph
// pairs, instances at two sizes with their glyph metrics, outlines and drawing), then a small
// text book that names it as its font laid out and paged, which shapes and draws its text
// with it.
#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "SimpleIStream.h"
#include "render/font/FontEngine.h"
#include "render/font/SkiaFont.h"

#include "FuzzPages.h"

namespace {

fuzz::BookFolder *g_folder = nullptr;

const char kBook[] =
    "ZunaroDigitalBook\n"
    "font::{location:\"f.ttf\", font_family:\"Fuzz Face\"}\n"
    "section::{section_name:s1, page_templates:[{ulx_id:t1, type:text, story_name:st1}]}\n"
    "storyline::{story_name:st1, content_list:[{type:text, font_family:\"Fuzz Face\", content_list:["
    "\"AVAWAY To fi ffl Wa. \\u00e9\\u00df \\u0627\\u0644\\u0639 \\u4e00 Ta Yo\", "
    "\"Kerning, shaping and glyphs: LT AT VA Te.\"]}]}\n"
    "document_data::{reading_orders:[{reading_order_name:default, sections:[s1]}]}\n";

void face(const uint8_t *data, size_t size, fuzz::Choices &choices)
{
    std::unique_ptr<quor::FontEngine> engine(quor::createSkiaFontEngine());
    quor::__FontEntry entry;
    entry.stream = quorsdk::SharedPtr<quorsdk::__ISimpleIStream>(new quorsdk::__SimpleIStream_Buffer(data, int(size), true));
    engine->createFont(entry, "Fuzz Face");
    quor::Font *font = entry.font.get();
    if (!font) return;
    font->isValid();
    font->getUnitsPerEm();
    std::vector<uint32_t> glyphs;
    for (char32_t c : {U'A', U'V', U'T', U'a', U'f', U'i', U' ', U'\u00e9', U'\u0627', U'\u4e00'})
        glyphs.push_back(font->getGlyphIndex(c));
    for (int i = 0; i < 8; ++i) glyphs.push_back(font->getGlyphIndex(choices.next(0x110000)));
    for (uint32_t tag : {quor::Font::makeTag('k', 'e', 'r', 'n'), quor::Font::makeTag('G', 'S', 'U', 'B'),
                         quor::Font::makeTag('G', 'P', 'O', 'S'), quor::Font::makeTag('c', 'm', 'a', 'p')}) {
        uint32_t length = 0;
        font->getTable(tag, length);
    }
    font->hasOpenTypeLayout();
    font->createShapingFace();
    std::shared_ptr<quor::__AbstractCanvas> canvas = quor::createRGBAImageCanvas(64, 64);
    // Each glyph drawn once a size, at sizes a page uses: a glyph's mask may be 4096 pixels a
    // side, and drawing one costs its whole mask.
    std::set<uint32_t> drawn;
    for (float size : {12.0f, float(8 + choices.next(57))}) {
        drawn.clear();
        quor::FontInstance *instance = font->createInstance(size, quorsdk::kSym_normal, quor::FontSynthesis());
        if (!instance) continue;
        instance->getAscent();
        instance->getDescent();
        instance->getXHeight();
        instance->getCapHeight();
        int32_t box[4];
        instance->getBoundingBox(box);
        for (size_t i = 0; i < glyphs.size(); ++i) {
            float value = 0;
            uint8_t flag = 0;
            font->getKerning(uint16_t(glyphs[i]), uint16_t(glyphs[(i + 1) % glyphs.size()]), value, flag, *instance);
            quor::GlyphMetrics metrics;
            instance->getGlyphMetrics(int32_t(glyphs[i]), metrics);
            float x = 0, y = 0;
            instance->getGlyphContourPoint(int32_t(glyphs[i]), int32_t(choices.next(8)), x, y);
            const int32_t glyph = int32_t(glyphs[i]);
            if (drawn.insert(glyphs[i]).second) instance->drawGlyph(&canvas, &glyph, 8, 40, 0xFF000000u);
        }
        instance->release();
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static fuzz::BookFolder folder;
    g_folder = &folder;
    fuzz::startRenderer(folder);
    g_folder->write("book.ion", kBook, sizeof kBook - 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz::Choices choices(data, size);
    face(data, size, choices);
    g_folder->write("f.ttf", data, size);
    fuzz::pageBook(*g_folder, choices);
    return 0;
}
