// Resources and preloading in the composition root.
#include "interface/Composition.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <tuple>
#include <utility>
#include <vector>

#include "graphics/AbstractGraphics.h"
#include "render/resource/AsyncLoader.h"
#include "render/resource/CacheManager.h"
#include "render/container/ImageLookups.h"
#include "render/container/SharedResources.h"
#include "render/property/BookLayoutLock.h"
#include "render/resource/ImageCache.h"
#include "render/resource/ImageResourceProxy.h"
#include "render/container/PageRenderProxy.h"
#include "render/container/RenderDocPage.h"
#include "render/resource/LoaderRuns.h"
#include "render/resource/OpenGLTextureProxy.h"
#include "render/resource/PageRenderImage.h"
#include "render/resource/TiledImage.h"
#include "render/resource/VariableQualityImage.h"
#include "render/resource/VariableQualityLoader.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/PageStateSet.h"
#include "services/Canvas.h"

namespace quor {
namespace {

// The image loaders' proxies: those kept under a key come from the cache manager's image
// maps; those kept under their request (tiles, previews) and the texture proxies are shared
// here while anybody holds them.
class ResourceCache : public ImageProxySource {
public:
    // A non-zero key goes to the cache manager's maps, provided there is a cache. A zero key, or a
    // process without a cache manager, falls through to the weak map below, where the request's
    // own values are the key.
    std::shared_ptr<ImageResourceProxy> getImageProxy(quorsdk::SymbolID resource, int32_t quality,
                                                      const ImageRequest &request, uint64_t key) override
    {
        ImageCache *cache = services().resources->getImageCache();
        if (key != 0 && cache) {
            ImageLookup lookup;
            lookup.resource = resource;
            // Quality 0 asks for the reduced resource, so a lookup for quality 1 and one for
            // quality 0 differ in this flag.
            lookup.fullResource = quality != 0;
            lookup.request = request;
            lookup.key = key;
            return std::dynamic_pointer_cast<ImageResourceProxy>(getImage(cache, lookup));
        }
        std::lock_guard<std::mutex> hold(m_lock);
        // The map holds weak pointers, so lock() yields nothing both for a request not seen before
        // and for one whose last holder has gone. In both cases a new proxy is made and takes over
        // the entry.
        std::shared_ptr<ImageResourceProxy> proxy = m_images[keyOf(resource, quality, request)].lock();
        if (!proxy) {
            proxy = ImageResourceProxy::create(resource, request, quality);
            m_images[keyOf(resource, quality, request)] = proxy;
        }
        return proxy;
    }
    // Proxies that go stale and those that do not are kept apart.
    std::shared_ptr<OpenGLTextureProxy> getTextureProxy(quorsdk::SymbolID resource, int32_t quality,
                                                        const ImageRequest &request,
                                                        bool staleOnContextChange) override
    {
        // Both the caller's flag and the cache-wide switch must be set. The result is also part of
        // the map key, so one image can have a texture proxy of each sort at the same time.
        const bool stale = staleOnContextChange && m_texturesGoStale;
        // Fetched before the lock is taken: getImageProxy() locks m_lock itself when the key is 0,
        // and a std::mutex locked twice by one thread would deadlock.
        std::shared_ptr<ImageResourceProxy> source = getImageProxy(resource, quality, request, 0);
        std::lock_guard<std::mutex> hold(m_lock);
        // The reference stays good while m_lock is held, since std::map does not move its entries.
        // A first request leaves an empty weak pointer here, which the code below fills.
        std::weak_ptr<OpenGLTextureProxy> &kept = m_textures[TextureKey(keyOf(resource, quality, request), stale)];
        std::shared_ptr<OpenGLTextureProxy> proxy = kept.lock();
        if (!proxy && source) {
            proxy = OpenGLTextureProxy::create(stale, source);
            kept = proxy;
        }
        return proxy;
    }
    // Marks outside the cache's lock: a proxy takes its own.
    void markTexturesStale()
    {
        // The strong references gathered here keep the proxies alive between leaving the lock and
        // marking them.
        std::vector<std::shared_ptr<OpenGLTextureProxy>> marked;
        {
            std::lock_guard<std::mutex> hold(m_lock);
            for (auto entry = m_textures.begin(); entry != m_textures.end();) {
                std::shared_ptr<OpenGLTextureProxy> proxy = entry->second.lock();
                // Nobody holds this proxy any more, so its entry is dropped on the way. erase()
                // returns the next entry, which is why the loop header does not advance the
                // iterator.
                if (!proxy) {
                    entry = m_textures.erase(entry);
                    continue;
                }
                // The second half of the key is the stale flag the proxy was made with. Proxies
                // made with false stay in the map and are not marked.
                if (entry->first.second) marked.push_back(std::move(proxy));
                ++entry;
            }
        }
        // Only proxies whose source quality is 1 are marked; the others keep their textures
        // through the change.
        for (const std::shared_ptr<OpenGLTextureProxy> &proxy : marked)
            if (proxy->isStaleOnContextChange() && proxy->sourceQuality() == 1) proxy->markStale();
    }
    // Answers false while there is no cache manager, because the thumbnail is looked up through
    // the book the image cache holds.
    bool hasThumbnails(quorsdk::SymbolID resource) override
    {
        ImageCache *cache = services().resources->getImageCache();
        return cache && getThumbnailId(cache->book, resource) != 0;
    }
    bool isReducedStageOn() override
    {
        ImageCache *cache = services().resources->getImageCache();
        if (!cache) return false;
        // The read and the possible write of lowQuality happen under one lock, so two callers
        // cannot settle it differently.
        std::lock_guard<std::recursive_mutex> hold(cache->lock);
        // The first question settles an undecided state as off. From then on the answer changes
        // only if other code sets lowQuality.
        if (cache->lowQuality == ImageCache::kLowQualityUndecided) cache->lowQuality = ImageCache::kLowQualityOff;
        return cache->lowQuality == ImageCache::kLowQualityOn;
    }

private:
    // Tuples compare member by member and the floats compare exactly: scales 0.5 and 0.25 of the
    // same tile are two entries, and a rounding difference in a coordinate makes another one.
    typedef std::tuple<quorsdk::SymbolID, int32_t, float, float, float, float, float> Key;
    static Key keyOf(quorsdk::SymbolID resource, int32_t quality, const ImageRequest &request)
    {
        return Key(resource, quality, request.scale, request.x, request.y, request.width, request.height);
    }

