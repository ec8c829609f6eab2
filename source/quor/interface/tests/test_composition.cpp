// The composition root: installed by initialize over the slots that hold defaults, a
// test's fakes kept, the previous set back after shutdown.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>
#include <sstream>

#include "LibraryFixture.h"
#include "PinnedFonts.h"
#include "core/UIDimensions.h"
#include "graphics/AbstractGraphics.h"
#include "graphics/GLResources.h"
#include "graphics/OpenGLGraphics.h"
#include "graphics/OwnerObjects.h"
#include "interface/Composition.h"
#include "interface/Quor.h"
#include "render/text/LanguageOptions.h"
#include "render/text/LineDrawing.h"
#include "render/text/hyphen/HyphenationSystem.h"
#include "BookFactory.h"
#include "StringTable.h"
#include "render/container/ColorThemes.h"
#include "render/container/ComponentContent.h"
#include "render/container/FlexContainer.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/HorizontalRule.h"
#include "render/container/ListContent.h"
#include "render/container/PluginContent.h"
#include "render/container/RenderDocPage.h"
#include "render/container/Caption.h"
#include "render/container/TableContent.h"
#include "render/container/TableRow.h"
#include "render/container/TextContent.h"
#include "render/annotations/tests/DecorationPage.h"
#include "render/property/RenderPropertyList.h"
#include "render/structure/ComponentViewerFactory.h"
#include "render/structure/RenderDocSection.h"
#include "services/PageEvents.h"
#include "services/testing/FakeDocument.h"
#include "services/testing/FakeServices.h"

