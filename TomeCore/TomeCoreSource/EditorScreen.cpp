/*
 * Assembles the editor from its parts and moves them in and out of the main window. The
 * constructor makes the document pane, then wires the thumbnail pipeline from the back to the
 * front: a renderer of the book, a factory over it, a memory cache with a disk cache behind it,
 * and the resource manager that the page list's controller receives. attach and detach only hand
 * views over or take them away, so the same screen can be attached again.
 */
#include "EditorScreen.h"

#include "AppContext.h"
#include "ContextualPaneController.h"
#include "DiskCacheManager.h"
#include "DocumentPaneController.h"
#include "IContextualPaneView.h"
#include "IDocumentPaneView.h"
#include "IPageManagerView.h"
#include "ITomePlatform.h"
#include "IWorkspace.h"
#include "LRUCacheManager.h"
#include "PageManagerController.h"
#include <quordoc/ThumbnailRenderer.h>
#include "ResourceManager.h"
#include "SilqInterfaces.h"
#include "SilqWorkspaceBook.h"
#include "ThumbnailResourceFactory.h"
#include "ThumbnailSerializer.h"

namespace tomecore {

namespace {

// The memory tier's marks and the disk writer's idle interval.
const std::size_t kMemoryLowWaterMark = 150;
const std::size_t kMemoryHighWaterMark = 180;
const int kDiskIdleIntervalMs = 1000;

}  // namespace

EditorScreen::EditorScreen(const boost::shared_ptr<AppContext> &aContext) : fAppContext(aContext)
{
    // Leaves the controllers and the tool bar empty; attach and getCurrentPageIndex allow for
    // that.
    if (!fAppContext) return;
    const boost::shared_ptr<ITomePlatform> platform = fAppContext->getPlatform();
    const quorsdk::SharedPtr<silq::ISilqDigitalBook> book = getDigitalBook(fAppContext->getWorkspace());

    // The context is known to exist here, which this controller's constructor relies on.
    fDocumentPaneController.reset(new DocumentPaneController(fAppContext, book));

    quorsdk::SharedPtr<quorsdk::IDigitalBook> sdkBook;
    // The renderer takes the inner SDK book, while the thumbnail factory below gets the outer one
    // as well. Without an open book both stay empty.
    if (book) sdkBook = book->getBook();
    boost::shared_ptr<quordoc::ThumbnailRenderer> renderer;
    if (platform) renderer = platform->createThumbnailRenderer(sdkBook);

    typedef ResourceManager<int, IImageData> Thumbnails;
    boost::shared_ptr<Thumbnails> resources(new Thumbnails());
    resources->setResourceFactory(boost::shared_ptr<IResourceFactory<int, IImageData>>(
        new ThumbnailResourceFactory(renderer, book)));
    boost::shared_ptr<ISerializer<int, IImageData>> serializer(new ThumbnailSerializer(fAppContext));
    boost::shared_ptr<LRUCacheManager<int, IImageData>> memory(
        new LRUCacheManager<int, IImageData>(kMemoryLowWaterMark, kMemoryHighWaterMark));
    boost::shared_ptr<ICacheManager<int, IImageData>> disk(
        new DiskCacheManager<int, IImageData>(kDiskIdleIntervalMs, serializer));
    // The resource manager is given the memory cache alone; the disk cache is reached through it
    // as the second tier.
    memory->setSecondaryCache(disk);
    resources->setCacheManager(memory);

    // The renderer supplies the count, so without one the page list starts with no pages.
    const int pageCount = renderer ? static_cast<int>(renderer->pageCount()) : 0;
    fPageManagerController.reset(new PageManagerController(fAppContext, resources, pageCount));
    fContextualPaneController.reset(new ContextualPaneController(fAppContext));
    if (platform) fToolBar = platform->createToolBar(fAppContext->getDispatcher());
}

EditorScreen::~EditorScreen() {}

void EditorScreen::attach(MainWindow &aWindow)
{
    // The typed empty pointer gives both arms of the conditional the same type; a missing
    // controller thus clears its area.
    aWindow.setView(MainWindow::eLeftArea, fPageManagerController ? fPageManagerController->getView()
                                                                  : boost::shared_ptr<IPageManagerView>());
    aWindow.setView(MainWindow::eCentralArea, fDocumentPaneController ? fDocumentPaneController->getView()
                                                                      : boost::shared_ptr<IDocumentPaneView>());
    aWindow.setView(MainWindow::eRightArea, fContextualPaneController ? fContextualPaneController->getView()
                                                                      : boost::shared_ptr<IContextualPaneView>());
    aWindow.setToolBar(fToolBar);
}

void EditorScreen::detach(MainWindow &aWindow)
{
    // An empty pointer clears an area. The controllers still hold their views, so these outlive
    // the detaching.
    aWindow.setView(MainWindow::eLeftArea, boost::shared_ptr<IWidget>());
    aWindow.setView(MainWindow::eCentralArea, boost::shared_ptr<IWidget>());
    aWindow.setView(MainWindow::eRightArea, boost::shared_ptr<IWidget>());
    aWindow.setToolBar(boost::shared_ptr<IToolBar>());
}

int EditorScreen::getCurrentPageIndex() const
{
    // 0 is also the first page's index, so the result alone does not tell whether there is a
    // document pane.
    return fDocumentPaneController ? fDocumentPaneController->getCurrentPage() : 0;
}

}  // namespace tomecore