    typedef std::pair<Key, bool> TextureKey;

    // The cache-wide switch over the callers' stale-on-context-change flags.
    const bool m_texturesGoStale = true;
    // Guards both maps. It is not held while proxies are marked, nor while the cache manager's own
    // maps are searched.
    std::mutex m_lock;
    // Weak on purpose: the map lets loaders share a proxy but does not keep its image in memory.
    std::map<Key, std::weak_ptr<ImageResourceProxy>> m_images;
    std::map<TextureKey, std::weak_ptr<OpenGLTextureProxy>> m_textures;
};

// Made at the first call and shared by the loaders and tiled images created below, which keep its
// address. A function-local static gives them one object that lives until the process ends.
ResourceCache &imageSource()
{
    static ResourceCache source;
    return source;
}

// Takes one view's queued work out of a loader it shares: renders of its pages, and layouts
// and state preparations asked for by it or for its page state sets (all of them, or the
// background ones only). Decodes and texture loads are the cache's, not the view's.
class EraseViewWorkAction : public Preloader::EraseItemAction<Preloader::WorkItem> {
public:
    // The owner is read from the view once, here. Afterwards both pointers are only compared, so
    // applying the action later does not reach into the view.
    EraseViewWorkAction(DocRenderImpl &view, bool backgroundOnly)
        : m_view(&view), m_owner(view.asOwner()), m_backgroundOnly(backgroundOnly)
    {
    }
    // The queue offers its entries one by one. Entries that are not the view's, or not background
    // work when only that is wanted, are left in place; the base class removes the rest.
    void apply(Preloader::WorkQueue::Entry &entry, Preloader::WorkQueue &queue) override
    {
        if (!isViews(*entry.item)) return;
        if (m_backgroundOnly && !Preloader::isBackgroundWork(entry)) return;
        EraseItemAction<Preloader::WorkItem>::apply(entry, queue);
    }

private:
    // A missing set belongs to nobody, so work without a set is matched by its requester alone.
    bool ownsSet(const std::shared_ptr<PageStateSet> &set) const { return set && set->getOwner() == m_owner; }
    // The item's kind decides which type it is cast to, so a new kind of work needs its own case
    // here before it can be withdrawn with a view.
    bool isViews(Preloader::WorkItem &item) const
    {
        switch (item.kind) {
        case Preloader::WorkItem::RenderPage: {
            const std::shared_ptr<PageRenderProxy> &proxy = static_cast<Preloader::RenderPageItem &>(item).proxy;
            if (!proxy) return false;
            // The page is held for the length of the test. Its state set is a weak link that may
            // have expired; lock() then gives null and ownsSet() answers false.
            std::shared_ptr<RenderDocPage> page = proxy->getPage();
            return proxy->getOwner() == m_view || (page && ownsSet(page->getStateSet().lock()));
        }
        case Preloader::WorkItem::Layout: {
            const Preloader::LayoutItem &layout = static_cast<Preloader::LayoutItem &>(item);
            // Either link is enough: a layout can be asked for by the view itself or be meant for
            // a set that the view owns.
            return layout.requester == m_view || ownsSet(layout.startPages);
        }
        case Preloader::WorkItem::PrepareState: {
            const Preloader::PrepareStateItem &state = static_cast<Preloader::PrepareStateItem &>(item);
            return state.requester == m_view || ownsSet(state.owner);
        }
        // Decodes, texture loads and other kinds stay queued, as other views may be waiting for
        // the same result.
        default: return false;
        }
    }

