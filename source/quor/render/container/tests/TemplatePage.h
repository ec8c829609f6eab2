// A test that lays a page template out as the first page of a section of a fake document, its
// boxes and images made as plain boxes and blocks.
#ifndef QUOR_TESTS_TEMPLATEPAGE_H
#define QUOR_TESTS_TEMPLATEPAGE_H

#include <memory>

#include "render/container/ContentFactoryTable.h"
#include "render/container/LayoutState.h"
#include "render/container/RenderDocPage.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/structure/AdaptiveLayoutState.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/RenderDocSection.h"
#include "render/structure/tests/SectionTemplates.h"
#include "services/testing/FakeDocument.h"

namespace quor_test {

class TemplatePageTest : public PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        quor::ContentFactoryTable::add(quorsdk::kSym_container, quor::testing::createBox);
        quor::ContentFactoryTable::add(quorsdk::kSym_image, quor::testing::createBlock);
    }
    void TearDown() override
    {
        set.reset();
        page.reset();
        layoutState.reset();
        section.reset();
        quor::ContentFactoryTable::destroy();
        PropertyTest::TearDown();
    }
    // The first page of the template in a view of the size (empty when none was laid out),
    // in a page state set of its own.
    void layOutTemplate(const quorsdk::SharedPtr<quorsdk::IStructure> &root, double viewWidth, double viewHeight)
    {
        section = std::make_shared<quor::__RenderDocSection>(
            &document, settings,
            quor::testing::sectionOf(nullptr, static_cast<quorsdk::SymbolID>(1), {{root, nullptr}}), 1);
        section->getPropertyList()->setProperty(quorsdk::kSym_PRIVATE_view_width, number(viewWidth));
        section->getPropertyList()->setProperty(quorsdk::kSym_PRIVATE_view_height, number(viewHeight));
        layoutState = section->createLayoutState();
        page = layoutState->getPaginator()->layoutNextPage();
        if (page)
            set = std::static_pointer_cast<quor::PageStateSet>(
                quor::PageStateSet::create(page, quor::PageStateSet::StateKey()));
    }

    ::testing::NiceMock<quor::testing::FakeDocument> document;
    std::shared_ptr<quor::Settings> settings = std::make_shared<quor::Settings>();
    std::shared_ptr<quor::__RenderDocSection> section;
    std::shared_ptr<quor::__LayoutState> layoutState;
    std::shared_ptr<quor::RenderDocPage> page;
    std::shared_ptr<quor::PageStateSet> set;
};

}  // namespace quor_test

#endif
