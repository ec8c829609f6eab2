/*
 * Keeps one process-wide table of service pointers that the rest of the program reaches through
 * services(). The table starts as a copy of built-in defaults, most of which do nothing or answer
 * "none", so callers can run before a real implementation is put in a slot. ScopedServices lays a
 * partial table over the current one and puts the earlier table back when it is destroyed. The
 * table holds plain pointers and changing it takes no lock, so replacements have to outlive their
 * scope and no other thread should be reading the table during a swap.
 */
#include "services/Services.h"

#include <cmath>

#include "BookFactory.h"
#include "IBookContent.h"
#include "interface/Document.h"
#include "render/container/Container.h"
#include "render/container/PanZoomHandler.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/PageSetOwner.h"
#include "services/Canvas.h"
#include "services/DecorationTypes.h"
#include "services/Interaction.h"
#include "services/PageEvents.h"

namespace quor {
namespace {

// Unlike most defaults these two do real work. They keep no count of starts, so pairing startSdk
// with stopSdk is up to the caller.
class DefaultSdkServices : public SdkServices {
public:
    void startSdk() override { quorsdk::BookFactory::initialize(); }
    void stopSdk() override { quorsdk::BookFactory::terminate(); }
};

// Stands in for a container system that makes no containers. Queries answer zero, false or null,
// and optional out flags are filled whenever the caller passes one.
class DefaultContainerServices : public ContainerServices {
public:
    Container *createLayoutContainer(const RenderPropertyListPtr &, quorsdk::SymbolID) override { return nullptr; }
    void markKnockout(Container *container) override
    {
        // This flag is real state on the container and stays set after the call. A null container
        // is ignored.
        if (container) container->setFlag(Container::kKnockout, true);
    }
    int32_t getLocalPageNumber(const __LayoutState *) override { return 0; }
    int32_t getLastParagraphMark(const __LayoutState *) override { return 0; }
    bool hasRegisteredContent(const __LayoutState *, quorsdk::SymbolID, bool *atEnd) override
    {
        // The end is reported together with "no content", so a caller that retries until the end
        // is reached can stop after one call.
        if (atEnd) *atEnd = true;
        return false;
    }
    const Settings *getLayoutSettings(const __LayoutState *) override { return nullptr; }
    quorsdk::IStringTable *getLayoutStringTable(const __LayoutState *) override { return nullptr; }
    // Plain numbers until the containers resolve units.
    float resolveLength(const __RenderPropertyList &, const quorsdk::PropertyValue &value, float) override
    {
        // A value that is not numeric gives 0, not the float passed as the last argument, which is
        // ignored here. The property list is not consulted either.
        return value.isNumeric() ? value.getFloat() : 0.0f;
    }
    // The pointer form of dynamic_cast yields null on a mismatch instead of throwing, so any other
    // container simply answers false. It needs the full RenderDocPage type, hence that include.
    bool usesRenderImage(Container &page) override { return dynamic_cast<RenderDocPage *>(&page) != nullptr; }
    bool isVirtualPanelView(Container &) override { return false; }
    bool getSmoothScrolling(IDocument *, uint32_t, std::string &) override { return false; }
    bool needsUpdate(Container &, bool) override { return false; }
    bool needsRedraw(Container &, bool *dirty) override
    {
        // Written before returning so that a caller's uninitialised flag never carries a stray
        // value. The pointer may be null.
        if (dirty) *dirty = false;
        return false;
    }
    bool revealPosition(Container &, const quorsdk::Position &) override { return false; }
    bool isPageZoomed(RenderDocPage &) override { return false; }
    void beginPanZoomDraw(RenderDocPage &, bool) override {}
    void endPanZoomDraw(RenderDocPage &) override {}
    std::shared_ptr<PageResource> getPageResource(RenderDocPage &) override { return nullptr; }
    QuorTransform getPanZoomTransform(Container &) override { return QuorTransform(); }
    int32_t recheckPendingResources(RenderDocPage &) override { return 0; }
    void drawDeferred(RenderDocPage &, __AbstractCanvas *) override {}
    void installDecorationRenderer(DocRenderImpl *, __AbstractCanvas *) override {}
    void drawDecorations(RenderDocPage &, DrawContext &) override {}
    bool isPdfImage(Container &) override { return false; }
    bool stepImageQuality(RenderDocPage &, DocRenderImpl *, bool) override { return false; }
    bool prepareImage(RenderDocPage &, DocRenderImpl *, bool, bool) override { return true; }
    void updateImage(RenderDocPage &, DocRenderImpl *, int32_t, bool) override {}
    bool drawImage(RenderDocPage &, DocRenderImpl *, __AbstractCanvas &, int32_t, bool, bool *moreSteps) override
    {
        if (moreSteps) *moreSteps = false;
        return false;
    }
};

// Only openResourceBundle does work here; the registry it hands out is an empty pointer, which the
// other registry calls accept because they ignore it.
class DefaultContentServices : public ContentServices {
public:
    Container *createContent(ContentClass, const RenderPropertyListPtr &) override { return nullptr; }
    // Opens the bundle as a book and reads its content; there is no shared resource list
    // to merge into yet.
    bool openResourceBundle(const char *path) override
    {
        // Null is tested first, since the empty-string test reads the first character.
        if (!path || !*path) return false;
        quorsdk::SharedPtr<quorsdk::IDigitalBook> book;
        // Zero is the success code. The pointer is tested as well because the next step calls
        // through it, and a zero code with an empty book must end here.
        if (quorsdk::BookFactory::openTextBook(path, book) != 0 || !book) return false;
        quorsdk::SharedPtr<quorsdk::IBookContent> content;
        // The && runs getBookContent first, so content is tested only after the call had its
        // chance to fill it. A non-zero code gives false whatever content holds.
        return book->getBookContent(content) == 0 && content;
    }
    void createLibraryState() override {}
    void destroyLibraryState() override {}
    std::shared_ptr<ContainerRegistry> createContainerRegistry(Document &) override { return nullptr; }
    void attachAvailableContainers(const std::shared_ptr<ContainerRegistry> &, std::vector<Container *> &) override {}
    void refreshContainerRegistry(const std::shared_ptr<ContainerRegistry> &) override {}
    void dropRegistryGraphics(const std::shared_ptr<ContainerRegistry> &) override {}
    void updatePlugins(DocRenderImpl *, RenderDocPage &, int32_t, int32_t) override {}
    void reattachPlugins(DocRenderImpl *, RenderDocPage &) override {}
};

// Graphics without a back-end: factories return empty pointers and drawing calls report false, so
// callers must test what they get before using it.
class DefaultGraphicsServices : public GraphicsServices {
public:
    void createOwnerObjectRegistry() override {}
    void releaseAllOwnerObjects() override {}
    void releaseOwnerObjects(const void *) override {}
    bool isGLThread() override { return false; }
    void clearGLThreadRegistry() override {}
    void flushGLResources() override {}
    void freePixelScratchBuffer() override {}
    void freeTileScratchBuffer() override {}
    void freeBufferPool() override {}
    void drawStandardIcon(__AbstractCanvas &, int32_t, float, float) override {}
    void emptyIconCache() override {}
    std::shared_ptr<IColorTheme> createColorTheme(int32_t) override { return nullptr; }
    std::shared_ptr<__AbstractCanvas> createCanvas(const std::shared_ptr<AbstractGC> &, int32_t, int32_t) override
    {
        return nullptr;
    }
    // Callers have to test for an empty pointer before asking isValid, because here there is no
    // document object to ask.
    std::shared_ptr<PdfDocument> openPdfDocument(const quorsdk::SharedPtr<quorsdk::__ISimpleIStream> &) override
    {
        return nullptr;
    }
    std::shared_ptr<__AbstractImage> createImageFromBitmap(const gfx::Bitmap &, float, float,
                                                           const std::shared_ptr<CSourceResource> &) override
    {
        return nullptr;
    }
    // The ResampledCopy is left exactly as the caller passed it, with no result to signal that
    // nothing was made.
    void createResampledCopy(ResampledCopy &, const uint8_t *, int32_t, int32_t, int32_t, int32_t, int32_t,
                             bool) override
    {
    }
    // Rounds toward negative infinity with no tolerance applied: 2.9999 gives 2, 3.0 gives 3 and
    // -0.5 gives -1.
    float floorWithTolerance(float value) override { return std::floor(value); }
    std::shared_ptr<OffscreenBuffer> createOffscreenBuffer(int32_t, int32_t, bool) override { return nullptr; }
    bool bindOffscreenBuffer(const std::shared_ptr<OffscreenBuffer> &, __AbstractCanvas &) override { return false; }
    bool drawOffscreenBuffer(const std::shared_ptr<OffscreenBuffer> &, __AbstractCanvas &, float, float,
                             float) override
    {
        return false;
    }
    bool drawBorderLine(__AbstractCanvas &, const PointF &, const PointF &, quorsdk::SymbolID, float, uint32_t,
                        float) override
    {
        return false;
    }
    std::shared_ptr<AbstractPath> createPath() override { return nullptr; }
    int32_t drawQsh(__AbstractCanvas &, QshObject &) override { return 1001; }
};

// Resource loading without a loader. createPreloader returns null, and the other calls ignore the
// loader they are given, so that null can be passed back through start, stop and destroy without
// being dereferenced.
class DefaultResourceServices : public ResourceServices {
public:
    void createCacheManager() override {}
    void setCacheLimits(int64_t, int64_t) override {}
    void releaseAllCaches() override {}
    void destroyCacheManager() override {}
    void addProxy(const std::weak_ptr<Proxy> &) override {}
    std::shared_ptr<VariableQualityImage> createImage(quorsdk::SymbolID, double) override { return nullptr; }
    std::shared_ptr<VariableQualityImage> createPageImage(const std::weak_ptr<RenderDocPage> &) override
    {
        return nullptr;
    }
    bool isLoaderThread(Preloader::AsyncLoader *) override { return false; }
    void layoutSection(Preloader::AsyncLoader *, int32_t, int32_t) override {}
    void layoutPages(Preloader::AsyncLoader *, const std::shared_ptr<PageStateSet> &, int32_t) override {}
    void requestRender(VariableQualityImage &, Preloader::AsyncLoader *, int32_t, bool) override {}
    void cancelQueuedWork(Preloader::AsyncLoader *) override {}
    void cancelViewWork(Preloader::AsyncLoader *, DocRenderImpl *, bool) override {}
    void setPreloaderGLContext(Preloader::AsyncLoader *, bool, const std::shared_ptr<AbstractGC> &) override {}
    void markTexturesStale() override {}
    bool isPreloaderRunning(Preloader::AsyncLoader *) override { return false; }
    // The vector is neither filled nor cleared, so entries already in it remain. The same goes for
    // takeZoomStates.
    void takeResults(Preloader::AsyncLoader *, std::vector<LoaderResult> &) override {}
    void takeZoomStates(Preloader::AsyncLoader *, DocRenderImpl *, int32_t, std::vector<LoaderZoomState> &) override {}
    void layoutAndRenderState(Preloader::AsyncLoader *, const PageLayoutRequest &) override {}
    void performNow(const PageLayoutRequest &) override {}
    Preloader::AsyncLoader *createPreloader(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &, DocRenderImpl *) override
    {
        return nullptr;
    }
    void startPreloader(Preloader::AsyncLoader *) override {}
    void stopPreloader(Preloader::AsyncLoader *) override {}
    void destroyPreloader(Preloader::AsyncLoader *) override {}
    void layoutPageFromStructure(Preloader::AsyncLoader *, const PageLayoutRequest &) override {}
    // A default-constructed shared_future has no shared state: valid() is false, and waiting on it
    // or calling get() is undefined. Callers must check valid() first.
    std::shared_future<Preloader::ResultStatusType> renderPage(Preloader::AsyncLoader *,
                                                               const std::shared_ptr<RenderDocPage> &, int32_t,
                                                               const std::shared_ptr<PageRenderProxy> &) override
    {
        return std::shared_future<Preloader::ResultStatusType>();
    }
    void adjustUsage(int64_t, int64_t) override {}
    std::shared_ptr<AbstractImageProxy> createImageProxy(quorsdk::IDigitalBook *, quorsdk::SymbolID, int32_t,
                                                         const ImageRequest &) override
    {
        return nullptr;
    }
    std::shared_ptr<VariableQualityImage> createTiledImage(quorsdk::SymbolID, const TiledImageSizes &) override
    {
        return nullptr;
    }
    std::shared_ptr<VariableQualityImage> createVariableQualityImage(const std::shared_ptr<AbstractImageProxy> &,
                                                                     bool) override
    {
        return nullptr;
    }
    ImageCache *getImageCache() override { return nullptr; }
};

// Makes no sections, layouts or pages. Two answers still come from real data: findSectionId asks
// the book's content, and isBlank asks the page itself.
class DefaultPageServices : public PageServices {
public:
    std::shared_ptr<__RenderDocSection> createRenderSection(PageSetOwner &, int32_t) override { return nullptr; }
    int32_t getSectionId(__RenderDocSection &) override { return 0; }
    // Goes from the owner to its document, then to the book content, which maps the element id and
    // value to a section. The return value is a result code; the section id goes into out.
    int32_t findSectionId(PageSetOwner &owner, const quorsdk::Position &position, int32_t &out) override
    {
        Document *document = owner.getDocument();
        quorsdk::IBookContent *content = document ? document->getBookContent() : nullptr;
        // Covers both a missing document and a document without content. out is not written on
        // this path, so it must not be read after a 15.
        if (!content) return 15;
        return content->getSectionIdForPosition(out, static_cast<int32_t>(position.elementId), position.value);
    }
    std::shared_ptr<__LayoutState> createLayoutState(const std::shared_ptr<__RenderDocSection> &) override
    {
        return nullptr;
    }
    std::shared_ptr<PageObjectBase> layoutNextPage(__LayoutState &) override { return nullptr; }
    // Goes with layoutNextPage returning null: a loop that lays out pages until the layout is
    // complete ends without expecting one.
    bool isLayoutComplete(__LayoutState &) override { return true; }
    std::shared_ptr<__AdaptiveLayoutState> createStructureLayout(const std::shared_ptr<__LayoutState> &,
                                                                 const std::shared_ptr<__RenderDocSection> &) override
    {
        return nullptr;
    }
    std::shared_ptr<RenderDocPage> layoutPageFromStructure(__AdaptiveLayoutState &) override { return nullptr; }
    bool containsPosition(RenderDocPage &, const quorsdk::Position &) override { return false; }
    bool isBlank(RenderDocPage &page) override { return page.isBlank(); }
    void setPageContext(RenderDocPage &, const std::shared_ptr<uint8_t> &) override {}
    bool transferZoom(RenderDocPage &, RenderDocPage &) override { return false; }
    bool prepareContent(RenderDocPage &, int32_t, bool, int32_t, int32_t) override { return true; }
    void preparePage(RenderDocPage &, int32_t, int32_t, bool) override {}
    void setContentActive(RenderDocPage &, bool) override {}
    int32_t draw(RenderDocPage &, __AbstractCanvas *, int32_t, DrawContext *) override { return 1001; }
    bool stepAnimations(RenderDocPage &, const FrameInformation *) override { return false; }
    // A yes here does not promise a map object: DefaultPageEventServices::getDecorationMap still
    // answers with an empty pointer, so callers test that pointer too.
    bool hasDecorationMap(RenderDocPage &) override { return true; }
    void attachDecorations(RenderDocPage &) override {}
    void updateRenderImage(RenderDocPage &) override {}
    std::shared_ptr<VariableQualityImage> getRenderImage(RenderDocPage &) override { return nullptr; }
    Container *getAdjacentZoomContainer(RenderDocPage &, Container *, bool) override { return nullptr; }
    void performAction(RenderDocPage &, const quorsdk::PropertyValue &, int32_t, int32_t[2], PageStateSet &) override
    {
    }
    void createPanelPage(RenderDocPage &, int32_t[2], bool, PageStateSet &) override {}
};

// Mostly hands out real objects of the inert base classes, so callers can call through the
// pointers without a null check. createDecorationRender is the exception and returns an empty
// pointer. Each call makes a new object; none are shared or kept here.
class DefaultInteractionServices : public InteractionServices {
public:
    std::shared_ptr<DecorationTypeTable> createDecorationTypeTable() override
    {
        return std::make_shared<DecorationTypeTable>();
    }
    std::shared_ptr<SelectionHandler> createSelectionHandler(DocRenderImpl *, double, bool) override
    {
        return std::make_shared<SelectionHandler>();
    }
    std::shared_ptr<SelectionGestureHandler> createSelectionGestureHandler(double, const std::shared_ptr<SelectionHandler> &,
                                                                           int32_t) override
    {
        return std::make_shared<SelectionGestureHandler>();
    }
    std::shared_ptr<AnnotationUI> createAnnotationUI(Document &) override { return std::make_shared<AnnotationUI>(); }
    void registerDecorationListener(Document &, const std::shared_ptr<AnnotationUI> &) override {}
    void recordFrame(DocRenderImpl *, int64_t, __AbstractCanvas *) override {}
    // The page and both positions are ignored. The map comes back with no items and a null page,
    // so its begin and end iterators start at the same place.
    std::shared_ptr<DecorationInfoMap> buildDecorationMap(RenderDocPage &, const quorsdk::Position &,
                                                          const quorsdk::Position &) override
    {
        return std::make_shared<DecorationInfoMap>();
    }
    std::shared_ptr<DecorationRender> createDecorationRender(const std::shared_ptr<__RenderDocSection> &) override
    {
        return nullptr;
    }
    void startPanZoom(PanZoomHandler &handler, double x, double y, double zoom, int32_t) override
    {
        // The whole zoom happens in this one call. The method's last argument is dropped, and
        // stepPanZoom below answers false, so no later step continues the movement.
        handler.zoomAt(x, y, 0, false, zoom);
    }
    void slidePanZoom(PanZoomHandler &, double, const PanZoomSnap &) override {}
    void snapPanZoom(PanZoomHandler &, const PanZoomSnap &) override {}
    bool stepPanZoom(PanZoomHandler &, int64_t) override { return false; }
    // The handler's own gestures.
    HitResult handlePanZoomEvent(PanZoomHandler &handler, const HitRequest &event, float x, float y) override
    {
        return handler.handleEvent(event, PointF{x, y});
    }
};

// The services are function-local statics because the returned table only points at them; as
// ordinary locals they would be gone on return. A new slot in Services needs a line here and a
// replaceIfSet line in the ScopedServices constructor, otherwise it gets no default or its
// replacement is ignored.
Services makeDefaults()
{
    static DefaultSdkServices sdk;
    static DefaultContainerServices containers;
    static DefaultContentServices content;
    static DefaultFontServices fonts;
    static DefaultGraphicsServices graphics;
    static DefaultResourceServices resources;
    static DefaultInteractionServices interaction;
    static DefaultPageServices pages;
    Services s;
    s.sdk = &sdk;
    s.containers = &containers;
    s.content = &content;
    s.fonts = &fonts;
    s.graphics = &graphics;
    s.resources = &resources;
    s.interaction = &interaction;
    s.pages = &pages;
    static DefaultPageEventServices pageEvents;
    s.pageEvents = &pageEvents;
    return s;
}

// The one table that can change. It is copied from the defaults on first use, so later writes
// never alter defaultServices(). It returns a reference because ScopedServices assigns through it.
Services &installed()
{
    static Services current = defaultServices();
    return current;
}

// A null replacement means "keep what is there", so a slot cannot be emptied this way. T is
// deduced from both arguments, so the two pointer types must match exactly.
template <class T>
void replaceIfSet(T *&slot, T *replacement)
{
    if (replacement) slot = replacement;
}

}  // namespace

// Built once on first call and constant afterwards, so it gives the built-in services even while a
// ScopedServices is active.
const Services &defaultServices()
{
    static const Services defaults = makeDefaults();
    return defaults;
}

// The reference is to the live table, so a caller that keeps it sees later swaps. A pointer copied
// out of a slot does not follow them and may outlast the scope that supplied it.
const Services &services() { return installed(); }

// m_previous is set in the initialiser list, before the body touches a slot; taken any later, it
// would record the replacements and the destructor could not undo them.
ScopedServices::ScopedServices(const Services &replacement) : m_previous(installed())
{
    Services &current = installed();
    // Slots left null keep their current service, which may come from an enclosing scope and not
    // from the defaults. With only graphics set, for instance, that one slot changes and the
    // others stay as they were.
    replaceIfSet(current.sdk, replacement.sdk);
    replaceIfSet(current.containers, replacement.containers);
    replaceIfSet(current.content, replacement.content);
    replaceIfSet(current.fonts, replacement.fonts);
    replaceIfSet(current.graphics, replacement.graphics);
    replaceIfSet(current.resources, replacement.resources);
    replaceIfSet(current.interaction, replacement.interaction);
    replaceIfSet(current.pages, replacement.pages);
    replaceIfSet(current.pageEvents, replacement.pageEvents);
}

// Restores the whole table, not just the slots this object changed, so scopes must end in reverse
// order. If A is created, then B, and A ends first, the table goes back to its state before A;
// when B ends, it reinstates A's services although A is gone.
ScopedServices::~ScopedServices() { installed() = m_previous; }

}  // namespace quor