    DocRenderImpl *m_view;
    PageSetOwner *m_owner;
    bool m_backgroundOnly;
};

// The calls that go to the cache manager do nothing while there is none, and most loader calls
// accept a null loader, so the order in which a view and the caches are torn down matters less to
// callers.
class RootResourceServices : public ResourceServices {
public:
    // The cache manager: the process-wide instance, nothing while there is none.
    void createCacheManager() override { CacheManager::create(); }
    // A negative limit is 0.
    void setCacheLimits(int64_t first, int64_t second) override
    {
        // Without the clamp a limit of -1 would turn into 18446744073709551615 when cast to
        // unsigned, which is practically no limit at all.
        if (CacheManager *cache = CacheManager::getInstance())
            cache->setLimits(static_cast<uint64_t>(std::max<int64_t>(first, 0)),
                             static_cast<uint64_t>(std::max<int64_t>(second, 0)));
    }
    void releaseAllCaches() override
    {
        if (CacheManager *cache = CacheManager::getInstance()) cache->releaseAll();
    }
    void destroyCacheManager() override { CacheManager::destroy(); }
    void addProxy(const std::weak_ptr<Proxy> &proxy) override
    {
        if (CacheManager *cache = CacheManager::getInstance()) cache->addProxy(proxy);
    }
    void adjustUsage(int64_t memoryDelta, int64_t textureDelta) override
    {
        if (CacheManager *cache = CacheManager::getInstance()) cache->adjustUsage(memoryDelta, textureDelta);
    }
    // Callers get a borrowed pointer, and null while there is no manager. ResourceCache asks again
    // on each use instead of keeping it, because the manager can be destroyed in between.
    ImageCache *getImageCache() override
    {
        CacheManager *cache = CacheManager::getInstance();
        return cache ? &cache->getImageCache() : nullptr;
    }
    void markTexturesStale() override { imageSource().markTexturesStale(); }