namespace {

// Checks which process-wide slots initialize fills and what shutdown leaves in them, then calls
// the root services directly to see what they make and answer. The slots are shared by the whole
// process, so a test that fills one by hand also has to empty it. Tests that build property nodes
// run between BookFactory::initialize and terminate, with an inner block that destroys the nodes
// and containers before terminate runs. The value 1001 is the result the tests expect from a call
// that succeeds.
TEST(CompositionRootTest, InitializeInstallsTheRootOverDefaultsUntilShutdown)
{
    const quor::Services &defaults = quor::defaultServices();
    quor::LibraryConfig config = quor_test::makeConfig();
    ASSERT_EQ(quor::initialize(&config), 1001);
    EXPECT_EQ(quor::services().containers, &quor::rootContainerServices());
    EXPECT_EQ(quor::services().graphics, &quor::rootGraphicsServices());
    EXPECT_EQ(quor::services().interaction, &quor::rootInteractionServices());
    EXPECT_EQ(quor::services().pageEvents, &quor::rootPageEventServices());
    EXPECT_EQ(quor::services().fonts, &quor::rootFontServices());
    EXPECT_EQ(quor::services().resources, &quor::rootResourceServices());
    EXPECT_EQ(quor::services().sdk, defaults.sdk);  // no root class yet
    ASSERT_EQ(quor::shutdown(), 1001);
    EXPECT_EQ(quor::services().containers, defaults.containers);
    EXPECT_EQ(quor::services().graphics, defaults.graphics);
}

// Plays a visited-link source installed by the caller. Only its address is compared, so its answer
// plays no part.
bool neverVisited(quor::TextLine &, const quorsdk::PropertyValue &) { return false; }

TEST(CompositionRootTest, LineDrawingSourcesAreTheRootsFromInitializeToShutdownUnlessOneIsThere)
{
    quor::LibraryConfig config = quor_test::makeConfig();
    ASSERT_EQ(quor::initialize(&config), 1001);
    EXPECT_EQ(quor::getLineHighlightSource(), &quor::rootLineHighlights);
    EXPECT_EQ(quor::getVisitedLinkSource(), &quor::rootLinkVisited);
    ASSERT_EQ(quor::shutdown(), 1001);
    // These two slots are empty outside the library's life, unlike the service slots, which go
    // back to default objects.
    EXPECT_EQ(quor::getLineHighlightSource(), nullptr);
    EXPECT_EQ(quor::getVisitedLinkSource(), nullptr);

    // Only one of the two slots is filled beforehand, which shows that initialize decides for each
    // by itself: this one is kept and the highlight source is still the root's.
    quor::setVisitedLinkSource(&neverVisited);
    ASSERT_EQ(quor::initialize(&config), 1001);
    EXPECT_EQ(quor::getVisitedLinkSource(), &neverVisited);
    EXPECT_EQ(quor::getLineHighlightSource(), &quor::rootLineHighlights);
    ASSERT_EQ(quor::shutdown(), 1001);
    EXPECT_EQ(quor::getVisitedLinkSource(), &neverVisited);
    // Shutdown leaves a source it did not install, so the test clears it; otherwise later tests in
    // the process would find it.
    quor::setVisitedLinkSource(nullptr);
}

TEST(CompositionRootTest, TheUIDimensionTableLivesFromInitializeToShutdown)
{
    quor::LibraryConfig config = quor_test::makeConfig();
    // Before initialize there is no table, and the lookup answers 0 instead of failing.
    EXPECT_EQ(quor::roundedUIDimension(quor::kUIViewerBarHeight, 1200, 1920), 0);
    ASSERT_EQ(quor::initialize(&config), 1001);
    EXPECT_TRUE(quor::uiDimensionsInitialized());
    EXPECT_EQ(quor::roundedUIDimension(quor::kUIViewerBarHeight, 1200, 1920), 117);
    // The same dimension asked for at another size: the result follows the sizes passed in, 117 at
    // 1200 by 1920 and 98 at 1000 by 1000.
    EXPECT_EQ(quor::roundedUIDimension(quor::kUIViewerBarHeight, 1000, 1000), 98);
    ASSERT_EQ(quor::shutdown(), 1001);
    EXPECT_FALSE(quor::uiDimensionsInitialized());
}

// A factory that makes nothing. The test only compares its address with the slot, so both methods
// can return null.
class NoViewers : public quor::ComponentViewerFactory {
public:
    quor::DocRenderImpl *createComponentRender(int32_t, const quor::Rectangle *, bool,
                                               const std::shared_ptr<quor::ViewState> &, const quor::PageResourcePtr &,
                                               const quorsdk::SharedPtr<quorsdk::IReadingOrder> &) override
    {
        return nullptr;
    }
    quor::DocRenderImpl *createImageViewer(int32_t, const char *, const quor::Rectangle *,
                                           const std::shared_ptr<quor::ViewState> &,
                                           const quorsdk::SharedPtr<quorsdk::IReadingOrder> &) override
    {
        return nullptr;
    }
};

TEST(CompositionRootTest, TheRootsViewersAreInstalledFromInitializeToShutdownUnlessAFactoryIsThere)
{
    quor::LibraryConfig config = quor_test::makeConfig();
    // The slot has to be empty at the start: initialize keeps a factory that is already there, and
    // the check for the root's factory would then fail.
    ASSERT_EQ(quor::getComponentViewerFactory(), nullptr);
    ASSERT_EQ(quor::initialize(&config), 1001);
    EXPECT_EQ(quor::getComponentViewerFactory(), &quor::rootComponentViewerFactory());
    ASSERT_EQ(quor::shutdown(), 1001);
    EXPECT_EQ(quor::getComponentViewerFactory(), nullptr);

    NoViewers fake;
    quor::setComponentViewerFactory(&fake);
    ASSERT_EQ(quor::initialize(&config), 1001);
    EXPECT_EQ(quor::getComponentViewerFactory(), &fake);
    ASSERT_EQ(quor::shutdown(), 1001);
    EXPECT_EQ(quor::getComponentViewerFactory(), &fake);
    // The slot holds the address of a local, so it must be emptied before the test returns and the
    // fake is destroyed.
    quor::setComponentViewerFactory(nullptr);
}

TEST(CompositionRootTest, FakesInstalledBeforeInitializeStay)
{
    ::testing::NiceMock<quor::testing::FakeGraphicsServices> graphics;
    // Only the graphics slot is given a fake. The others are left unset, and initialize still
    // treats the containers slot as one it may fill.
    quor::Services fakes;
    fakes.graphics = &graphics;
    // Declared after the fake and the set, so it is destroyed before them.
    quor::ScopedServices installer(fakes);
    quor::LibraryConfig config = quor_test::makeConfig();
    ASSERT_EQ(quor::initialize(&config), 1001);
    EXPECT_EQ(quor::services().graphics, &graphics);
    EXPECT_EQ(quor::services().containers, &quor::rootContainerServices());
    ASSERT_EQ(quor::shutdown(), 1001);
    // Shutdown puts back the set that was there before initialize: the fake for graphics and the
    // default for containers.
    EXPECT_EQ(quor::services().graphics, &graphics);
    EXPECT_EQ(quor::services().containers, quor::defaultServices().containers);
}

TEST(CompositionRootTest, RootForwardsWhatItDoesNotFill)
{
    ::testing::StrictMock<quor::testing::FakeGraphicsServices> graphics;
    // The root forwards to the defaults, never to whatever is installed.
    quor::Services fakes;
    // The mock is strict, so a call reaching it without an expectation fails the test. None is
    // set, which makes the calls below prove that the root does not go through the installed
    // services.
    fakes.graphics = &graphics;
    quor::ScopedServices installer(fakes);
    quor::GraphicsServices &root = quor::rootGraphicsServices();
    EXPECT_FALSE(root.isGLThread());
    // A null graphics context gives a null canvas, so callers have to check the result.
    EXPECT_EQ(root.createCanvas(nullptr, 10, 10), nullptr);
    quor::ContainerServices &containers = quor::rootContainerServices();
    EXPECT_EQ(containers.getLayoutSettings(nullptr), nullptr);
}

TEST(CompositionRootTest, GraphicsMakeVectorCanvasesAndKeepOwnerObjectsWhileInitialised)
{
    quor::GraphicsServices &root = quor::rootGraphicsServices();
    // The canvas writes its operations into this stream as text. It is declared before the canvas
    // and so outlives it.
    std::ostringstream out;
    auto canvas = root.createCanvas(std::make_shared<quor::VectorGC>(&out), 10, 20);
    ASSERT_TRUE(canvas);
    EXPECT_EQ(canvas->getGraphicsKind(), quor::kGraphicsVector);
    // Creating the canvas already writes a line, before anything is drawn.
    EXPECT_EQ(out.str(), "Create Canvas:10:20\n");
    EXPECT_FALSE(root.openPdfDocument(nullptr));

    // Used only for its address, which serves as the owner key; the value is not read.
    int book = 0;
    quor::LibraryConfig config = quor_test::makeConfig();
    ASSERT_EQ(quor::initialize(&config), 1001);
    // The test keeps its own reference, so when a lookup below comes back empty, it is because the
    // entry is gone and not because the object died.
    auto gradient = std::make_shared<quor::AbstractGradient>();
    EXPECT_EQ(quor::addOwnerObject(&book, 1, gradient), gradient);
    quor::services().graphics->releaseOwnerObjects(&book);
    EXPECT_FALSE(quor::findOwnerObject(&book, 1));
    // A second entry, left in place on purpose so that it is shutdown that has to drop it.
    quor::addOwnerObject(&book, 2, gradient);
    ASSERT_EQ(quor::shutdown(), 1001);
    EXPECT_FALSE(quor::findOwnerObject(&book, 2));
    // Once the library is shut down nothing more is stored, and the call returns empty instead of
    // the object passed in.
    EXPECT_FALSE(quor::addOwnerObject(&book, 3, gradient));
}

TEST(CompositionRootTest, GraphicsDrawBorderLinesWithTheDecorationLines)
{
    std::ostringstream out;
    auto canvas = quor::createVectorCanvas(100, 100, std::make_shared<quor::VectorGC>(&out));
    quor::PointF from, to;
    // Both ends lie at y = 5, from x = 0 to x = 40, so the line is horizontal and 40 long.
    from.y = to.y = 5;
    to.x = 40;
    const uint32_t black = 0xFF000000u;
    // The default service reports false, which tells the caller that no line was drawn.
    EXPECT_FALSE(quor::defaultServices().graphics->drawBorderLine(*canvas, from, to, quorsdk::kSym_solid, 2, black, 1));
    // Empties the stream, so that the text searched below comes from the root's call alone.
    out.str(std::string());
    EXPECT_TRUE(quor::rootGraphicsServices().drawBorderLine(*canvas, from, to, quorsdk::kSym_solid, 2, black, 1));
    // The end point is written relative to the start: 40 - 0 and 5 - 5. Searching for a part of
    // the output leaves the details of the stroke open.
    EXPECT_NE(out.str().find("moveTo:0.00:5.00\nrelativeLineTo:40.00:0.00\nstroke:"), std::string::npos) << out.str();
}

TEST(CompositionRootTest, RootMakesContainersByLayoutAndReadsPanZoom)
{
    quorsdk::BookFactory::initialize();
    {
        quor::ContainerServices &containers = quor::rootContainerServices();
        quor::RenderPropertyListPtr node = quor::__RenderPropertyList::create(nullptr);
        // The node's own layout value decides over the kind passed as the second argument:
        // overflow gives a scroll container although fixed is asked for.
        node->setProperty(quorsdk::kSym_layout, quorsdk::PropertyValue::initSymbol(quorsdk::kSym_overflow));
        std::unique_ptr<quor::Container> scroll(containers.createLayoutContainer(node, quorsdk::kSym_fixed));
        EXPECT_NE(dynamic_cast<quor::ScrollContainer *>(scroll.get()), nullptr);
        std::unique_ptr<quor::Container> fixed(
            containers.createLayoutContainer(quor::__RenderPropertyList::create(nullptr), quorsdk::kSym_fixed));
        // A node without a layout value takes the kind from the argument, and the container
        // remembers it.
        auto *standard = dynamic_cast<quor::StandardContainer *>(fixed.get());
        ASSERT_NE(standard, nullptr);
        EXPECT_EQ(standard->getLayoutKind(), quorsdk::kSym_fixed);
        containers.markKnockout(fixed.get());
        EXPECT_TRUE(fixed->getFlags() & quor::Container::kKnockout);

        quor::RenderDocPage page(quor::__RenderPropertyList::create(nullptr));
        auto *zoomable = new quor::Container(quor::__RenderPropertyList::create(nullptr));
        zoomable->setParent(&page);
        page.addChild(zoomable);
        // A child without a pan and zoom handler does not count as zoomed.
        EXPECT_FALSE(containers.isPageZoomed(page));
        zoomable->attachPanZoomHandler();
        // The zoom is set on the child while the question is put to the page, so the answer has to
        // come from looking into the page's children.
        zoomable->getPanZoomHandler()->zoomTo(2.0);
        EXPECT_TRUE(containers.isPageZoomed(page));
        // No document view: no pan/zoom container, the identity.
        EXPECT_EQ(containers.getPanZoomTransform(page).kind, quor::QuorTransform::kIdentity);
        quor::PageEventServices &events = quor::rootPageEventServices();
        EXPECT_TRUE(events.isZoomed(page));
        // Null although the child has a handler, so a page that reports being zoomed may still
        // have no handler to return.
        EXPECT_EQ(events.getPanZoomHandler(page), nullptr);
        // Back at 1.0 the page counts as not zoomed even though the handler is still attached; it
        // is the zoom that matters, not the handler's presence.
        zoomable->getPanZoomHandler()->zoomTo(1.0);
        EXPECT_FALSE(events.isZoomed(page));
        EXPECT_FALSE(containers.isPageZoomed(page));
    }
    quorsdk::BookFactory::terminate();
}

TEST(CompositionRootTest, RootResolvesLengthsAndMakesThemes)
{
    quorsdk::BookFactory::initialize();
    {
        quor::RenderPropertyListPtr node = quor::__RenderPropertyList::create(nullptr);
        ASSERT_TRUE(node);
        // A point is 1/72 inch, so at 144 dpi 10 points come to 10 * 144 / 72 = 20 pixels.
        node->setDpi(144);
        quor::ContainerServices &containers = quor::rootContainerServices();
        EXPECT_FLOAT_EQ(containers.resolveLength(*node, quorsdk::PropertyValue::setNumber(10, quorsdk::kUnitPoint), 0),
                        20);
        // A percentage is taken of the last argument: 10 percent of 300 is 30. The point length
        // above gets 0 there and does not depend on it.
        EXPECT_FLOAT_EQ(containers.resolveLength(*node, quorsdk::PropertyValue::setNumber(10, quorsdk::kUnitPercent), 300),
                        30);
    }
    quorsdk::BookFactory::terminate();
    // Made after terminate, so a theme does not need the book factory to be running.
    auto theme = quor::rootGraphicsServices().createColorTheme(0);
    EXPECT_NE(dynamic_cast<quor::DefaultColorTheme *>(theme.get()), nullptr);
    // An unknown theme number gives null and not the default theme.
    EXPECT_EQ(quor::rootGraphicsServices().createColorTheme(6), nullptr);
}

TEST(CompositionRootTest, GraphicsKeepTheGLThreadsUntilShutdown)
{
    quor::GraphicsServices &root = quor::rootGraphicsServices();
    quor::LibraryConfig config = quor_test::makeConfig();
    ASSERT_EQ(quor::initialize(&config), 1001);
    // Initialize alone does not make the calling thread a GL thread.
    EXPECT_FALSE(root.isGLThread());
    root.flushGLResources();  // a flush registers its thread, with or without a GL context
    EXPECT_TRUE(root.isGLThread());
    EXPECT_TRUE(quor::isGLThread());
    EXPECT_TRUE(quor::lowMemoryWarning());
    // Clearing the registry also changes the free function's answer, so both read the same record.
    root.clearGLThreadRegistry();
    EXPECT_FALSE(quor::isGLThread());

    // Registers the thread again; without this the check after shutdown would pass because of the
    // clearing above and would say nothing about shutdown.
    root.flushGLResources();
    ASSERT_EQ(quor::shutdown(), 1001);
    EXPECT_FALSE(quor::isGLThread());

    // No image helper yet: the record stays empty.
    quor::ResampledCopy copy;
    const uint8_t pixels[16] = {};
    root.createResampledCopy(copy, pixels, 2, 2, 100, 200, 0, false);
    EXPECT_EQ(copy.name, 0u);
    EXPECT_FALSE(copy.buffers[0]);
}

TEST(CompositionRootTest, RootMakesTextContentsAndCaptions)
{
    quorsdk::BookFactory::initialize();
    {
        // The content services are called directly, without initialize; the book factory is what
        // the nodes need.
        quor::ContentServices &root = quor::rootContentServices();
        quor::RenderPropertyListPtr node = quor::__RenderPropertyList::create(nullptr);
        std::unique_ptr<quor::Container> text(root.createContent(quor::ContentClass::Text, node));
        ASSERT_TRUE(text);
        // Text and caption both report kind 9, so the kind cannot tell them apart and the casts do
        // the checking.
        EXPECT_EQ(text->getKind(), 9u);
        EXPECT_NE(dynamic_cast<quor::TextContent *>(text.get()), nullptr);
        // Pointer equality: the container holds the very node it was given, so a later change to
        // the node is seen by both.
        EXPECT_EQ(text->getRenderProperties(), node);
        std::unique_ptr<quor::Container> caption(root.createContent(quor::ContentClass::Caption, node));
        ASSERT_TRUE(caption);
        EXPECT_EQ(caption->getKind(), 9u);
        EXPECT_NE(dynamic_cast<quor::Caption *>(caption.get()), nullptr);
        EXPECT_EQ(caption->getRenderProperties(), node);
        // A null name opens no bundle and gives an empty result.
        EXPECT_FALSE(root.openResourceBundle(nullptr));
    }
    quorsdk::BookFactory::terminate();
}

TEST(CompositionRootTest, RootMakesComponentContents)
{
    quorsdk::BookFactory::initialize();
    {
        quor::RenderPropertyListPtr node = quor::__RenderPropertyList::create(nullptr);
        std::unique_ptr<quor::Container> component(
            quor::rootContentServices().createContent(quor::ContentClass::Component, node));
        ASSERT_TRUE(component);
        // Kind 0 is not particular to components, as a table reports it too; code that needs the
        // exact class has to use a cast.
        EXPECT_EQ(component->getKind(), 0u);
        EXPECT_NE(dynamic_cast<quor::ComponentContent *>(component.get()), nullptr);
        EXPECT_EQ(component->getRenderProperties(), node);
    }
    quorsdk::BookFactory::terminate();
}

TEST(CompositionRootTest, RootMakesPluginFrames)
{
    quorsdk::BookFactory::initialize();
    {
        quor::RenderPropertyListPtr node = quor::__RenderPropertyList::create(nullptr);
        std::unique_ptr<quor::Container> plugin(
            quor::rootContentServices().createContent(quor::ContentClass::Plugin, node));
        ASSERT_TRUE(plugin);
        // Kind 5 is what callers see, and the cast below confirms the class behind it.
        EXPECT_EQ(plugin->getKind(), 5u);
        EXPECT_NE(dynamic_cast<quor::PluginContent *>(plugin.get()), nullptr);
        EXPECT_EQ(plugin->getRenderProperties(), node);
    }
    quorsdk::BookFactory::terminate();
}

TEST(CompositionRootTest, RootMakesListsListItemsAndRules)
{
    quorsdk::BookFactory::initialize();
    {
        quor::ContentServices &root = quor::rootContentServices();
        quor::RenderPropertyListPtr node = quor::__RenderPropertyList::create(nullptr);
        std::unique_ptr<quor::Container> rule(root.createContent(quor::ContentClass::HorizontalRule, node));
        ASSERT_TRUE(rule);
        // The rule is recognised by its class alone; no kind is expected of it here.
        EXPECT_NE(dynamic_cast<quor::HorizontalRule *>(rule.get()), nullptr);
        EXPECT_EQ(rule->getRenderProperties(), node);
        std::unique_ptr<quor::Container> list(root.createContent(quor::ContentClass::List, node));
        ASSERT_TRUE(list);
        EXPECT_EQ(list->getKind(), 6u);
        EXPECT_NE(dynamic_cast<quor::ListContent *>(list.get()), nullptr);
        std::unique_ptr<quor::Container> item(root.createContent(quor::ContentClass::ListItem, node));
        ASSERT_TRUE(item);
        // A list and its items have different kinds, 6 and 7, so they can be told apart without a
        // cast.
        EXPECT_EQ(item->getKind(), 7u);
        EXPECT_NE(dynamic_cast<quor::ListItem *>(item.get()), nullptr);
        EXPECT_EQ(item->getRenderProperties(), node);
    }
    quorsdk::BookFactory::terminate();
}

TEST(CompositionRootTest, RootMakesTablesAndTableRows)
{
    quorsdk::BookFactory::initialize();
    {
        quor::ContentServices &root = quor::rootContentServices();
        quor::RenderPropertyListPtr node = quor::__RenderPropertyList::create(nullptr);
        std::unique_ptr<quor::Container> table(root.createContent(quor::ContentClass::Table, node));
        ASSERT_TRUE(table);
        // The same kind as a component, which is why the cast on the next line matters.
        EXPECT_EQ(table->getKind(), 0u);
        EXPECT_NE(dynamic_cast<quor::TableContent *>(table.get()), nullptr);
        EXPECT_EQ(table->getRenderProperties(), node);
        std::unique_ptr<quor::Container> row(root.createContent(quor::ContentClass::TableRow, node));
        ASSERT_TRUE(row);
        // Rows are made on their own, with no table given, and share the same node as the table
        // above.
        EXPECT_NE(dynamic_cast<quor::TableRow *>(row.get()), nullptr);
        EXPECT_EQ(row->getRenderProperties(), node);
    }
    quorsdk::BookFactory::terminate();
}

TEST(CompositionRootTest, RootFontsAnswerFromTheLanguageAndScriptTables)
{
    quor::FontServices &fonts = quor::rootFontServices();
    EXPECT_EQ(fonts.languageIndex("de"), 9);
    // A region after the language is accepted. An unknown code and a null one both give -1, so the
    // index has to be checked before use.
    EXPECT_EQ(fonts.languageIndex("pt_BR"), 16);
    EXPECT_EQ(fonts.languageIndex("xx"), -1);
    EXPECT_EQ(fonts.languageIndex(nullptr), -1);
    EXPECT_EQ(fonts.scriptIndex("Cyrl"), 13);
    // The script lookup takes a script code or a language code: "Cyrl" and "ru" lead to the same
    // entry, 13.
    EXPECT_EQ(fonts.scriptIndex("ru"), 13);
    EXPECT_EQ(fonts.scriptIndex("Nope"), -1);
    EXPECT_EQ(fonts.scriptIndex(nullptr), -1);
    // Stops the test on null, since the next line reads through the pointer.
    ASSERT_NE(fonts.findLanguage("fr_CA"), nullptr);
    EXPECT_STREQ(fonts.findLanguage("fr_CA")->code, "fr");
    // An unknown language falls back to English here, while languageIndex answers -1 for an
    // unknown code.
    EXPECT_STREQ(fonts.findLanguage("zz")->code, "en");
    EXPECT_STREQ(fonts.chooseHyphenationDictionary(5, nullptr), "hyph_en");
    // Compares the pointers and not the letters: with a region or without one, the same stored
    // name comes back.
    EXPECT_EQ(fonts.chooseHyphenationDictionary(5, "US"), fonts.chooseHyphenationDictionary(5, nullptr));
    // A known language may have no dictionary, so callers must be ready for null.
    EXPECT_EQ(fonts.chooseHyphenationDictionary(10, nullptr), nullptr);
}

TEST(CompositionRootTest, RootHyphenationIsTheHyphenationSystem)
{
    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    quor::FontServices &fonts = quor::rootFontServices();
    fonts.initializeHyphenation();
    // The instance exists only between initializeHyphenation and destroyHyphenation.
    EXPECT_TRUE(quor::HyphenationSystem::getInstance());
    fonts.destroyHyphenation();
    EXPECT_FALSE(quor::HyphenationSystem::getInstance());

    // A book's word list: packed string values.
    std::unique_ptr<quorsdk::StringTable> strings(quorsdk::StringTable::create());
    const quorsdk::PropertyValue word = quorsdk::PropertyValue::makeString(strings.get(), "hy-phen", -1);
    // One packed value is two 32-bit words, the type and then the payload, so a list of one word
    // is 8 bytes long.
    const uint32_t record[2] = {quorsdk::kString, static_cast<uint32_t>(word.getPayload())};
    std::unique_ptr<quor::Hyphenator> made(
        fonts.createHyphenator(reinterpret_cast<const unsigned char *>(record), 8, strings.get()));
    auto *listed = dynamic_cast<quor::PatternHyphenator *>(made.get());
    ASSERT_NE(listed, nullptr);
    std::unique_ptr<quor::HyphenationMarks> marks = listed->hyphenate("hyphen", 6);
    ASSERT_TRUE(marks);
    // One mark for each of the six letters. The break in "hy-phen" follows the y, the letter at
    // index 1, so the mark stands there and the rest are 0.
    EXPECT_EQ(std::string(marks->marks.begin(), marks->marks.end()), "030000");
    // Seven bytes do not make up a whole 8-byte record, so the list is refused and no hyphenator
    // is made.
    EXPECT_EQ(fonts.createHyphenator(reinterpret_cast<const unsigned char *>(record), 7, strings.get()), nullptr);
}

TEST(CompositionRootTest, RootHyphenationLoadsALanguagesDictionaryAheadOnAWorker)
{
    quor::testing::FakeServiceSet<::testing::NiceMock> fakes;
    quor::FontServices &fonts = quor::rootFontServices();
    fonts.initializeHyphenation();
    std::shared_ptr<quor::HyphenationSystem> system = quor::HyphenationSystem::getInstance();
    ASSERT_TRUE(system);
    // Guards loads, which the loader fills on a worker thread while the test reads it on its own.
    std::mutex lock;
    std::vector<std::pair<std::string, std::thread::id>> loads;
    std::promise<void> loaded;
    // The loader captures the locals by reference, so they have to live until the load is done. It
    // notes the name and the thread, then passes the work on to the real loader.
    system->setLoaderForTesting([&](const char *name) {
        {
            std::lock_guard<std::mutex> hold(lock);
            // A std::string must not be built from a null pointer, hence the empty text in its
            // place.
            loads.emplace_back(name ? name : "", std::this_thread::get_id());
        }
        // Signalled after the entry is stored, so a waiter that wakes up finds it. A promise can
        // be set only once; a second load would throw here.
        loaded.set_value();
        return quor::HyphenationSystem::loadDictionary(name);
    });
    // Languages without a dictionary, or unknown, load nothing.
    fonts.preloadHyphenation("is");
    fonts.preloadHyphenation("xx");
    fonts.preloadHyphenation(nullptr);
    fonts.preloadHyphenation("de-DE");
    // The time limit turns a load that does not start into a failed test instead of one that
    // hangs.
    ASSERT_EQ(loaded.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const char *de = fonts.chooseHyphenationDictionary(9, nullptr);
    // The loader signals before it reads the dictionary, so this request may come while the load
    // is still running. The single entry counted below shows that it does not start another one.
    quor::HyphenatorRef ref = system->getHyphenator(de, nullptr);
    EXPECT_TRUE(ref);
    {
        std::lock_guard<std::mutex> hold(lock);
        ASSERT_EQ(loads.size(), 1u);
        EXPECT_EQ(loads[0].first, "hyph_de");
        // The load ran on a thread other than the caller's, so preloading does not hold up the
        // thread that asks for it.
        EXPECT_NE(loads[0].second, std::this_thread::get_id());
    }
    EXPECT_EQ(system->getLoadedCount(), 1u);
    // Gives up the test's own reference first, so that it does not keep the system alive past
    // destroyHyphenation.
    system.reset();
    fonts.destroyHyphenation();
}

TEST(CompositionRootTest, RootFontsAreTheFontSystem)
{
    folimor_test::pinFonts();
    quor::FontServices &fonts = quor::rootFontServices();
    ASSERT_EQ(fonts.initialize(), 1001);
    quor::FontFamilyRecord georgia{};
    // Copies at most one byte less than the array holds. The record starts zeroed, so the last
    // byte stays NUL even for a name that is too long.
    std::strncpy(georgia.name, "Georgia", sizeof(georgia.name) - 1);
    georgia.attributes[0] = georgia.attributes[1] = georgia.attributes[2] = quorsdk::kSym_normal;
    georgia.aliases[0] = "Georgia";
    georgia.flag = 1;
    // Starts as a copy, so it keeps the attributes and differs only in the name, the alias and the
    // flag set below.
    quor::FontFamilyRecord missing = georgia;
    std::strncpy(missing.name, "/nonexistent/folimor/Missing.ttf", sizeof(missing.name) - 1);
    missing.aliases[0] = "Missing";
    missing.flag = 0;
    EXPECT_EQ(fonts.addGlobalFonts(&georgia, 1), 1001);
    // Adding the same record again is reported with a code of its own, 1014, and not taken as a
    // success.
    EXPECT_EQ(fonts.addGlobalFonts(&georgia, 1), 1014);
    // A path that leads to no file is still accepted here; the trouble only shows in
    // isFontAvailable, which answers 1015 for it.
    EXPECT_EQ(fonts.addGlobalFonts(&missing, 1), 1001);
    EXPECT_EQ(fonts.setDefaultFont("Georgia"), 1001);
    // Setting the default that is already set gives 1011, so callers should not treat every code
    // other than 1001 alike.
    EXPECT_EQ(fonts.setDefaultFont("Georgia"), 1011);
    const char *families[] = {"Georgia"};
    EXPECT_EQ(fonts.setFallbackFonts(5, 34, families, 1), 1001);
    const char *unknown[] = {"Nowhere"};
    // A fallback family has to be known beforehand; an unknown one gives 1017.
    EXPECT_EQ(fonts.setFallbackFonts(9, 13, unknown, 1), 1017);
    fonts.resetFallbackFonts();
    // Starts at 0, so the 1001 and 1015 checked below must have been written by the calls.
    int32_t code = 0;
    EXPECT_TRUE(fonts.isFontAvailable("Georgia", quorsdk::kSym_normal, quorsdk::kSym_normal, quorsdk::kSym_normal, 1,
                                      &code));
    EXPECT_EQ(code, 1001);
    EXPECT_FALSE(fonts.isFontAvailable(missing.name, quorsdk::kSym_normal, quorsdk::kSym_normal,
                                       quorsdk::kSym_normal, 0, &code));
    EXPECT_EQ(code, 1015);
    EXPECT_EQ(fonts.removeGlobalFonts(1, &missing), 1001);
    // The first removal took the record out, so the second finds nothing and answers 1013.
    EXPECT_EQ(fonts.removeGlobalFonts(1, &missing), 1013);
    EXPECT_NE(fonts.findFamilyId("georgia"), -1);
    // Families are found whatever the case of the letters, and the name comes back in lower case,
    // not as it was registered.
    EXPECT_STREQ(fonts.getFamilyName(fonts.findFamilyId("GEORGIA")), "georgia");
    fonts.shutdown();
    // After shutdown the family is forgotten, so an id should not be kept beyond it.
    EXPECT_EQ(fonts.findFamilyId("georgia"), -1);
}

TEST(CompositionRootTest, RootAnswersSmoothScrollingAndRunsPanZoomAnimations)
{
    quor::ContainerServices &containers = quor::rootContainerServices();
    // A value that is easy to recognise: the check below shows that an answer of false leaves the
    // output string as it was.
    std::string words = "kept";
    EXPECT_FALSE(containers.getSmoothScrolling(nullptr, 5, words));
    // A document whose content is not the book's own has no section metadata.
    ::testing::NiceMock<quor::testing::FakeDocument> document;
    EXPECT_FALSE(containers.getSmoothScrolling(&document, 5, words));
    EXPECT_EQ(words, "kept");

    quor::InteractionServices &interaction = quor::rootInteractionServices();
    quor::PanZoomHandler handler;
    handler.setViewSize(100, 100, false);
    // With a duration of 0 the zoom and the position apply at once, with no step needed.
    interaction.startPanZoom(handler, 10, 20, 2.0, 0);
    EXPECT_EQ(handler.getZoom(), 2.0);
    EXPECT_EQ(handler.getState().y, 20);
    // Nothing is running after an immediate zoom, so the step reports false.
    EXPECT_FALSE(interaction.stepPanZoom(handler, 1000));
    // A zoom with a duration runs on the steps' clock.
    interaction.startPanZoom(handler, 0, 0, 3.0, 300);
    // The first step only fixes the starting time. The animation is running, but the zoom is still
    // 2.0.
    EXPECT_TRUE(interaction.stepPanZoom(handler, 1000));
    EXPECT_EQ(handler.getZoom(), 2.0);
    // The duration of 300 is over when the clock has moved by 301000 - 1000 = 300000, so the clock
    // counts in thousandths of the duration's unit. This step reaches the end and still reports
    // true; only the next one reports false.
    EXPECT_TRUE(interaction.stepPanZoom(handler, 301000));
    EXPECT_NEAR(handler.getZoom(), 3.0, 1e-9);
    EXPECT_FALSE(interaction.stepPanZoom(handler, 302000));
}

// The document's provider, through the page's section.
class ProvidingDocument : public quor::testing::FakeDocument {
public:
    quor::IContentDecorationDataProvider *getDecorationProvider() override { return provider; }
    // Not owned, and null until a test sets it.
    quor::IContentDecorationDataProvider *provider = nullptr;
};

TEST(CompositionRootTest, RootBuildsDecorationMapsFromThePagesDocument)
{
    quor_test::LinePage lines(5, 2);
    quor_test::ListProvider provider;
    // Both decorations cover the same range and differ only in their first argument, so the
    // different results below come from that alone.
    provider.add(3, quor_test::plain(5, 2), quor_test::plain(6, 3));
    provider.add(6, quor_test::plain(5, 2), quor_test::plain(6, 3));
    quor::InteractionServices &interaction = quor::rootInteractionServices();
    // Outside a document: an empty map of the page.
    std::shared_ptr<quor::DecorationInfoMap> map =
        interaction.buildDecorationMap(*lines.page, quor_test::plain(5, 0), quor_test::plain(6, 9));
    ASSERT_TRUE(map);
    // Even without a document the caller gets a map tied to the page, and not null.
    EXPECT_EQ(map->page, lines.page.get());
    EXPECT_TRUE(map->items.empty());

    ::testing::NiceMock<ProvidingDocument> document;
    document.provider = &provider;
    // The section is what links the page to the document, and through it to the provider; before
    // this call the map had nothing to ask.
    lines.page->setSection(std::make_shared<quor::__RenderDocSection>(
        &document, nullptr, quorsdk::SharedPtr<quorsdk::IDocSection>(), 1u));
    map = interaction.buildDecorationMap(*lines.page, quor_test::plain(5, 0), quor_test::plain(6, 9));
    ASSERT_EQ(map->items.size(), 2u);
    // The range runs from position 5 to position 6 and gives two rectangles. The second item stays
    // in the map too, but with none.
    EXPECT_EQ(map->items[0]->rects.size(), 2u);
    EXPECT_TRUE(map->items[1]->rects.empty());
    map.reset();
    // With the map gone, the provider has its data back, as one entry and not one for each item.
    EXPECT_EQ(provider.freed.size(), 1u);
    // The document is declared after the page and so destroyed before it. Taking the section off
    // keeps the page from holding on to a dead document.
    lines.page->setSection(nullptr);
}

}  // namespace
