// The render face and the selection handler over a view of the initialised library (every
// neighbour the composition root's) and a small text book: a component viewer opened for a
// component's positions, and the selection listener taken back whichever of the handler and
// the view goes first.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include <boost/make_shared.hpp>

#include <Vesk/Core/SelectionManager.h>

#include "DocumentRenderView.h"
#include "SelectionManagerQuor.h"
#include "TextBook.h"
#include "graphics/AbstractGraphics.h"
#include "interface/Composition.h"
#include "interface/Document.h"
#include "interface/Quor.h"
#include "interface/SelectionHandler.h"
#include "interface/Settings.h"
#include "render/container/ComponentContent.h"
#include "render/container/RenderDocPage.h"
#include "render/property/RenderPropertyList.h"
#include "render/structure/ComponentRender.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/DocumentPage.h"
#include "render/structure/RenderDocSection.h"
#include "services/Canvas.h"

namespace {

// The book that every test opens. Section s1 has one page, container 10 around container 20.
// Component pic keeps container 40 in its own parameter, an id that the section does not use, so
// finding 40 on a page proves that the component's content was laid out there.
const char *const kLibraryEntities =
    "section::{section_name:s1, page_templates:[{type:container, id:10, layout:vertical, content_list:["
    "{type:container, id:20, width:200, height:100}]}]}\n"
    "document_data::{reading_orders:[{reading_order_name:default, sections:[s1]}]}\n"
    "position_map::[{section_name:s1, contains:[10, 20]}]\n"
    "position_id_map::[{pid:0, eid:10}, 1, 1]\n"
    "component::{component_name:pic, type:image, parameter_list:[main],"
    " set_parameters:{main:{content_list:[{type:container, id:40, width:300, height:200}]}}}\n";

// Ignores every event, since the tests ask only whether a listener is registered and not what it
// is told.
class LibraryListener : public Vesk::Core::SelectionListener {
public:
    void onSelectionStart(boost::shared_ptr<Vesk::Core::SelectionState>) override {}
    void onSelectionChange(boost::shared_ptr<Vesk::Core::SelectionState>) override {}
    void onSelectionEnd(boost::shared_ptr<Vesk::Core::SelectionState>) override {}
};

// Builds the chain from library to book, document, view and canvas for each test and takes it down
// in the opposite direction. The view has one owner at a time: the fixture through render, or the
// face once renderFace() has run.
class LibraryViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        quor::LibraryConfig config{};
        config.cacheBytes = 64 << 20;
        ASSERT_EQ(quor::initialize(&config), 1001);
        ASSERT_TRUE(text.open(kLibraryEntities));
        // The deleter calls close() in place of delete, so the document ends when its last shared
        // pointer goes.
        document = std::shared_ptr<quor::IDocument>(new quor::Document(text.book),
                                                    [](quor::IDocument *made) { made->close(); });
        quor::Settings settings;
        settings.setWidth(600);
        settings.setHeight(800);
        settings.setSelectionMode(true);
        ASSERT_EQ(document->createRender(settings, &render), 1001);
        ASSERT_NE(render, nullptr);
        // The canvas writes its drawing calls as text into out, where a test can search for them
        // by name. Its size matches the width and height given in the settings.
        canvas = quor::rootGraphicsServices().createCanvas(std::make_shared<quor::VectorGC>(&out), 600, 800);
        ASSERT_TRUE(canvas);
        render->setCanvas(canvas);
        ASSERT_TRUE(render->goToFirstSection());
    }
    void TearDown() override
    {
        // The face goes first because it may own the view. A render that is still set has neither
        // been handed over nor destroyed by the test, so it is destroyed here. The document
        // follows its view, and the library is shut down last.
        face.reset();
        if (render) document->destroyRender(render);
        document.reset();
        quor::shutdown();
    }
    // The face owns the view from then on.
    Vesk::Plugin::DocumentRenderView &renderFace()
    {
        face.reset(new Vesk::Plugin::DocumentRenderView(render, document));
        // TearDown destroys whatever render still points to, so a pointer left here would have the
        // view destroyed a second time after the face.
        render = nullptr;
        return *face;
    }

    quor_adapter_test::TextBook text{"folimor-library-view"};
    std::shared_ptr<quor::IDocument> document;
    quor::DocumentRender *render = nullptr;
    std::unique_ptr<Vesk::Plugin::DocumentRenderView> face;
    // Declared before the canvas and so destroyed after it, because the canvas's graphics context
    // holds this stream's address.
    std::ostringstream out;
    std::shared_ptr<quor::__AbstractCanvas> canvas;
};