    // Images and their proxies.
    std::shared_ptr<VariableQualityImage> createImage(quorsdk::SymbolID resource, double scale) override
    {
        // Id 0 stands for no resource, so callers must be ready for a null image.
        if (resource == 0) return nullptr;
        return std::make_shared<VariableQualityLoader>(&imageSource(), resource, static_cast<float>(scale));
    }
    std::shared_ptr<VariableQualityImage> createPageImage(const std::weak_ptr<RenderDocPage> &page) override
    {
        // The page is locked only to find its view. The image is given the weak pointer, so this
        // call does not tie the page's life to the image.
        std::shared_ptr<RenderDocPage> shown = page.lock();
        if (!shown) return nullptr;
        return std::make_shared<PageRenderImage>(DocRenderImpl::fromOwner(shown->getOwner()), page);
    }
    // The book is the loader's: a proxy decodes on the view's loader.
    std::shared_ptr<AbstractImageProxy> createImageProxy(quorsdk::IDigitalBook *, quorsdk::SymbolID id,
                                                         int32_t quality, const ImageRequest &request) override
    {
        return ImageResourceProxy::create(id, request, quality);
    }
    // Based at the scale that fits the page, with a preview at half that scale.
    std::shared_ptr<VariableQualityImage> createTiledImage(quorsdk::SymbolID resource,
                                                           const TiledImageSizes &sizes) override
    {
        const float scale = static_cast<float>(sizes.wantedScale);
        // Written as !(x > 0) so that NaN is refused along with zero and negative sizes; x <= 0
        // would let NaN through.
        if (resource == 0 || !(sizes.width > 0) || !(sizes.height > 0) || !(scale > 0)) return nullptr;
        // With a wanted scale of 0.8 the tiles are based at 0.8 and the preview at 0.4.
        return std::make_shared<TiledImage>(&imageSource(), resource, scale, static_cast<uint32_t>(sizes.width),
                                            static_cast<uint32_t>(sizes.height), scale * 0.5f, sizes.pageRect);
    }
    std::shared_ptr<VariableQualityImage> createVariableQualityImage(const std::shared_ptr<AbstractImageProxy> &image,
                                                                     bool lowQualityAllowed) override
    {
        // This service has no version of its own here and hands the call on to the default
        // services.
        return base().createVariableQualityImage(image, lowQualityAllowed);
    }
    // A page image drawn with OpenGL is loaded as textures.
    void requestRender(VariableQualityImage &image, Preloader::AsyncLoader *loader, int32_t flag,
                       bool openGL) override
    {
        image.setQuality(loader, flag, openGL);
    }
    // The request is the render's priority; the proxy holds the page.
    std::shared_future<Preloader::ResultStatusType> renderPage(Preloader::AsyncLoader *loader,
                                                               const std::shared_ptr<RenderDocPage> &,
                                                               int32_t request,
                                                               const std::shared_ptr<PageRenderProxy> &proxy) override
    {
        // Returns a future without a state when there is nothing to render. Waiting on such a
        // future is undefined, so callers have to ask valid() first.
        if (!loader || !proxy) return std::shared_future<Preloader::ResultStatusType>();
        std::future<Preloader::ResultStatusType> rendered;
        loader->renderPage(request, rendered, nullptr, proxy);
        // share() moves the state out of the local future, so several holders can wait for the
        // same render.
        return rendered.share();
    }

