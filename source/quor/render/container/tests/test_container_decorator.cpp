// The full-page plug-in decorator: which entries make frames, where the frames go, what it
// holds of the layout arguments, and the provider's entries handed back on every way out.
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "PropertyList.h"
#include "interface/Settings.h"
#include "render/container/ContainerDecorator.h"
#include "render/container/ContentFactoryTable.h"
#include "render/container/ContentFlow.h"
#include "render/container/LayoutState.h"
#include "render/container/PluginContent.h"
#include "render/container/RenderDocPage.h"
#include "render/container/FlexContainer.h"
#include "render/property/tests/PropertyFixture.h"
#include "render/structure/RenderDocSection.h"
#include "services/testing/FakeDocument.h"
#include "services/testing/TreeBuilder.h"

using quor::Container;
using quor::ContentDecorationEntry;
using quor::FixedFormatVortaFullpageDecorator;
using quor::PluginContent;
using quor::testing::TreeBuilder;
namespace sym = quorsdk;

namespace {

// Hands out copies of its entries and counts the arrays not yet given back.
class RecordingProvider : public quor::IContentDecorationDataProvider {
public:
    // Each non-empty answer is a fresh array that the caller must hand to freeDecorations. With no
    // entries the answer is 0 and a null array, and outstanding stays as it was, so nothing is
    // owed back.
    int32_t getDecorations(const quorsdk::Position &, const quorsdk::Position &, ContentDecorationEntry **out) override
    {
        ++queries;
        *out = nullptr;
        if (entries.empty()) return 0;
        *out = new ContentDecorationEntry[entries.size()];
        for (size_t i = 0; i < entries.size(); ++i) (*out)[i] = entries[i];
        ++outstanding;
        return static_cast<int32_t>(entries.size());
    }
    void setListener(quor::IContentDecorationListener *) override {}
    // The count is not needed, since delete[] matches the new[] in getDecorations. A call for an
    // array that was never handed out, even a null one, would take outstanding to -1, so a check
    // for 0 catches a surplus return as well as a forgotten one.
    void freeDecorations(ContentDecorationEntry *given, int32_t) override
    {
        delete[] given;
        --outstanding;
    }
    std::vector<ContentDecorationEntry> entries;
    // Counts every call, including those answered with no entries.
    int queries = 0;
    int outstanding = 0;
};

class ProviderDocument : public quor::testing::FakeDocument {
public:
    // Hands out a borrowed pointer. It is null until the fixture sets it, and a test can set it
    // back to null to stand for a document without decorations.
    quor::IContentDecorationDataProvider *getDecorationProvider() override { return provider; }
    quor::IContentDecorationDataProvider *provider = nullptr;
};

Container *makePlugin(const quor::RenderPropertyListPtr &node) { return PluginContent::create(node); }
// Has the same signature as makePlugin, so it can take its place in the factory table and make the
// creation of a decoration throw.
Container *failToMake(const quor::RenderPropertyListPtr &) { throw std::runtime_error("no plug-in"); }

class DecoratorTest : public quor_test::PropertyTest {
protected:
    void SetUp() override
    {
        PropertyTest::SetUp();
        // Decorations are created through this table, so the plug-in factory has to be registered
        // before a test decorates anything.
        quor::ContentFactoryTable::add(sym::kSym_plugin, &makePlugin);
        document.provider = &provider;
        page = std::make_shared<quor::RenderDocPage>(TreeBuilder::list());
        // The section ties the page to the document, and through it to the provider. A container
        // below this page can reach the entries; one without a parent cannot.
        page->setSection(std::make_shared<quor::__RenderDocSection>(&document, settings,
                                                                    quorsdk::SharedPtr<quorsdk::IDocSection>(), 1));
        page->setContentSize(600, 800);
        target = TreeBuilder::add<Container>(page.get(), {{sym::kSym_layout, symbol(sym::kSym_fixed)},
                                                          {sym::kSym_fixed_width, number(600)},
                                                          {sym::kSym_fixed_height, number(800)}});
        // An id unlike the element ids 100 and 200 in the entries, so a test can tell which of
        // them a decoration took.
        target->setId(31);
        // No layout runs on this container, so its content size is set by hand to match the fixed
        // width and height.
        target->setContentSize(600, 800);
        state = std::make_shared<quor::__LayoutState>(false, quorsdk::SharedPtr<quorsdk::IDigitalBook>(), settings,
                                                      TreeBuilder::list(),
                                                      quorsdk::SharedPtr<quorsdk::__PropertyList>());
        flow = std::make_shared<quor::__ContentFlowIterator>(std::weak_ptr<quor::LayoutFlowOwner>(),
                                                             quor::kUnresolvedFlowKey);
    }
    void TearDown() override
    {
        // The table is reached through static calls and outlives the fixture, so it is emptied
        // here to keep one test's factory from serving the next.
        quor::ContentFactoryTable::destroy();
        PropertyTest::TearDown();
    }
    // The payload pointer is stored as it is, so the text must outlive the entry. The tests pass
    // the fixture's own arrays.
    static ContentDecorationEntry entry(uint32_t type, char *payload, uint32_t start = 100, uint32_t end = 200)
    {
        ContentDecorationEntry e;
        e.type = type;
        e.payload = payload;
        e.start.elementId = start;
        e.end.elementId = end;
        return e;
    }
    // Gives a readable text for each way of having no name, so a failed comparison shows what was
    // found instead of crashing.
    static std::string nameOf(Container *c)
    {
        PluginContent *plugin = dynamic_cast<PluginContent *>(c);
        if (!plugin) return "not a plug-in";
        auto id = std::dynamic_pointer_cast<const quor::DynamicPluginId>(plugin->getPluginId());
        // The null check on c_str() is needed because a std::string must not be built from a null
        // pointer.
        return id && id->getName().c_str() ? id->getName().c_str() : "no name";
    }