TEST_F(LibraryViewTest, AComponentsPositionsOpenItsViewerWithThePagesResource)
{
    // This pointer is taken while render is still set. It stays usable after renderFace() because
    // the face keeps the view alive until TearDown.
    auto *view = dynamic_cast<quor::DocRenderImpl *>(render);
    ASSERT_NE(view, nullptr);
    std::shared_ptr<quor::RenderDocPage> page = render->copyCurrentPage().getRenderDocPage();
    ASSERT_TRUE(page);
    ASSERT_TRUE(page->getSection());
    const int32_t section = static_cast<int32_t>(page->getSection()->getKey());
    // The component's box on the page, as the layout places one, with a child of its own.
    ASSERT_FALSE(page->getChildren().empty());
    quor::Container *root = page->getChildren().front();
    quor::RenderPropertyListPtr node = quor::__RenderPropertyList::create(nullptr);
    // The node names the component by the symbol that the book's own table holds for pic, which
    // ties the box made here to the definition in the text.
    node->setProperty(quorsdk::kSym_component_name,
                      quorsdk::PropertyValue::initSymbol(text.book->getSymbolTable()->findSymbol("pic", -1)));
    quor::ComponentContent *component = quor::ComponentContent::create(node);
    ASSERT_NE(component, nullptr);
    // Ids 30 and 31 do not occur in the book's text, so a position with one of them can only mean
    // the boxes added here. Parent and child are linked by hand in both directions.
    component->setId(30);
    component->setParent(root);
    root->addChild(component);
    auto *inner = new quor::Container(quor::__RenderPropertyList::create(nullptr));
    inner->setId(31);
    inner->setParent(component);
    component->addChild(inner);
    Vesk::Plugin::DocumentRenderView &adapterView = renderFace();

    // Element 0, container 20, which is on the page but outside any component, and an id that is
    // nowhere. All three must answer kResultNoTarget and leave no viewer open.
    struct Case {
        uint32_t element;
        quor::ResultCode answer;
    } misses[] = {{0, quor::kResultNoTarget}, {20, quor::kResultNoTarget}, {987654, quor::kResultNoTarget}};
    for (const Case &c : misses) {
        quorsdk::Position from, to;
        from.elementId = to.elementId = c.element;
        EXPECT_EQ(adapterView.openComponentViewer(from, to), c.answer) << c.element;
        EXPECT_EQ(view->getViewer(), nullptr) << c.element;
    }

    // The component's own id, or a content inside it.
    for (uint32_t element : {30u, 31u}) {
        quorsdk::Position from, to;
        from.elementId = to.elementId = element;
        ASSERT_EQ(adapterView.openComponentViewer(from, to), quor::kResultSuccess) << element;
        EXPECT_NE(dynamic_cast<quor::ComponentRender *>(view->getViewer()), nullptr) << element;
        // Closed in each round, so that the next id has to open a viewer of its own and cannot
        // pass on the one left over.
        view->closeViewer();
    }
    quorsdk::Position from, to;
    from.elementId = to.elementId = 30;
    ASSERT_EQ(adapterView.openComponentViewer(from, to), quor::kResultSuccess);
    auto *viewer = dynamic_cast<quor::ComponentRender *>(view->getViewer());
    ASSERT_NE(viewer, nullptr);
    // The viewer shows the section of the page it was opened over, drawn with its content.
    EXPECT_EQ(viewer->getCurrentSectionId(), section);
    std::shared_ptr<quor::RenderDocPage> shown = viewer->getCurrentPage().getRenderDocPage();
    ASSERT_TRUE(shown);
    EXPECT_NE(shown->findContainer(40), nullptr);
    // Drops what was drawn so far, so a drawNativeImage found below must come from the frames
    // drawn with the viewer open.
    out.str(std::string());
    for (int frame = 0; frame < 3; ++frame) {
        view->update(16000);
        view->render(0, quor::Rectangle(), quor::Rectangle());
    }
    EXPECT_NE(out.str().find("drawNativeImage"), std::string::npos) << out.str();
    view->closeViewer();
}

TEST_F(LibraryViewTest, AHandlerGoneFirstTakesItsListenerBack)
{
    auto *renderer = dynamic_cast<quor::__SelectionHandler *>(render->getSelectionHandler());
    ASSERT_NE(renderer, nullptr);
    {
        // The inner block ends the handler while the view lives on, so the check after it sees
        // what the handler's destructor did to the renderer.
        auto handler = boost::make_shared<Vesk::Plugin::SelectionHandlerQuor>(nullptr, renderer, text.book);
        handler->setSelectionListener(boost::make_shared<LibraryListener>());
        EXPECT_TRUE(renderer->hasSelectionListener());
    }
    EXPECT_FALSE(renderer->hasSelectionListener());
    // A handler that never registered leaves another's listener alone.
    auto first = boost::make_shared<Vesk::Plugin::SelectionHandlerQuor>(nullptr, renderer, text.book);
    first->setSelectionListener(boost::make_shared<LibraryListener>());
    // Made and dropped at once without a listener of its own, so the registration made by first
    // has to survive it.
    boost::make_shared<Vesk::Plugin::SelectionHandlerQuor>(nullptr, renderer, text.book).reset();
    EXPECT_TRUE(renderer->hasSelectionListener());
    first.reset();
    EXPECT_FALSE(renderer->hasSelectionListener());
}

TEST_F(LibraryViewTest, AViewGoneFirstLeavesTheHandlerNothingToCall)
{
    auto *renderer = dynamic_cast<quor::__SelectionHandler *>(render->getSelectionHandler());
    ASSERT_NE(renderer, nullptr);
    auto handler = boost::make_shared<Vesk::Plugin::SelectionHandlerQuor>(nullptr, renderer, text.book);
    handler->setSelectionListener(boost::make_shared<LibraryListener>());
    ASSERT_TRUE(renderer->hasSelectionListener());
    document->destroyRender(render);
    // Keeps TearDown from destroying the view again.
    render = nullptr;
    // Every request finds the renderer gone; the handler's end calls nothing.
    handler->setSelectionStyle(Vesk::Core::SelectionHandler::eHandleStyleDefault,
                               Vesk::Core::SelectionHandler::eLoupeStyleDefault, Vesk::Types::Color::s_blue);
    EXPECT_FALSE(handler->clearSelection());
    handler->setSelectionListener(boost::make_shared<LibraryListener>());
    // Reset here so that the destructor runs with the renderer already gone but the library still
    // up.
    handler.reset();
}

}  // namespace