    // A view's loader.
    Preloader::AsyncLoader *createPreloader(const quorsdk::SharedPtr<quorsdk::IDigitalBook> &book,
                                            DocRenderImpl *view) override
    {
        // The caller owns the loader and has to hand it back through destroyPreloader(), which
        // deletes it.
        return new Preloader::AsyncLoader(view, book, Preloader::PreloaderRuns::instance());
    }
    void startPreloader(Preloader::AsyncLoader *loader) override
    {
        // A loader that already runs is left alone, so repeated calls do not start it twice.
        if (loader && !loader->isRunning()) loader->start(true);
    }
    void stopPreloader(Preloader::AsyncLoader *loader) override
    {
        if (loader) loader->stop();
    }
    void destroyPreloader(Preloader::AsyncLoader *loader) override { delete loader; }
    bool isPreloaderRunning(Preloader::AsyncLoader *loader) override { return loader && loader->isRunning(); }
    bool isLoaderThread(Preloader::AsyncLoader *loader) override { return loader && loader->isLoaderThread(); }
    // Blocks the calling thread until the posted layout is finished, unlike
    // layoutPageFromStructure(), which leaves waiting to the loader. The outcome is not read here;
    // results are fetched through takeResults().
    void layoutSection(Preloader::AsyncLoader *loader, int32_t sectionId, int32_t) override
    {
        if (!loader) return;
        std::unique_ptr<Preloader::LayoutItem> item = newLayoutItem(loader->getDocRender());
        item->sectionIndex = sectionId;
        std::future<Preloader::ResultStatusType> laidOut = loader->layoutSection(std::move(item), 0);
        // Made after the item has been posted and kept until wait() returns, so its scope covers
        // exactly the time this thread is blocked.
        BookLayoutLock::Released released;
        laidOut.wait();
    }
    void layoutPages(Preloader::AsyncLoader *loader, const std::shared_ptr<PageStateSet> &set, int32_t) override
    {
        if (!loader || !set) return;
        std::unique_ptr<Preloader::LayoutItem> item = newLayoutItem(loader->getDocRender());
        item->startPages = set;
        loader->layoutPages(Preloader::kWaitedPriority, std::move(item), kWait);
    }
    void layoutPageFromStructure(Preloader::AsyncLoader *loader, const PageLayoutRequest &request) override
    {
        if (loader) postStructureLayout(*loader, request);
    }
    void layoutAndRenderState(Preloader::AsyncLoader *loader, const PageLayoutRequest &request) override
    {
        if (loader) postStatePreparation(*loader, request);
    }
    // Work of the loader's own thread, or of a view without a loader of its own, done here:
    // off the loader's thread an idle loader runs it in place, and a state it prepared goes
    // to its set at once (nobody takes the idle loader's results).
    void performNow(const PageLayoutRequest &request) override
    {
        // The view's own loader is used only when this call already runs on that loader's thread.
        // From another thread, or without a loader, a temporary one does the work and goes away at
        // the end.
        Preloader::AsyncLoader *loader = request.owner ? request.owner->getPreloader() : nullptr;
        std::unique_ptr<Preloader::AsyncLoader> idle;
        if (!loader || !loader->isLoaderThread()) {
            idle.reset(new Preloader::AsyncLoader(request.owner, quorsdk::SharedPtr<quorsdk::IDigitalBook>(),
                                                  Preloader::PreloaderRuns::instance()));
            loader = idle.get();
        }
        if (request.kind == kStateRequest) {
            postStatePreparation(*loader, request);
            if (idle) {
                // The temporary loader dies with this call, so a state left inside it would be
                // lost. On the loader's own thread the result stays there for the usual
                // takeZoomStates().
                std::vector<LoaderZoomState> states;
                takeZoomStates(idle.get(), request.owner, request.revision, states);
                DocRenderImpl::addZoomStates(states);
            }
        } else if (request.kind == kPagesRequest) {
            if (!request.set) return;
            std::unique_ptr<Preloader::LayoutItem> item = newLayoutItem(request);
            item->startPages = request.set;
            loader->layoutPages(Preloader::kWaitedPriority, std::move(item), kWait);
        } else {
            postStructureLayout(*loader, request);
        }
    }
    // Appends to out without clearing it, sections first and then pages. Page results leave the
    // section fields at their defaults, which is how a receiver can tell the two apart.
    void takeResults(Preloader::AsyncLoader *loader, std::vector<LoaderResult> &out) override
    {
        if (!loader) return;
        // The key asks for results of the view's present revision; without a view the revision is
        // 0.
        int32_t key[2] = {revisionOf(loader->getDocRender()), 0};
        std::vector<Preloader::SectionResult> sections;
        loader->takeSectionResults(sections, key);
        for (const Preloader::SectionResult &section : sections) {
            LoaderResult result;
            result.section = section.section;
            result.sectionId = section.sectionIndex;
            result.set = section.pages;
            result.owner = section.requester;
            result.revision = section.requestKey[0];
            out.push_back(result);
        }
        std::vector<Preloader::PageResult> pages;
        loader->takePageResults(pages, key);
        for (const Preloader::PageResult &page : pages) {
            LoaderResult result;
            // A layout that moved on to further pages reports those; otherwise the set it started
            // from is the result.
            result.set = page.nextPages ? page.nextPages : page.startPages;
            result.owner = page.requester;
            result.revision = page.requestKey[0];
            out.push_back(result);
        }
    }
    void takeZoomStates(Preloader::AsyncLoader *loader, DocRenderImpl *owner, int32_t revision,
                        std::vector<LoaderZoomState> &out) override
    {
        if (!loader) return;
        int32_t key[2] = {revision, 0};
        std::vector<Preloader::StateResult> states;
        loader->takeStateResults(states, key);
        for (const Preloader::StateResult &state : states) {
            // Another view's state is skipped. The test needs both pointers: a state without a
            // requester, or a caller that names no owner, matches.
            if (state.requester && owner && state.requester != owner) continue;
            LoaderZoomState zoom;
            zoom.set = state.owner;
            // Mirrors postStatePreparation(), which stores key[0] as positionId and key[1] as
            // pageNumber. Both places must keep the same order or a state lands under the wrong
            // key.
            zoom.key[0] = state.positionId;
            zoom.key[1] = state.pageNumber;
            zoom.page = state.state;
            out.push_back(zoom);
        }
    }
    // Withdraws the queued background work; waited work and state preparations stay.
    void cancelQueuedWork(Preloader::AsyncLoader *loader) override
    {
        if (loader)
            loader->applyAction(
                std::make_shared<Preloader::EraseItemAction<Preloader::WorkItem>>(Preloader::isBackgroundWork));
    }
    // With wait set, all queued work of the view is withdrawn and the call blocks until that has
    // happened. Without it, only background work goes and the call returns at once.
    void cancelViewWork(Preloader::AsyncLoader *loader, DocRenderImpl *view, bool wait) override
    {
        // An idle loader runs nothing it holds: its next start or stop cancels it.
        if (!loader || !view || !loader->isRunning()) return;
        std::future<Preloader::ResultStatusType> applied =
            loader->applyAction(std::make_shared<EraseViewWorkAction>(*view, !wait));
        // The thread applies it between two items: the one that ran when it was posted is done.
        if (wait && !loader->isLoaderThread()) {
            // Reached only off the loader's thread. On that thread the action could not be applied
            // before this call returned, and waiting for it would never end.
            BookLayoutLock::Released released;
            applied.wait();
        }
    }
    void setPreloaderGLContext(Preloader::AsyncLoader *loader, bool release,
                               const std::shared_ptr<AbstractGC> &gc) override
    {
        if (!loader) return;
        if (release) {
            loader->setSharedContext(true, nullptr);
            return;
        }
        // A context of another kind, or a null one, fails the cast and leaves the loader's shared
        // context as it was. Only the release branch takes it away.
        const OpenGLGC *gl = dynamic_cast<const OpenGLGC *>(gc.get());
        if (gl) loader->setSharedContext(false, gl->getContext());
    }

private:
    static const int32_t kWait = 1;
    // Request kinds that performNow() tells apart. A kind other than 0 and 3 is treated as a
    // layout from a structure.
    static const int32_t kPagesRequest = 0;
    static const int32_t kStateRequest = 3;
    static const int32_t kOpenGLContext = 4;