    // Writable arrays, because payload is a plain char pointer and a string literal does not
    // convert to one. The sizes count the terminator: five letters and one for "movie".
    char movie[6] = "movie";
    char first[6] = "first";
    char second[7] = "second";
    RecordingProvider provider;
    ::testing::NiceMock<ProviderDocument> document;
    std::shared_ptr<quor::Settings> settings = std::make_shared<quor::Settings>();
    std::shared_ptr<quor::RenderDocPage> page;
    // Not deleted by the fixture, as it was added to the tree below page.
    Container *target = nullptr;
    std::shared_ptr<quor::__LayoutState> state;
    std::shared_ptr<quor::__ContentFlowIterator> flow;
};

TEST_F(DecoratorTest, AnotherTypeOrANullPayloadMakesNothing)
{
    // Types 5 and 7 lie on either side of the accepted 6 and carry a good payload, so only the
    // type can reject them. The last entry has the right type, so only its null payload can.
    const ContentDecorationEntry entries[] = {entry(5, movie), entry(0, movie), entry(7, movie), entry(6, nullptr)};
    FixedFormatVortaFullpageDecorator decorator(target, state, flow);
    EXPECT_EQ(decorator.getPlacementKind(), 6);
    EXPECT_EQ(decorator.getPluginIdKind(), 1);
    for (const ContentDecorationEntry &e : entries) {
        // The four entries differ in type, so the type alone tells which one failed.
        SCOPED_TRACE(e.type);
        EXPECT_EQ(decorator.decorate(e), nullptr);
        EXPECT_EQ(decorator.createDecoration(e), nullptr);
    }
    EXPECT_TRUE(target->getChildren().empty());
}

TEST_F(DecoratorTest, APlacementCoversTheFixedPageWithTheDecoratedId)
{
    FixedFormatVortaFullpageDecorator decorator(target, state, flow);
    const ContentDecorationEntry e = entry(6, movie, 100, 200);
    const quor::Rectangle rect = decorator.getPlacementRect(e);
    EXPECT_FLOAT_EQ(rect.width, 600);
    EXPECT_FLOAT_EQ(rect.height, 800);
    // The result is already a child of target when decorate returns, so the test must not delete
    // it.
    Container *made = decorator.decorate(e);
    ASSERT_NE(made, nullptr);
    ASSERT_EQ(target->getChildren(), std::vector<Container *>{made});
    EXPECT_EQ(made->getParent(), target);
    EXPECT_EQ(made->getKind(), 5u);
    // The id comes from the decorated container, not from the entry's positions.
    EXPECT_EQ(made->getId(), 31u);
    EXPECT_EQ(made->getSymbolProperty(sym::kSym_position, 0), static_cast<quorsdk::SymbolID>(sym::kSym_fixed));
    // An offset that was never set might also resolve to 0, so the test asks first whether top and
    // left were set at all.
    EXPECT_TRUE(made->offsets().isSet(quor::EdgeLengths::kTop));
    EXPECT_TRUE(made->offsets().isSet(quor::EdgeLengths::kLeft));
    EXPECT_FLOAT_EQ(made->resolveOffsetX(), 0);
    EXPECT_FLOAT_EQ(made->resolveOffsetY(), 0);
    EXPECT_FLOAT_EQ(made->getContentWidth(), 600);
    EXPECT_FLOAT_EQ(made->getContentHeight(), 800);
    auto *plugin = dynamic_cast<PluginContent *>(made);
    ASSERT_NE(plugin, nullptr);
    EXPECT_EQ(plugin->getPluginId()->getKind(), 1);
    EXPECT_EQ(nameOf(made), "movie");
    // The entry's range travels to the plug-in, which is how the content knows the positions it
    // stands for.
    EXPECT_EQ(plugin->getStartPosition().elementId, 100u);
    EXPECT_EQ(plugin->getEndPosition().elementId, 200u);
    EXPECT_FLOAT_EQ(plugin->getPluginData().width, 600);
    EXPECT_FLOAT_EQ(plugin->getPluginData().height, 800);
}

TEST_F(DecoratorTest, TheDecoratorHoldsOneReferenceOnEachArgumentWhileItLives)
{
    // The counts are compared with a baseline instead of a literal 1, so other holders do not
    // matter.
    const long states = state.use_count(), flows = flow.use_count();
    {
        FixedFormatVortaFullpageDecorator decorator(target, state, flow);
        EXPECT_EQ(state.use_count(), states + 1);
        EXPECT_EQ(flow.use_count(), flows + 1);
        ASSERT_NE(decorator.decorate(entry(6, movie)), nullptr);
    }
    // The decoration made above is still a child of target here, so equal counts also show that it
    // kept no reference of its own.
    EXPECT_EQ(state.use_count(), states);
    EXPECT_EQ(flow.use_count(), flows);
}

TEST_F(DecoratorTest, APageGetsItsPlacementsInOrderAndTheEntriesGoBack)
{
    // Of the four entries, the second has the wrong type and the third no payload, so two children
    // remain, in the order of the entries.
    provider.entries = {entry(6, first), entry(5, movie), entry(6, nullptr), entry(6, second)};
    const long states = state.use_count(), flows = flow.use_count();
    quor::decorateScaleFitPage(*target, state, flow);
    EXPECT_EQ(provider.queries, 1);
    // The array goes back whole, although two of its entries made nothing.
    EXPECT_EQ(provider.outstanding, 0);
    ASSERT_EQ(target->getChildren().size(), 2u);
    EXPECT_EQ(nameOf(target->getChildren()[0]), "first");
    EXPECT_EQ(nameOf(target->getChildren()[1]), "second");
    EXPECT_EQ(state.use_count(), states);
    EXPECT_EQ(flow.use_count(), flows);
}

TEST_F(DecoratorTest, WithoutAProviderOrASectionThePageIsLeftUndecorated)
{
    // This entry would be accepted, so an empty page can only come from the provider being out of
    // reach.
    provider.entries = {entry(6, movie)};
    document.provider = nullptr;
    quor::decorateScaleFitPage(*target, state, flow);
    EXPECT_TRUE(target->getChildren().empty());
    // With a null parent no tree holds the container, so the test owns it. It has no page above it
    // and so no section to ask.
    std::unique_ptr<Container> alone(TreeBuilder::add<Container>(nullptr, {{sym::kSym_fixed_width, number(600)}}));
    quor::decorateScaleFitPage(*alone, state, flow);
    EXPECT_TRUE(alone->getChildren().empty());
    EXPECT_EQ(provider.queries, 0);
}

TEST_F(DecoratorTest, AFailingCreationStillHandsTheEntriesBack)
{
    // The factory registered in SetUp is removed first, so that failToMake is the one found for
    // the symbol.
    quor::ContentFactoryTable::remove(sym::kSym_plugin);
    quor::ContentFactoryTable::add(sym::kSym_plugin, &failToMake);
    provider.entries = {entry(6, first), entry(6, second)};
    const long states = state.use_count(), flows = flow.use_count();
    // The exception must reach the caller, but the array has to be freed on the way out. The first
    // entry already throws, so no child is left behind.
    EXPECT_THROW(quor::decorateScaleFitPage(*target, state, flow), std::runtime_error);
    EXPECT_EQ(provider.queries, 1);
    EXPECT_EQ(provider.outstanding, 0);
    EXPECT_TRUE(target->getChildren().empty());
    EXPECT_EQ(state.use_count(), states);
    EXPECT_EQ(flow.use_count(), flows);
}

}  // namespace

TEST_F(DecoratorTest, AScaleToFitPageGetsItsPlacementsOnceItsContentIsFitted)
{
    provider.entries = {entry(6, movie)};
    auto *fit = TreeBuilder::add<quor::Scale2FitContainer>(
        page.get(), {{sym::kSym_fixed_width, number(600)}, {sym::kSym_fixed_height, number(800)}});
    // The qualified name calls Container's own version directly, without dispatching to an
    // override in a derived class.
    fit->Container::setContentSize(600, 800);
    quor::LayoutResult out;
    // Nothing here calls the decorator directly: the layout itself has to query the provider,
    // once, and return the array.
    fit->doLayout(out, state, flow);
    EXPECT_EQ(provider.queries, 1);
    EXPECT_EQ(provider.outstanding, 0);
    ASSERT_EQ(fit->getChildren().size(), 1u);
    EXPECT_EQ(nameOf(fit->getChildren()[0]), "movie");
}
