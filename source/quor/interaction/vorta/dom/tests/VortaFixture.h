// A book database opened for editing with pages made through the editor's page insertion,
// and a laid-out page over one of its sections: the page container holds one container,
// which holds the root content; containers are test doubles linked to the book's
// structures.
#ifndef QUOR_TESTS_VORTAFIXTURE_H
#define QUOR_TESTS_VORTAFIXTURE_H

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "BookFactory.h"
#include "DocSection.h"
#include "IBookContent.h"
#include "IDBStorage.h"
#include "IDigitalBook.h"
#include "IReadingOrder.h"
#include "ObjectFactory.h"
#include "PageLayouts.h"
#include "PropertyList.h"
#include "StoryLine.h"
#include "TestTempDir.h"
#include "interaction/vorta/dom/EditablePageImpl.h"
#include "interaction/vorta/dom/RenderNode.h"
#include "interaction/vorta/dom/Vorta.h"
#include "interface/Settings.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/RenderDocSection.h"
#include "services/EditableDoc.h"
#include "render/graphics/svg/QshNodes.h"
#include "services/testing/FakeDocument.h"
#include "services/testing/TreeBuilder.h"

namespace vorta_test {

using quor::testing::TestContainer;
using quor::testing::TreeBuilder;
using quorsdk::PropertyValue;
using quorsdk::SharedPtr;

// A vector-image content: its shapes, then one element that stands for a content
// container (no style).
class VectorDouble : public TestContainer, public quor::QshObject {
public:
    explicit VectorDouble(const quor::RenderPropertyListPtr &properties) : TestContainer(properties, 4) {}
    int32_t getElementCount() override { return static_cast<int32_t>(shapes.size()) + 1; }
    const quor::QshShapeStyle *getShapeStyle(int32_t index) override
    {
        return index >= 0 && index < static_cast<int32_t>(shapes.size()) ? &shapes[static_cast<size_t>(index)]
                                                                         : nullptr;
    }
    float getShapeScale(int32_t) override { return 1; }
    float getWidth() override { return 30; }
    float getHeight() override { return 40; }
    std::deque<quor::QshShapeStyle> shapes;  // the shapes cannot move
};

class VortaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quorsdk::BookFactory::initialize();
        SharedPtr<quorsdk::IDBStorage> db;
        ASSERT_EQ(quorsdk::StorageFactory::createStorage(db, dir.path(), "book", quorsdk::kLocalSqlLiteDB, nullptr, 3),
                  0);
        ASSERT_EQ(quorsdk::BookFactory::openWithStorage(book, db), 0);
        ASSERT_EQ(book->getBookContent(content), 0);
        ASSERT_EQ(book->getObjectFactory(factory), 0);
        ON_CALL(document, getBook()).WillByDefault(::testing::Return(book.get()));
    }
    void TearDown() override
    {
        editable.reset();
        page.reset();
        renderSection.reset();
        factory.reset();
        content.reset();
        book.reset();
        quorsdk::BookFactory::terminate();
    }

    // A new page at the end of the reading order; its section id.
    int32_t addPage()
    {
        int32_t id = 0;
        EXPECT_EQ(quor::insertEditablePage(book.get(), id, -1), 0);
        return id;
    }
    SharedPtr<quorsdk::IDocSection> section(int32_t id)
    {
        SharedPtr<quorsdk::IDocSection> out;
        EXPECT_EQ(content->getSection(out, static_cast<quorsdk::SymbolID>(id)), 0);
        return out;
    }
    // The page container structure of the section: its storyline's first structure.
    SharedPtr<quorsdk::IStructure> pageStructure(int32_t id)
    {
        SharedPtr<quorsdk::IDocSection> s = section(id);
        PropertyValue name = s->getPageTemplates().at(0)->getPropertyList()->getProperty(quorsdk::kSym_story_name);
        SharedPtr<quorsdk::IStoryLine> story;
        EXPECT_EQ(content->getStoryLine(story, static_cast<quorsdk::SymbolID>(name.getPayload())), 0);
        return story ? story->getStructure()->getChildren().at(0) : SharedPtr<quorsdk::IStructure>();
    }
    // A new structure appended to the parent, registered.
    SharedPtr<quorsdk::IStructure> addStructure(const SharedPtr<quorsdk::IStructure> &parent)
    {
        SharedPtr<quorsdk::IStructure> made = factory->createStructure();
        made->registerObject();
        parent->appendChild(made);
        return made;
    }

    // A page laid out over the section, with one container under the page container; the
    // model over it.
    void layOut(int32_t sectionId)
    {
        renderSection = std::make_shared<quor::__RenderDocSection>(&document, settings, section(sectionId), 1);
        page = std::make_shared<quor::RenderDocPage>(TreeBuilder::list());
        page->setSection(renderSection);
        page->setBook(book.get());
        frame = TreeBuilder::add(page.get());
        editable = std::make_shared<quor::EditableDocImpl>(page);
    }
    // A container of the kind under the parent, laid out from the structure (none: empty).
    static TestContainer *add(quor::Container *parent, uint32_t kind = 0,
                              const SharedPtr<quorsdk::IStructure> &structure = SharedPtr<quorsdk::IStructure>(),
                              std::initializer_list<TreeBuilder::Property> properties = {})
    {
        TestContainer *made = TreeBuilder::add<TestContainer>(parent, properties, kind);
        if (structure) made->setStructure(structure);
        return made;
    }
    std::shared_ptr<quor::EditablePage> editablePage() { return editable->getPage(0); }

    static PropertyValue number(float value) { return PropertyValue::setNumber(value, quorsdk::kUnitNone); }
    static PropertyValue symbol(quorsdk::SymbolID id) { return PropertyValue::initSymbol(id); }

    folimor_test::TempDir dir{"folimor-vorta"};
    SharedPtr<quorsdk::IDigitalBook> book;
    SharedPtr<quorsdk::IBookContent> content;
    SharedPtr<quorsdk::IObjectFactory> factory;
    ::testing::NiceMock<quor::testing::FakeDocument> document;
    std::shared_ptr<quor::Settings> settings = std::make_shared<quor::Settings>();
    std::shared_ptr<quor::__RenderDocSection> renderSection;
    std::shared_ptr<quor::RenderDocPage> page;
    TestContainer *frame = nullptr;
    std::shared_ptr<quor::EditableDocImpl> editable;
};

}  // namespace vorta_test

#endif
