// Paragraph preparation over the real text steps: FixedFont instances, or instances of one
// fixture face at the node's size.
#ifndef QUOR_RENDER_TEXT_TESTS_TEXTSTEPSFIXTURE_H
#define QUOR_RENDER_TEXT_TESTS_TEXTSTEPSFIXTURE_H

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "PinnedFonts.h"
#include "graphics/SkiaGraphics.h"
#include "render/container/TextLayout.h"
#include "render/font/SkiaFont.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/text/TextSteps.h"
#include "services/testing/FixedFont.h"

namespace quor_test {

class StepFonts : public quor::TextSteps<quor::DefaultFontServices> {
public:
    quor::FontInstance *getFontInstance(const quor::__RenderPropertyList &node) override
    {
        // computeScaledFontSize() cannot be called on a const node, hence the cast.
        float size = static_cast<float>(const_cast<quor::__RenderPropertyList &>(node).computeScaledFontSize());
        // With a face set, instances come from it at the node's size; otherwise each call makes a
        // new FixedFont. The pointer is borrowed from the fixture, which owns the face.
        if (face) return face->getFontInstance(quor::FontStyle(), size, quorsdk::kSym_normal);
        return new quor::testing::FixedFont(size);
    }
    quor::Font *face = nullptr;
};

// Drives a TextLayout directly, without a paragraph object. A test that wants a real face calls
// useFace() first, since that throws away whatever prepare() has built.
class TextStepsTest : public PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        quor::initTextLayoutGlobals();
        quor::Services set;
        set.fonts = &fonts;
        installer.reset(new quor::ScopedServices(set));
        layout.reset(new quor::TextLayout);
        layout->setOwner(owner);
    }
    void TearDown() override
    {
        // The layout, the base and the source's style ranges are released before the services, and
        // the face goes after all of them, as they may hold font instances made from it.
        layout.reset();
        base.reset();
        source = quor::ParagraphSource();
        installer.reset();
        face.reset();
        quor::destroyTextLayoutGlobals();
        PropertyTest::TearDown();
    }

    // Drops what holds instances of the former face first.
    void useFace(const char *fixture)
    {
        layout.reset(new quor::TextLayout);
        // The owner belongs to one layout object, so the new layout has to be given it again.
        layout->setOwner(owner);
        base.reset();
        source = quor::ParagraphSource();
        face.reset(new quor::SkiaFont(gfx::Typeface::makeFromFile(folimor_test::fontFixture(fixture)), false));
        // Set straight after the old face is replaced, so that the next instance is asked of the
        // new one.
        fonts.face = face.get();
    }

    // Runs built (scripts resolved) under a base of the size; a range over the whole text
    // takes what the callback sets. With format, the glyphs are mapped too.
    void prepare(const std::u32string &text, float size,
                 const std::function<void(quor::__RenderPropertyList &)> &style = nullptr, bool format = true)
    {
        base = node();
        base->setProperty(quorsdk::kSym_font_size, number(size));
        // The base goes in before buildRuns(), which resolves the text against it.
        layout->setBaseProperties(base, quor::RenderPropertyListPtr());
        source.text = text;
        // The source is reused between calls, so a range from an earlier styled call would
        // otherwise apply to this text too.
        source.ranges.clear();
        if (style) {
            quor::RenderPropertyListPtr range = node();
            style(*range);
            // The last character is inclusive: for a text of three characters the range is 0 to 2.
            source.ranges.push_back(quor::StyleRange{0, static_cast<int32_t>(text.size()) - 1, range});
        }
        layout->buildRuns(source, true);
        // Without format the work stops at the runs, for tests that look only at how the text was
        // split.
        if (format) layout->transformText();
    }

    std::vector<int32_t> glyphIds() const
    {
        std::vector<int32_t> out;
        for (int32_t g = 0; g < layout->getGlyphCount(); ++g) out.push_back(layout->glyphs()[g].glyphId);
        return out;
    }
    std::vector<std::pair<int32_t, int32_t>> runRanges() const
    {
        std::vector<std::pair<int32_t, int32_t>> out;
        for (const quor::TextRun &run : layout->runs()) out.emplace_back(run.firstChar, run.lastChar);
        return out;
    }
    quorsdk::PropertyValue text(const char *value)
    {
        // Strings go into the string table of the current base. prepare() sets the base before it
        // runs the style callback, so text() can be used inside one; before any prepare() the
        // table is null.
        return quorsdk::PropertyValue::makeString(base ? base->getStringTable() : nullptr, value,
                                                  static_cast<int32_t>(std::strlen(value)));
    }

    StepFonts fonts;
    std::unique_ptr<quor::SkiaFont> face;
    std::unique_ptr<quor::ScopedServices> installer;
    std::shared_ptr<quor::TextOwnerFlags> owner = std::make_shared<quor::TextOwnerFlags>();
    std::unique_ptr<quor::TextLayout> layout;
    quor::ParagraphSource source;
    quor::RenderPropertyListPtr base;
};

}  // namespace quor_test

#endif
