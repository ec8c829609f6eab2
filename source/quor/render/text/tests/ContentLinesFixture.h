// Paragraphs of a section flow laid out by a text content through the root's paragraph
// engine, over the fixed font of LineFixture.h.
#ifndef QUOR_RENDER_TEXT_TESTS_CONTENTLINESFIXTURE_H
#define QUOR_RENDER_TEXT_TESTS_CONTENTLINESFIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "PropertyList.h"
#include "SharedUnicodeBuf.h"
#include "Structure.h"
#include "interface/Composition.h"
#include "render/container/ContentFlow.h"
#include "render/container/LayoutResult.h"
#include "render/container/TextContent.h"
#include "render/container/TextLine.h"
#include "render/container/tests/BlockFlowOwner.h"
#include "render/text/tests/LineFixture.h"

namespace quor_test {

namespace sym = quorsdk;
using StructurePtr = quorsdk::SharedPtr<quorsdk::IStructure>;

// The fixed font's text steps with the root's paragraph engine.
class RootedLineFonts : public LineFonts {
public:
    bool layoutParagraph(quor::__RenderParagraph &paragraph, quor::TextContent &content) override
    {
        ++paragraphs;
        if (paragraphs == abortAt && content.getPassFlow()) content.getPassFlow()->getOwner()->abort();
        return quor::rootFontServices().layoutParagraph(paragraph, content);
    }
    int paragraphs = 0;
    // The paragraph before whose lines the layout is aborted; 0: none.
    int abortAt = 0;
};

class ContentLinesTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        quor::initTextLayoutGlobals();
        quor::Services set;
        set.fonts = &fonts;
        installer.reset(new quor::ScopedServices(set));
        owner = quor_test::BlockFlowOwner::make();
        root = StructurePtr(new quorsdk::Structure(nullptr, 0));
        root->setType(sym::kSym_container);
    }
    void TearDown() override
    {
        text.reset();
        installer.reset();
        quor::destroyTextLayoutGlobals();
        PropertyTest::TearDown();
    }
    // A left-aligned paragraph of the text in the fixed font's size and line height.
    StructurePtr paragraph(const char *utf8, const quor_test::ItemProperties &more = {})
    {
        return paragraphIn(root, utf8, more);
    }
    StructurePtr paragraphIn(const StructurePtr &parent, const char *utf8,
                             const quor_test::ItemProperties &more = {})
    {
        quor_test::ItemProperties properties = {{sym::kSym_font_size, number(20)},
                                                {sym::kSym_line_height, number(20)},
                                                {sym::kSym_line_height_fit, quorsdk::PropertyValue::makeFalse()},
                                                {sym::kSym_text_alignment, symbol(sym::kSym_left)}};
        properties.insert(properties.end(), more.begin(), more.end());
        StructurePtr s =
            quor_test::BlockFlowOwner::addItem(parent, sym::kSym_text, properties, static_cast<sym::SymbolID>(++ids));
        quorsdk::SharedUnicodeBuf buf;
        buf.assign(utf8, static_cast<int32_t>(std::char_traits<char>::length(utf8)), quorsdk::SharedUnicodeBuf::kUtf8);
        s->addTextElement(buf);
        return s;
    }
    // The paragraph's first character embeds the component of the name.
    static void embedAtStart(const StructurePtr &paragraph, sym::SymbolID component)
    {
        quorsdk::SharedPtr<quorsdk::EventsVector> events(new quorsdk::EventsVector);
        quorsdk::EventsData event;
        event.offset.tagged.setWord(0);
        event.length.tagged.setWord(1);
        event.style = quorsdk::__PropertyList::create(nullptr);
        event.style->setProperty(sym::kSym_embed, symbol(component), false);
        events->push_back(event);
        paragraph->setStyleEvents(events);
    }
    // Lays the flow out in a content of the width and height.
    quor::LayoutResult layOut(float width, float height)
    {
        flow = std::make_shared<quor::__ContentFlowIterator>(owner, quor::kDefaultFlowKey, root);
        return layOutNext(width, height);
    }
    // Lays the rest of the flow out in a new content of the width and height.
    quor::LayoutResult layOutNext(float width, float height)
    {
        text.reset(quor::TextContent::create(StructurePtr(), node()));
        text->setParent(&parent);
        text->setId(1000);
        text->layout(width, height, nullptr, nullptr);
        quor::LayoutResult result;
        text->doLayout(result, nullptr, flow);
        return result;
    }
    std::vector<quor::TextLine *> lines() const
    {
        std::vector<quor::TextLine *> out;
        for (quor::Container *child : text->getChildren())
            if (child->isTextLine()) out.push_back(static_cast<quor::TextLine *>(child));
        return out;
    }

    RootedLineFonts fonts;
    std::unique_ptr<quor::ScopedServices> installer;
    quor::Container parent{quor::RenderPropertyListPtr()};
    std::shared_ptr<quor_test::BlockFlowOwner> owner;
    std::shared_ptr<quor::__ContentFlowIterator> flow;
    StructurePtr root;
    std::unique_ptr<quor::TextContent> text;
    int ids = 0;
};

}  // namespace quor_test

#endif