    static ResourceServices &base() { return *defaultServices().resources; }
    static int32_t revisionOf(DocRenderImpl *view) { return view ? view->getRevision().second : 0; }

    // A layout for the view at its revision.
    static std::unique_ptr<Preloader::LayoutItem> newLayoutItem(DocRenderImpl *view)
    {
        std::unique_ptr<Preloader::LayoutItem> item(new Preloader::LayoutItem);
        if (view) {
            // Requester and revision come from a single call, so they belong together.
            // takeResults() later compares the revision with the view's current one.
            std::pair<DocRenderImpl *, int32_t> revision = view->getRevision();
            item->requester = revision.first;
            item->requestKey[0] = revision.second;
            item->document = view->getDocument();
            item->decorationTypes = view->getDecorationTypes();
            item->withoutTexture = withoutTexture(view);
        }
        return item;
    }
    // A view that does not draw through OpenGL draws its pages without textures.
    static int32_t withoutTexture(DocRenderImpl *view)
    {
        PageSetOwner *owner = view ? view->asOwner() : nullptr;
        return owner && owner->getGraphicsContextKind() == kOpenGLContext ? 0 : 1;
    }
    // Here the revision is the one stored in the request, not the view's present one, so work
    // asked for before a change keeps its old stamp.
    static std::unique_ptr<Preloader::LayoutItem> newLayoutItem(const PageLayoutRequest &request)
    {
        std::unique_ptr<Preloader::LayoutItem> item(new Preloader::LayoutItem);
        item->requester = request.owner;
        item->requestKey[0] = request.revision;
        item->layoutContext = request.settings;
        item->flowContext = request.canvas;
        // A request without an owner still makes an item, with no document, default decoration
        // types and no textures.
        item->document = request.owner ? request.owner->getDocument() : nullptr;
        if (request.owner) item->decorationTypes = request.owner->getDecorationTypes();
        item->withoutTexture = withoutTexture(request.owner);
        return item;
    }
    // Kind 2 lays out neither neighbour and draws with OpenGL.
    static void postStructureLayout(Preloader::AsyncLoader &loader, const PageLayoutRequest &request)
    {
        std::unique_ptr<Preloader::LayoutItem> item = newLayoutItem(request);
        item->startPages = request.set;
        item->structure = request.section;
        // The request's flags say what to leave out, the item's what to do, hence the negation.
        // Flags 1, 1, 1 give no forward layout, no backward layout and withoutTexture 0.
        item->prepareForward = !request.flags[0];
        item->prepareBackward = !request.flags[1];
        // Replaces the value newLayoutItem() derived from the view: for this kind of work the
        // request decides about textures.
        item->withoutTexture = request.flags[2] ? 0 : 1;
        loader.layoutPageFromStructure(kWait, std::move(item));
    }
    static void postStatePreparation(Preloader::AsyncLoader &loader, const PageLayoutRequest &request)
    {
        std::unique_ptr<Preloader::PrepareStateItem> item(new Preloader::PrepareStateItem);
        item->owner = request.set;
        item->positionId = request.key[0];
        item->pageNumber = request.key[1];
        item->layoutContext = request.settings;
        item->canvas = request.canvas;
        item->requester = request.owner;
        item->requestKey[0] = request.revision;
        if (request.owner) item->decorationTypes = request.owner->getDecorationTypes();
        // The canvas the state will be drawn on decides here, not the view's context kind. A
        // request without a canvas is prepared without OpenGL.
        bool openGL = request.canvas && request.canvas->isGL();
        loader.layoutAndRenderState(openGL ? 0 : 1, kWait, std::move(item));
    }
};

}  // namespace

ResourceServices &rootResourceServices()
{
    static RootResourceServices root;
    return root;
}

}  // namespace quor
