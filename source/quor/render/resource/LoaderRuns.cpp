/*
 * Carries out the jobs of an AsyncLoader: decoding pictures, making textures, drawing pages,
 * laying out sections and pages, and preparing page states. Picture, texture and page jobs leave
 * their outcome in the proxy they are given and return a bool. Layout and state jobs fill a result
 * carrying the request's key and requester and pass it to the loader's pushResult. Layout jobs can
 * also prepare neighbouring pages through preparePage, which asks for a render or prepares the
 * page's content. The loader's current page key links the drawing of a page to the textures made
 * meanwhile.
 */
#include "render/resource/LoaderRuns.h"

#include <atomic>
#include <vector>

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "Resource.h"
#include "graphics/AbstractGraphics.h"
#include "graphics/OpenGLGraphics.h"
#include "interface/Document.h"
#include "interface/Log.h"
#include "render/container/Container.h"
#include "render/container/PageRenderProxy.h"
#include "render/container/RenderDocPage.h"
#include "render/container/SharedResources.h"
#include "render/resource/ImageResourceProxy.h"
#include "render/resource/OpenGLTextureProxy.h"
#include "render/resource/VariableQualityImage.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/SectionPageCache.h"
#include "services/Services.h"

namespace quor {
namespace Preloader {
namespace {

const int32_t kDrawn = 1001;
const int32_t kRefused = 1005;

bool debug() { return isLogLevelEnabled(kLogLevelDebug); }

// Rounds to the nearest pixel, halves upwards: 10.4 gives 10 and 10.5 gives 11. Zero and negative
// lengths give 0, and so do lengths below half a pixel.
int32_t pixels(float length) { return length > 0 ? static_cast<int32_t>(length + 0.5f) : 0; }

// The result is a bare heap object: a run that makes one passes it to pushResult on each way out
// and does not touch it afterwards. A new early return after this call must push it too.
template <class Result, class Item>
Result *newResult(const Item &item)
{
    Result *result = new Result;
    result->result.requestKey[0] = item.requestKey[0];
    result->result.requestKey[1] = item.requestKey[1];
    result->result.requester = item.requester;
    return result;
}

PageSetOwner *ownerOf(AsyncLoader &loader)
{
    DocRenderImpl *view = loader.getDocRender();
    return view ? view->asOwner() : nullptr;
}

// The request's pages are drawn with textures unless it says otherwise.
template <class Item>
bool usesTextures(const Item &item)
{
    return item.withoutTexture == 0;
}

void prepareSet(AsyncLoader &loader, const std::shared_ptr<PageStateSet> &set, int32_t quality, bool useTextures)
{
    if (set) PreloaderRuns::preparePage(loader, set->getPage().get(), quality, useTextures);
}

// The page's render image takes the decoration types the request carries (none: kept).
void giveDecorationTypes(RenderDocPage *page, const std::shared_ptr<DecorationTypeRegistry> &types)
{
    if (!page || !types) return;
    if (std::shared_ptr<VariableQualityImage> image = services().pages->getRenderImage(*page))
        image->setDecorationTypes(*types);
}

void giveDecorationTypes(const std::shared_ptr<PageStateSet> &set, const std::shared_ptr<DecorationTypeRegistry> &types)
{
    if (set) giveDecorationTypes(set->getPage().get(), types);
}

// A section laid out from another run, as the request asks.
void layoutAdjacentSection(AsyncLoader &loader, const LayoutItem &item, int32_t sectionId, bool forward)
{
    // A fresh request keeps only the direction being walked. Going forward with both flags set,
    // the next section has its first page prepared but not its last. The nested run pushes its own
    // result under the same request key, before the calling run pushes its page result.
    LayoutItem section;
    section.layoutContext = item.layoutContext;
    section.flowContext = item.flowContext;
    section.document = item.document;
    section.requestKey[0] = item.requestKey[0];
    section.requestKey[1] = item.requestKey[1];
    section.decorationTypes = item.decorationTypes;
    section.withoutTexture = item.withoutTexture;
    section.requester = item.requester;
    section.sectionIndex = sectionId;
    section.prepareForward = forward && item.prepareForward;
    section.forwardQuality = item.forwardQuality;
    section.prepareBackward = !forward && item.prepareBackward;
    section.backwardQuality = item.backwardQuality;
    PreloaderRuns::instance().runLayoutSection(loader, section);
}

}  // namespace

PreloaderRuns &PreloaderRuns::instance()
{
    static PreloaderRuns runs;
    return runs;
}

bool PreloaderRuns::canRenderNow(RenderDocPage *page, bool useTextures)
{
    if (!page) return false;
    // -1 means not decided yet. The answer is stored on the page, 0 when it has a laid-out leaf
    // and 1 when it has none, so the search is not repeated here while the stored value stands.
    if (page->getDrawsDirectly() == -1) page->setDrawsDirectly(page->findFirstLaidOutLeaf() ? 0 : 1);
    if (page->getDrawsDirectly() == 1 && useTextures) return false;
    return services().pages->getRenderImage(*page) != nullptr;
}

void PreloaderRuns::preparePage(AsyncLoader &loader, RenderDocPage *page, int32_t quality, bool useTextures)
{
    if (!page) return;
    PageServices &pages = *services().pages;
    pages.setContentActive(*page, true);
    // A page that can be rendered gets a render request and nothing more. Otherwise the wanted
    // quality is recorded on the page before its content is prepared. The image is fetched again
    // and checked, since the first lookup kept no reference to it.
    if (canRenderNow(page, useTextures)) {
        if (std::shared_ptr<VariableQualityImage> image = pages.getRenderImage(*page))
            services().resources->requestRender(*image, &loader, quality, useTextures);
        return;
    }
    page->preparedWord().exchange(quality);
    pages.preparePage(*page, quality, 1, page->getSuppress() == 0);
}

uint64_t PreloaderRuns::pageKeyOf(RenderDocPage &page)
{
    std::shared_ptr<PageStateSet> set = page.getStateSet().lock();
    if (!set) return 0;
    PageStateSet::StateKey key = set->getCurrentKey();
    // The set's current key counts only if it leads back to this very page; a page that is not the
    // set's current one gets the default key instead.
    if (set->getPageForKey(key).get() != &page) key = PageStateSet::StateKey();
    // The container id fills the upper half and the ordinal the lower: (5, 2) gives 5 * 2^32 + 2 =
    // 21474836482. The casts to 32 bits stop a negative ordinal from spreading its sign into the
    // upper half.
    return (uint64_t(uint32_t(key.containerId)) << 32) | uint32_t(key.ordinal);
}

bool PreloaderRuns::isResourceAvailable(AsyncLoader &loader, int32_t resourceId)
{
    quorsdk::IDigitalBook *book = loader.getBook().get();
    quorsdk::ImmutableString container;
    // Without a book or a container name there is nothing to ask for, so the resource counts as
    // available and the load itself decides. A 0 from isContainerAttached also counts as
    // available.
    if (!book || book->getResourceContainerName(container, quorsdk::SymbolID(resourceId)) != 0) return true;
    if (book->isContainerAttached(container.c_str()) == 0) return true;
    DocRenderImpl *view = loader.getDocRender();
    Document *document = view ? view->getDocument() : nullptr;
    if (Callbacks::Resource::Handler *handler = document ? document->getResourceHandler() : nullptr)
        handler->requestContainer(container, true);
    return false;
}

bool PreloaderRuns::loadResourceID(AsyncLoader &loader, const std::shared_ptr<ImageResourceProxy> &proxy)
{
    if (!proxy) return false;
    // An image at least as fine as the request ends the job with the status untouched. One decoded
    // at 0.5 for a request of 1.0 is loaded again.
    if (proxy->getMemoryUsage(nullptr, nullptr) &&
        double(proxy->getLoadedScale()) >= double(proxy->getRequest().scale))
        return true;
    quorsdk::IDigitalBook *book = loader.getBook().get();
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    // Without readable book content nothing is learnt about the picture, so its status stays as it
    // was.
    if (!book || book->getBookContent(content) != 0 || !content) return false;
    const int32_t id = int32_t(proxy->getResourceId());
    if (!isResourceAvailable(loader, id)) {
        // Kept apart from kDecodeFailed because hasFailed lets an unavailable picture be tried
        // again after a change, while a failed decode is not retried that way.
        proxy->setStatus(ImageResourceProxy::kUnavailable);
        return false;
    }
    quorsdk::SharedPtr<quorsdk::IResource> resource;
    std::shared_ptr<__AbstractImage> image;
    ImageRequest produced;
    if (content->getResource(resource, proxy->getResourceId()) == 0 && resource) {
        const quorsdk::SymbolID format = getResourceFormat(book, proxy->getResourceId());
        if (debug()) logDebug("AsyncLoader::loadResourceID - Loading resource %d\n", id);
        // The proxy holds the shared decode weakly; this reference keeps it alive until the block
        // ends, even if its owner drops it during the decode.
        std::shared_ptr<SharedDecode> shared = proxy->getSharedDecode();
        image = loadResourceImage(book, *resource, format, &produced, proxy->getRequest(), shared.get());
    }
    if (!image) {
        proxy->setStatus(ImageResourceProxy::kDecodeFailed);
        return false;
    }
    // The scale stored is the one the decoder produced, not the one requested, and later checks
    // for a fine enough image rely on it. The image goes in before the status, so kLoaded is not
    // announced ahead of it.
    proxy->setImage(image, produced.scale);
    // This reference would keep the pixels alive even after the proxy's wrapper had reported them
    // as freed.
    image.reset();
    proxy->setStatus(ImageResourceProxy::kLoaded);
    if (debug()) logDebug("AsyncLoader::loadResourceID - Queueing loaded resource %d\n", id);
    return true;
}

bool PreloaderRuns::runLoadTexture(AsyncLoader &loader, const std::shared_ptr<OpenGLTextureProxy> &proxy)
{
    if (!proxy) return false;
    // Read before the source is fetched, which may block, and stored with the texture at the end.
    const uint64_t pageKey = loader.getPageKey();
    // The loader thread makes textures in its own context only.
    if (loader.isLoaderThread() && !loader.getLoaderContext()) return false;
    if (proxy->getTexture() && proxy->isUpToDate()) return true;
    std::shared_ptr<AbstractImageProxy> source = proxy->getSource();
    std::shared_ptr<__AbstractImage> image = source ? source->fetchImage(&loader, true) : nullptr;
    if (!image) return false;
    std::shared_ptr<Texture> texture = image->createTexture(true, proxy->usesFullQualitySource() ? 1 : 0);
    if (texture) texture->holdReference(image->getSource());
    // The local reference goes first. Otherwise releaseMemory would drop only the proxy's
    // reference, and the decoded bytes would stay in memory and in the totals until this run
    // returned.
    image.reset();
    source->releaseMemory();
    // Made in a context about to go: never kept.
    if (!texture || loader.isContextChanging()) return false;
    return proxy->setTexture(pageKey, std::move(texture), source);
}

// Each way out that stores no image calls renderEnded, and a new early return must do the same.
// True means the page was up to date or a render was attempted, not that it succeeded: a missing
// canvas or a refused store also ends in true.
bool PreloaderRuns::runRenderPage(AsyncLoader &loader, const std::shared_ptr<PageRenderProxy> &proxy)
{
    std::shared_ptr<RenderDocPage> page = proxy ? proxy->getPage() : nullptr;
    std::shared_ptr<PageStateSet> set = page ? page->getStateSet().lock() : nullptr;
    if (!set) {
        if (proxy) proxy->renderEnded(&loader);
        return false;
    }
    const int32_t section = set->sectionId();
    if (debug())
        logDebug("AsyncLoader::runRenderPage - Executing render of page 0x%p in section %d\n",
                 static_cast<void *>(page.get()), section);
    if (proxy->isUpToDate()) {
        proxy->renderEnded(&loader);
        return true;
    }
    std::shared_ptr<Settings> context = set->getSettings();
    if (!context) {
        proxy->renderEnded(&loader);
        return false;
    }
    const Rectangle rect = page->getPageRect();
    std::shared_ptr<__AbstractCanvas> canvas = createRGBAImageCanvas(pixels(rect.width), pixels(rect.height));
    int32_t code = kRefused;
    if (canvas) {
        // The pictures load at the proxy's quality: a reduced render draws each from what it
        // has loaded in its reduced stage and waits for no full decode.
        const int32_t quality = proxy->getQuality();
        page->preparedWord().exchange(quality);
        page->requestResources(0, quality, false);
        canvas->setColorTheme(context->colorTheme());
        const uint64_t key = pageKeyOf(*page);
        // Set before drawing, because runLoadTexture takes the key from the loader and stores it
        // with the texture it makes.
        loader.setPageKey(key);
        PageServices &pages = *services().pages;
        if (!pages.hasDecorationMap(*page)) pages.attachDecorations(*page);
        // Types changed from here on outdate this render.
        const uint32_t generation = proxy->getLoadCount();
        code = pages.draw(*page, canvas.get(), quality != 0 ? 1 : 0, nullptr);
        if (code == kDrawn) {
            // Splits the key again into container id and ordinal: 21474836482 becomes 5 and 2.
            const int32_t words[2] = {int32_t(uint32_t(key >> 32)), int32_t(uint32_t(key))};
            // The count taken before drawing goes along, so the proxy can tell a render that was
            // outdated meanwhile. A refused store is treated like a failed draw, so that
            // renderEnded is still called.
            if (!proxy->storeRenderedImage(words, canvas->convertToImage(), generation)) code = kRefused;
        }
    }
    // A render that stored nothing leaves the proxy free to ask again.
    if (code != kDrawn) proxy->renderEnded(&loader);
    if (debug())
        logDebug("AsyncLoader::runRenderPage - Finished render of page 0x%p in section %d\n",
                 static_cast<void *>(page.get()), section);
    return true;
}

void PreloaderRuns::runLayoutSection(AsyncLoader &loader, LayoutItem &item)
{
    if (debug()) logDebug("AsyncLoader::runLayoutSection - Executing layout of section %d\n", item.sectionIndex);
    LayoutSectionResultItem *result = newResult<LayoutSectionResultItem>(item);
    result->result.sectionIndex = item.sectionIndex;
    DocRenderImpl *view = loader.getDocRender();
    std::shared_ptr<SectionPageCache> cache = view ? view->getPageCache() : nullptr;
    PageSetOwner *owner = ownerOf(loader);
    if (cache && owner) result->result.section = services().pages->createRenderSection(*owner, item.sectionIndex);
    // Also covers a missing cache or owner, as the section is created only with both; the use of
    // the cache below depends on this. The result is pushed even so, and its empty section tells
    // the requester that the layout failed.
    if (!result->result.section) {
        loader.pushResult(result);
        return;
    }
    std::shared_ptr<PageStateSet> first =
        std::dynamic_pointer_cast<PageStateSet>(cache->getFirstPage(result->result.section));
    if (!first || !first->getPage()) {
        loader.pushResult(result);
        if (debug())
            logDebug("AsyncLoader::runLayoutSection - paginateSingle() FAILED during layout of section %d\n",
                     item.sectionIndex);
        return;
    }
    // Every set laid out so far takes the request's context and decoration types.
    std::shared_ptr<PageStateSet> last;
    // Follows the links between existing sets and lays out nothing more. As the first set is not
    // null, last is set when the loop ends; in a section with one set it is the same as first.
    for (std::shared_ptr<PageStateSet> set = first; set;
         set = std::dynamic_pointer_cast<PageStateSet>(set->nextLink())) {
        if (item.layoutContext) set->setSettings(item.layoutContext);
        giveDecorationTypes(set, item.decorationTypes);
        last = set;
    }
    result->result.pages = first;
    // Both marks are made before either page is prepared. If first and last are the same page, it
    // is prepared twice, at the forward and then at the backward quality.
    if (item.prepareForward) first->getPage()->markPrepared();
    if (item.prepareBackward && last->getPage()) last->getPage()->markPrepared();
    if (item.prepareForward) prepareSet(loader, first, item.forwardQuality, usesTextures(item));
    if (item.prepareBackward) prepareSet(loader, last, item.backwardQuality, usesTextures(item));
    loader.pushResult(result);
}

void PreloaderRuns::runLayoutPages(AsyncLoader &loader, LayoutItem &item)
{
    const std::shared_ptr<PageStateSet> &start = item.startPages;
    if (!start) return;
    const void *startPage = start->getPage().get();
    if (debug()) logDebug("AsyncLoader::runLayoutPages - Executing layout pages from page RDP:%p\n", startPage);
    LayoutPageResultItem *result = newResult<LayoutPageResultItem>(item);
    result->result.startPages = start;
    std::shared_ptr<PageStateSet> next = std::dynamic_pointer_cast<PageStateSet>(start->layoutNextPageHere());
    result->result.nextPages = next;
    PageSetOwner *owner = ownerOf(loader);
    // No next page means the section has ended here. The following section is laid out whether or
    // not the request prepares forward, while the one before is laid out only when preparing
    // backward. An adjacent id of 0 means there is none.
    if (!next && owner) {
        const int32_t after = owner->getAdjacentSectionId(start->sectionId(), true);
        if (after != 0) layoutAdjacentSection(loader, item, after, true);
    }
    giveDecorationTypes(next, item.decorationTypes);
    if (next && item.prepareForward) prepareSet(loader, next, item.forwardQuality, usesTextures(item));
    if (item.prepareBackward) {
        std::shared_ptr<PageStateSet> previous = std::dynamic_pointer_cast<PageStateSet>(start->lockPrevious().lock());
        if (previous) {
            prepareSet(loader, previous, item.backwardQuality, usesTextures(item));
        } else if (owner) {
            const int32_t before = owner->getAdjacentSectionId(start->sectionId(), false);
            if (before != 0) layoutAdjacentSection(loader, item, before, false);
        }
    }
    loader.pushResult(result);
    if (debug()) logDebug("AsyncLoader::runLayoutPages - Finished layout pages from page RDP:%p\n", startPage);
}

void PreloaderRuns::runLayoutPageFromStructure(AsyncLoader &loader, LayoutItem &item)
{
    const std::shared_ptr<PageStateSet> &start = item.startPages;
    if (!start) return;
    if (debug())
        logDebug("AsyncLoader::runLayoutPageFromStructure - Executing layout of pages from structure of page "
                 "RDP:%p\n",
                 static_cast<void *>(start->getPage().get()));
    const PageStateSet::StateKey key(item.positionId, item.pageNumber);
    PageServices &pages = *services().pages;
    // The layout works over a copy of the page's own layout state (its set keeps it), which
    // stays as it is.
    std::shared_ptr<__AdaptiveLayoutState> layout =
        item.structure ? pages.createStructureLayout(start->getLayoutState(), item.structure) : nullptr;
    // Only the loader's own run (or a loader without a thread) can be stopped from outside; a
    // stop asked before the action was in stops the layout at once.
    if (layout && (!loader.isRunning() || loader.isLoaderThread()))
        loader.installCancelAction(std::make_shared<LayoutPreemptivelyCancelAction>(layout));
    std::shared_ptr<RenderDocPage> page = layout ? pages.layoutPageFromStructure(*layout) : nullptr;
    // A failed layout clears the pending mark for this key and pushes no result, unlike a failed
    // section layout. The result object is made only after this point, so nothing is left to free.
    if (!page) {
        start->setLayoutPending(key, false);
        return;
    }
    LayoutPageResultItem *result = newResult<LayoutPageResultItem>(item);
    result->result.startPages = start;
    result->result.positionId = item.positionId;
    result->result.pageNumber = item.pageNumber;
    // The page gets its set and its decorations before installLaidOutPage puts it into the set, so
    // it is not reachable there half prepared.
    page->setStateSet(start);
    services().pages->attachDecorations(*page);
    start->installLaidOutPage(false, key, page);
    giveDecorationTypes(page.get(), item.decorationTypes);
    result->result.structurePage = page;
    if (DocRenderImpl *view = loader.getDocRender()) view->runDeferredUpdate();
    loader.pushResult(result);
}

void PreloaderRuns::runPrepareState(AsyncLoader &loader, PrepareStateItem &item)
{
    if (debug())
        logDebug("AsyncLoader::runPrepareState - Preparing state for (%d, %d)\n", item.positionId, item.pageNumber);
    StateResultItem *result = newResult<StateResultItem>(item);
    result->result.owner = item.owner;
    result->result.positionId = item.positionId;
    result->result.pageNumber = item.pageNumber;
    // When the request names no container, the search starts at the owner's page for the default
    // key. This reference has to last to the end of the run, as the containers found below are
    // plain pointers into that page.
    std::shared_ptr<RenderDocPage> whole = item.owner ? item.owner->getPageForKey(PageStateSet::StateKey()) : nullptr;
    Container *root = item.container ? item.container.get() : whole.get();
    Container *content = root ? root->findContainer(uint32_t(item.positionId)) : nullptr;
    std::vector<Container *> entries;
    if (content) content->collectOrdinals(entries);
    // Entries count from 1; a number outside them gives no state.
    Container *entry = item.pageNumber >= 1 && size_t(item.pageNumber) <= entries.size()
                           ? entries[size_t(item.pageNumber) - 1]
                           : nullptr;
    RenderDocPage *page = entry ? entry->getPage() : nullptr;
    const quorsdk::PropertyValue number = entry ? entry->getProperty(quorsdk::kSym_ordinal, quorsdk::PropertyValue())
                                                : quorsdk::PropertyValue();
    // An ordinal that is not a number performs no action.
    if (page && number.isNumeric()) {
        // The action works on a set made for this request, with the request's settings and the
        // same owner, and the prepared page is then looked up in that set.
        auto set = std::make_shared<PageStateSet>();
        set->setSettings(item.layoutContext);
        set->setOwner(item.owner ? item.owner->getOwner() : nullptr);
        const quorsdk::PropertyValue action = entry->getProperty(quorsdk::kSym_activate, quorsdk::PropertyValue());
        int32_t target[2] = {0, 0};
        services().pages->performAction(*page, action, int32_t(number.getFloat()), target, *set);
        // A target left at (0, 0) gives no state. Otherwise the lookup may still find no page,
        // which the two calls after it accept.
        if (target[0] != 0 || target[1] != 0) {
            result->result.state = set->getPageForKey(PageStateSet::StateKey(item.positionId, item.pageNumber));
            giveDecorationTypes(result->result.state.get(), item.decorationTypes);
            PreloaderRuns::preparePage(loader, result->result.state.get(), 1, usesTextures(item));
        }
    }
    // Pushed on every path, so the requester gets an answer even when no state was found.
    loader.pushResult(result);
    if (debug())
        logDebug("AsyncLoader::runPrepareState - Finished preparing state for (%d, %d)\n", item.positionId,
                 item.pageNumber);
}

}  // namespace Preloader
}  // namespace quor
