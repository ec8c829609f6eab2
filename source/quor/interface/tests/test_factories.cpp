// The content factory table's creators: which container each structure type asks for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "BookFactory.h"
#include "LibraryFixture.h"
#include "render/container/Container.h"
#include "render/container/ContentFactoryTable.h"
#include "render/property/RenderPropertyList.h"

using ::testing::_;
using ::testing::Eq;
using ::testing::Return;

namespace {

// Checks what each registered creator asks of the services when a container is made for a
// structure type. Every test goes through createRegisteredContainer, while the mocks in fakes
// stand in for the services and hand back the address of made, so a test can see that the
// service's own pointer comes out. The registry is shared by the whole process, so SetUp fills it
// and TearDown empties it again around each test.
class FactoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quorsdk::BookFactory::initialize();
        quor::registerContentFactories();
        node = quor::__RenderPropertyList::create(nullptr);
        ASSERT_TRUE(node);
    }
    void TearDown() override
    {
        quor::unregisterContentFactories();
        // The node is dropped while the SDK is still up, the reverse of SetUp, which starts the
        // SDK before making the node.
        node.reset();
        quorsdk::BookFactory::terminate();
    }
    // StrictMock fails a test on a call it did not expect. The set outlives TearDown, so calls
    // made while unregistering count too.
    quor::testing::FakeServiceSet<::testing::StrictMock> fakes;
    quor::RenderPropertyListPtr node;
    quor::Container made;
};

TEST_F(FactoryTest, KnockoutAsksForFixedAndMarksTheContainer)
{
    ::testing::InSequence order;
    // The sequence demands creation first, since the mark goes on the pointer that creation
    // returned.
    EXPECT_CALL(fakes.containers, createLayoutContainer(Eq(node), quorsdk::kSym_fixed)).WillOnce(Return(&made));
    EXPECT_CALL(fakes.containers, markKnockout(&made));
    EXPECT_EQ(quor::createRegisteredContainer(quorsdk::kSym_knockout, node), &made);
}

TEST_F(FactoryTest, SidebarAndContainerAskForNull)
{
    EXPECT_CALL(fakes.containers, createLayoutContainer(Eq(node), quorsdk::kSym_null))
        .Times(2)
        .WillRepeatedly(Return(&made));
    EXPECT_EQ(quor::createRegisteredContainer(quorsdk::kSym_sidebar, node), &made);
    EXPECT_EQ(quor::createRegisteredContainer(quorsdk::kSym_container, node), &made);
}

TEST_F(FactoryTest, ZoomTargetIsHiddenUnlessItSetsItsOwnVisibility)
{
    // The two actions run in call order. The first finds visibility already false when the service
    // is called, and isBool tells that from a property that is merely unset.
    EXPECT_CALL(fakes.containers, createLayoutContainer(_, quorsdk::kSym_null))
        .WillOnce([&](const quor::RenderPropertyListPtr &n, quorsdk::SymbolID) {
            quorsdk::PropertyValue v = n->getProperty(quorsdk::kSym_visibility);
            EXPECT_TRUE(v.isBool() && !v.isTrue());
            return &made;
        })
        .WillOnce([&](const quor::RenderPropertyListPtr &n, quorsdk::SymbolID) {
            EXPECT_TRUE(n->getProperty(quorsdk::kSym_visibility).isTrue());
            return &made;
        });
    EXPECT_EQ(quor::createRegisteredContainer(quorsdk::kSym_zoom_target, node), &made);

    // A fresh list keeps whatever the first call did to node out of the second case, where an
    // explicit true must survive.
    quor::RenderPropertyListPtr shown = quor::__RenderPropertyList::create(nullptr);
    shown->setProperty(quorsdk::kSym_visibility, quorsdk::PropertyValue::makeTrue());
    EXPECT_EQ(quor::createRegisteredContainer(quorsdk::kSym_zoom_target, shown), &made);
}

TEST_F(FactoryTest, ContentTypesMakeTheirContentClass)
{
    using quor::ContentClass;
    const std::pair<quorsdk::SymbolID, ContentClass> table[] = {
        {269, ContentClass::Text},    {537, ContentClass::Component}, {276, ContentClass::List},
        {277, ContentClass::ListItem}, {278, ContentClass::Table},   {279, ContentClass::TableRow},
        {453, ContentClass::Caption}, {596, ContentClass::HorizontalRule}, {272, ContentClass::SVG},
        {271, ContentClass::Image},   {274, ContentClass::Plugin},
    };
    for (const auto &entry : table) {
        EXPECT_CALL(fakes.content, createContent(entry.second, Eq(node))).WillOnce(Return(&made));
        EXPECT_EQ(quor::createRegisteredContainer(entry.first, node), &made) << entry.first;
    }
    // A type without a creator gives null and reaches no service.
    EXPECT_EQ(quor::createRegisteredContainer(quorsdk::kSym_language, node), nullptr);
}

TEST_F(FactoryTest, RegistryKeepsTheFirstCreatorAndAnswersNullWithoutATable)
{
    // This creator would return null, so getting made below proves that the second registration
    // was ignored.
    quor::registerContainerCreator(quorsdk::kSym_text, [](const quor::RenderPropertyListPtr &) -> quor::Container * {
        return nullptr;
    });
    EXPECT_CALL(fakes.content, createContent(quor::ContentClass::Text, _)).WillOnce(Return(&made));
    EXPECT_EQ(quor::createRegisteredContainer(quorsdk::kSym_text, node), &made);

    quor::unregisterContainerCreator(quorsdk::kSym_text);
    EXPECT_EQ(quor::createRegisteredContainer(quorsdk::kSym_text, node), nullptr);
    // Four layout types and eleven content types make 15 entries, and removing text leaves 14.
    EXPECT_EQ(quor::ContentFactoryTable::ids().size(), 14u);
    quor::destroyContainerRegistry();
    // Image was still registered before the registry went, so this null comes from looking up
    // without a table.
    EXPECT_EQ(quor::createRegisteredContainer(quorsdk::kSym_image, node), nullptr);
}

}  // namespace
