/*
 * Ties one open book to the views drawn from it. The constructor pulls content, fonts and position
 * data out of the book, createRender adds views through the installed factory, and lookups for
 * styles, layouts and capabilities go back to the book, several through caches. Decoration changes
 * arrive from a provider, are matched to pages by position id, and end in a refresh of the views.
 * Walks over the view list hold m_viewLock shared and changes to it hold the lock alone; caches,
 * provider and registrations have locks of their own. Views go before the book is released.
 */
#include "interface/Document.h"

#include <algorithm>
#include <string>

#include "Component.h"
#include "DocumentData.h"
#include "EmbeddedFont.h"
#include "IMetadata.h"
#include "PageLayouts.h"
#include "Resource.h"
#include "interface/DocumentView.h"
#include "interface/Log.h"
#include "interface/QuorException.h"
#include "interface/Settings.h"
#include "render/property/RenderPropertyList.h"
#include "services/DecorationTypes.h"
#include "services/Services.h"

namespace quor {
namespace {

std::mutex g_factoryLock;
DocumentViewFactory g_factory;

// Hands out a copy, so the factory runs without g_factoryLock held and can be replaced meanwhile.
DocumentViewFactory currentFactory()
{
    std::lock_guard<std::mutex> hold(g_factoryLock);
    return g_factory;
}

// Shared for walking a list or using the provider, unique for changing them. Neither may be taken
// again on a thread that already holds the lock.
typedef boost::shared_lock<boost::shared_mutex> SharedHold;
typedef boost::unique_lock<boost::shared_mutex> UniqueHold;

}  // namespace

void setDocumentViewFactory(DocumentViewFactory factory)
{
    std::lock_guard<std::mutex> hold(g_factoryLock);
    g_factory = std::move(factory);
}

Document::Document(quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
    : m_visitedLinks(std::make_shared<std::set<int32_t>>()), m_book(std::move(book))
{
    // Unknown makes the first query of each capability read the book's metadata.
    for (auto &capability : m_capabilities) capability.store(kUnknown);
    m_decorationTypes = services().interaction->createDecorationTypeTable();
    // A failed call leaves m_content null, so later code needs only a null check.
    if (m_book && m_book->getBookContent(m_content) != 0) m_content.reset();
    if (m_content) {
        const quorsdk::Vector<quorsdk::EmbeddedFontRecord> *fonts = nullptr;
        if (m_content->getEmbeddedFonts(&fonts) == 0 && fonts) {
            // The book pointer is the owner key of these fonts; releaseBook removes them by the
            // same pointer.
            for (const quorsdk::EmbeddedFontRecord &font : *fonts)
                services().fonts->addDocumentFont(font.data, m_book.get(), font.family.c_str(), font.style,
                                                  font.weight, font.stretch);
        }
        if (m_content->getDefaultReadingOrder(m_readingOrder) != 0) m_readingOrder.reset();
        preloadHyphenation();
    }
    m_containers = services().content->createContainerRegistry(*this);
    // Without a book the code is 1, so construction fails just as it does when the position data
    // cannot be read.
    int rc = m_book ? m_book->getBookPositionInfo(m_positionInfo) : 1;
    if (rc != 0) {
        // The destructor does not run for a throwing constructor: release by hand.
        m_containers.reset();
        if (m_book) releaseBook();
    }
    // Throws only after the cleanup above; the steps cannot be swapped.
    throwOnError("interface\\Document:71", rc);
}

// Needs m_content, and so m_book, to be set: the constructor calls it only then. A missing
// language leaves its string empty and is skipped in the loop.
void Document::preloadHyphenation()
{
    // The dictionaries of the book's languages load while the book opens, not at its first
    // hyphenated paragraph: the language of its default style and that of its data.
    quorsdk::SharedPtr<quorsdk::IDocumentData> data;
    if (m_content->getDocumentData(data) != 0 || !data) return;
    std::string languages[2];
    quorsdk::SharedPtr<quorsdk::__PropertyList> style;
    if (data->getProperties(style) == 0 && style) {
        quorsdk::PropertyValue value = style->getProperty(quorsdk::kSym_language);
        const char *name = value.isString() ? value.getCString(m_book->getStringTable()) : nullptr;
        if (name) languages[0] = name;
    }
    quorsdk::ImmutableString language;
    if (data->getLanguage(language) == 0 && language.c_str() && language.length() > 0) languages[1] = language.c_str();
    for (const std::string &code : languages)
        if (!code.empty()) services().fonts->preloadHyphenation(code.c_str());
}

// Views go first because they refer to this document, then the container registry, then the book.
// After close there are no views or book left to release.
Document::~Document()
{
    destroyViews();
    m_containers.reset();
    if (m_book) releaseBook();
}

void Document::destroyViews()
{
    // Views left alive would keep a pointer to a deleted document.
    std::vector<DocumentViewLink *> views;
    {
        // The list is emptied under the lock but the views are deleted after it is freed, so a
        // view destructor that calls back into the document does not block on m_viewLock.
        UniqueHold hold(m_viewLock);
        views.swap(m_views);
    }
    for (DocumentViewLink *view : views) delete view;
}

// The book pointer serves as owner key for fonts and graphics objects, so m_book is reset last.
// The cached hyphenator goes before it too, since it was made with the book's string table.
void Document::releaseBook()
{
    const Services &s = services();
    s.fonts->removeDocumentFonts(m_book.get());
    s.graphics->releaseOwnerObjects(m_book.get());
    s.graphics->clearGLThreadRegistry();
    {
        std::lock_guard<std::mutex> hold(m_cacheLock);
        m_dictionary.reset();
        m_dictionaryLoaded = false;
    }
    m_book.reset();
}

// Deletes the document itself, so it must have been allocated with new and the caller must not
// touch it after success.
ResultCode Document::close()
{
    if (!m_book) return kResultAlreadyDone;
    destroyViews();
    releaseBook();
    delete this;
    return kResultSuccess;
}

// Adds a view and returns its render through out. The document owns the view; destroyRender, close
// or the destructor deletes it.
ResultCode Document::createRender(const Settings &settings, DocumentRender **out)
{
    return translateExceptions([&]() -> ResultCode {
        if (!out) return kResultFailure;
        *out = nullptr;
        if (!m_book) return kResultNoBook;
        if (!settings.isValid()) return kResultLoadFailure;
        DocumentViewFactory factory = currentFactory();
        if (!factory) return kResultFailure;
        // Held across the factory call, so the factory must not call anything here that takes
        // m_viewLock on the same thread.
        UniqueHold hold(m_viewLock);
        // Room is made before the view exists: the push_back below then cannot throw and leak a
        // new view.
        m_views.reserve(m_views.size() + 1);
        DocumentViewLink *view = factory(settings, *this, m_readingOrder);
        if (!view) return kResultFailure;
        m_views.push_back(view);
        *out = view->getRender();
        return kResultSuccess;
    });
}

// Finds the view by its render and deletes it. An unknown render deletes null, which does nothing,
// and still reports success.
ResultCode Document::destroyRender(DocumentRender *render)
{
    DocumentViewLink *found = nullptr;
    {
        UniqueHold hold(m_viewLock);
        auto it = std::find_if(m_views.begin(), m_views.end(),
                               [render](DocumentViewLink *view) { return view->getRender() == render; });
        if (it != m_views.end()) {
            found = *it;
            m_views.erase(it);
        }
        // Runs inside the unique hold, so no walk over m_views is in progress; the view's
        // destructor must not take m_viewLock.
        delete found;
    }
    return kResultSuccess;
}

// A failed lookup resets the result, so callers see either a style or null.
quorsdk::SharedPtr<quorsdk::__PropertyList> Document::getStyle(quorsdk::SymbolID id)
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> style;
    if (m_content && m_content->getStyle(style, id) != 0) style.reset();
    return style;
}

quorsdk::SharedPtr<quorsdk::IResource> Document::getResource(quorsdk::SymbolID id)
{
    quorsdk::SharedPtr<quorsdk::IResource> resource;
    if (m_content && m_content->getResource(resource, id) != 0) resource.reset();
    return resource;
}

// Looks through the cache in order and asks the book only for an id not seen before. m_cacheLock
// is held throughout, so two threads cannot add the same id twice.
quorsdk::SharedPtr<quorsdk::IComponentLayout> Document::getComponentLayout(quorsdk::SymbolID id)
{
    std::lock_guard<std::mutex> hold(m_cacheLock);
    for (const auto &entry : m_layouts)
        if (entry.first == id) return entry.second;
    // The empty entry goes in before the lookup, so a miss is remembered as well: a second request
    // for an id without a layout returns null from the loop above.
    m_layouts.emplace_back(id, quorsdk::SharedPtr<quorsdk::IComponentLayout>());
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (m_book && m_book->getBookContent(content) == 0 && content) content->getComponentLayout(m_layouts.back().second, id);
    return m_layouts.back().second;
}

// Same scheme as getComponentLayout, with its own list under the same lock; ids without a
// component stay cached as null.
quorsdk::SharedPtr<quorsdk::IComponent> Document::getComponent(quorsdk::SymbolID id)
{
    std::lock_guard<std::mutex> hold(m_cacheLock);
    for (const auto &entry : m_components)
        if (entry.first == id) return entry.second;
    m_components.emplace_back(id, quorsdk::SharedPtr<quorsdk::IComponent>());
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (m_book && m_book->getBookContent(content) == 0 && content) content->getComponent(m_components.back().second, id);
    return m_components.back().second;
}

// Makes one attempt and keeps the outcome, even null, until releaseBook clears it. The document
// owns the returned object, so callers must not delete it or use it after the book is released.
Hyphenator *Document::getHyphenationDictionary()
{
    std::lock_guard<std::mutex> hold(m_cacheLock);
    if (m_dictionaryLoaded) return m_dictionary.get();
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SharedPtr<quorsdk::IDocumentData> data;
    if (m_book && m_book->getBookContent(content) == 0 && content && content->getDocumentData(data) == 0 && data) {
        quorsdk::PropertyVector blobs;
        if (data->getHyphenDictionaries(blobs) == 0) {
            for (const quorsdk::PropertyValue &value : blobs) {
                int32_t length = 0;
                const unsigned char *bytes = value.getBlobData(&length);
                if (!bytes) continue;
                // The first value with bytes decides, whatever its length: with blobs of 5 and 900
                // bytes the first is too short, the loop ends and the result is null.
                if (length > 7)
                    m_dictionary.reset(services().fonts->createHyphenator(bytes, length, m_book->getStringTable()));
                break;
            }
        }
    }
    m_dictionaryLoaded = true;
    return m_dictionary.get();
}

const char *Document::resolvePath(char *out, const char *relativePath)
{
    return m_book ? m_book->resolvePath(out, relativePath) : nullptr;
}

// Stores the bare pointer without taking ownership. The lock covers the swap only, so the caller
// must keep the handler alive while it may be in use.
void Document::setResourceHandler(Callbacks::Resource::Handler *handler)
{
    std::lock_guard<std::mutex> hold(m_handlerLock);
    m_resourceHandler = handler;
}

Callbacks::Resource::Handler *Document::getResourceHandler()
{
    std::lock_guard<std::mutex> hold(m_handlerLock);
    return m_resourceHandler;
}

// Keeps a list apart from m_views that does not own its entries. Registering the same render twice
// stores it twice, and each unregisterRender removes one.
ResultCode Document::registerRender(DocumentRender *view)
{
    return translateExceptions([&]() -> ResultCode {
        UniqueHold hold(m_registrationLock);
        m_registered.push_back(view);
        return kResultSuccess;
    });
}

ResultCode Document::unregisterRender(DocumentRender *view)
{
    UniqueHold hold(m_registrationLock);
    auto it = std::find(m_registered.begin(), m_registered.end(), view);
    if (it == m_registered.end()) return kResultFailure;
    m_registered.erase(it);
    return kResultSuccess;
}

// Interns the name once, before taking the lock, and passes the same entry to every view.
void Document::notifyResourceAvailable(const char *name)
{
    if (!name || !m_book) return;
    quorsdk::IStringTable *strings = m_book->getStringTable();
    quorsdk::ImmutableString entry;
    if (strings) strings->internString(entry, name, -1);
    SharedHold hold(m_viewLock);
    for (DocumentViewLink *view : m_views) view->notifyResourceAvailable(entry);
}

// Capabilities.

bool Document::getCapability(const char *name, int32_t &out)
{
    // On any false return out is left as the caller set it, so callers must give it a value first.
    if (!m_book || !name) return false;
    quorsdk::SharedPtr<quorsdk::ICategorisedMetadata> category;
    if (m_book->getCategorisedMetadata("ovello_capability_metadata", category) != 0 || !category) return false;
    quorsdk::MetadatumVector values;
    // Only the first value under the name counts.
    if (category->getMetadata(name, values) != 0 || values.empty() || !values.front()) return false;
    quorsdk::PropertyValue value;
    if (values.front()->getValue(value) != 0) return false;
    // Floats are cut towards zero: 1.9 becomes 1 and 0.5 becomes 0, which cachedCapability then
    // reads as off.
    if (value.isFloatKind())
        out = static_cast<int32_t>(value.getFloat());
    else if (value.isIntegerKind())
        out = value.getInt();
    else
        return false;
    return true;
}

// Reduces the value to on or off and keeps it. Two threads may both find it unknown and read the
// metadata; each stores its own result, so no lock is needed.
bool Document::cachedCapability(Capability which, const char *name)
{
    uint8_t cached = m_capabilities[which].load(std::memory_order_acquire);
    if (cached == kUnknown) {
        // Stays 0 when the book lacks the capability, so absence is cached as off and not looked
        // up again.
        int32_t value = 0;
        getCapability(name, value);
        cached = value != 0 ? 1 : 0;
        m_capabilities[which].store(cached, std::memory_order_release);
    }
    return cached != 0;
}

bool Document::supportsContinuousPopupProgression()
{
    return cachedCapability(kPopupProgression, "continuous_popup_progression");
}
bool Document::supportsGraphicalHighlights() { return cachedCapability(kGraphicalHighlights, "graphical_highlights"); }
bool Document::hasPublisherPanels() { return cachedCapability(kPublisherPanels, "quor_publisher_panels"); }
bool Document::isFixedLayout() { return cachedCapability(kFixedLayout, "quor_fixed_layout"); }
bool Document::hasFixedLayoutCapability() { return isFixedLayout(); }
// False only for a fixed layout book that also supports graphical highlights; either one alone
// keeps decorations.
bool Document::keepsDecorations() { return !(isFixedLayout() && supportsGraphicalHighlights()); }

// Unlike the others this one does not consult the book: it reads as off until setFlaggedCapability
// turns it on, and again after a reset.
bool Document::getFlaggedCapability() const
{
    uint8_t cached = m_capabilities[kFlagged].load(std::memory_order_acquire);
    return cached != kUnknown && cached != 0;
}
void Document::setFlaggedCapability(bool on) { m_capabilities[kFlagged].store(on ? 1 : 0, std::memory_order_release); }
void Document::resetFlaggedCapability() { m_capabilities[kFlagged].store(kUnknown, std::memory_order_release); }

// Reading direction.

quorsdk::SharedPtr<quorsdk::__PropertyList> Document::getDefaultStyle() { return getBookDefaultStyle(m_book.get()); }

// A page direction stated by the book wins outright, even over a style that says otherwise.
// Without one, the answer comes from writing mode and text direction. Missing data counts as left
// to right.
bool Document::computeRightToLeft()
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SharedPtr<quorsdk::IDocumentData> data;
    if (!m_book || m_book->getBookContent(content) != 0 || !content || content->getDocumentData(data) != 0 || !data)
        return false;
    quorsdk::SymbolID direction = 0;
    if (data->getPageProgressionDirection(direction) == 0) return direction == quorsdk::kSym_rtl;
    quorsdk::SharedPtr<quorsdk::__PropertyList> style;
    if (data->getProperties(style) != 0 || !style) return false;
    quorsdk::PropertyValue mode = style->getProperty(quorsdk::kSym_writing_mode);
    quorsdk::PropertyValue dir = style->getProperty(quorsdk::kSym_direction);
    // A missing or non-symbol property falls back to horizontal, left-to-right text.
    quorsdk::SymbolID writingMode = mode.isSymbol() ? mode.getPayload() : quorsdk::kSym_horizontal_tb;
    quorsdk::SymbolID textDirection = dir.isSymbol() ? dir.getPayload() : quorsdk::kSym_ltr;
    // Here pages follow the text direction, so horizontal rtl text turns right to left.
    if (writingMode == quorsdk::kSym_horizontal_tb || writingMode == quorsdk::kSym_vertical_lr)
        return textDirection == quorsdk::kSym_rtl;
    // Columns already run from the right, so ltr text, as in vertical Japanese, gives true and rtl
    // text gives false.
    if (writingMode == quorsdk::kSym_vertical_rl) return textDirection == quorsdk::kSym_ltr;
    return false;
}

// Works out the direction once and keeps it, including the false that stands for missing data.
bool Document::isRightToLeft()
{
    uint8_t cached = m_rightToLeft.load(std::memory_order_acquire);
    if (cached == kUnknown) {
        cached = computeRightToLeft() ? 1 : 0;
        m_rightToLeft.store(cached, std::memory_order_release);
    }
    return cached != 0;
}

// Reads the default style on each call, with horizontal text as the fallback.
quorsdk::SymbolID Document::getWritingMode()
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> style = getDefaultStyle();
    if (style) {
        quorsdk::PropertyValue mode = style->getProperty(quorsdk::kSym_writing_mode);
        if (mode.isSymbol()) return mode.getPayload();
    }
    return quorsdk::kSym_horizontal_tb;
}

// Decorations.

ResultCode Document::setDecorationListener(IContentDecorationDataProvider *provider)
{
    // The exchange succeeds only while no provider is set, so a second one is refused until the
    // first is removed.
    IContentDecorationDataProvider *expected = nullptr;
    if (!provider || !m_provider.compare_exchange_strong(expected, provider)) return kResultFailure;
    // The listener is connected before the reset: later changes are reported, and decorations that
    // already exist are picked up by the reset.
    provider->setListener(this);
    decorationsReset();
    return kResultSuccess;
}

ResultCode Document::removeDecorationListener(IContentDecorationDataProvider *provider)
{
    IContentDecorationDataProvider *expected = provider;
    {
        // Waits for queries running in withDecorationProvider, so none still uses the provider
        // once this block ends. Calling this from inside such a query would deadlock.
        UniqueHold hold(m_providerLock);
        if (!provider || !m_provider.compare_exchange_strong(expected, nullptr)) return kResultFailure;
    }
    // Made after the hold ends, so the provider can call withDecorationProvider from here without
    // blocking.
    provider->setListener(nullptr);
    return kResultSuccess;
}

// The shared hold keeps the provider from being removed while query runs. query receives null when
// none is set and must check for it.
void Document::withDecorationProvider(const std::function<void(IContentDecorationDataProvider *)> &query)
{
    SharedHold hold(m_providerLock);
    query(m_provider.load());
}

// Records the style for the type, then passes it to each existing view. Returns the table's key,
// or 0 when there is no source or table, or when anything derived from std::exception is thrown on
// the way.
uint32_t Document::setDecorationStyle(uint32_t type, IDecorationStyleSource *source)
{
    try {
        SharedHold hold(m_viewLock);
        if (!source || !m_decorationTypes) return 0;
        quorsdk::SharedPtr<quorsdk::__PropertyList> style = source->getStyle();
        uint32_t key = m_decorationTypes->add(type, style);
        for (DocumentViewLink *view : m_views) view->setDecorationStyle(type, style);
        return key;
    } catch (const QuorException &) {
    } catch (const std::invalid_argument &) {
    } catch (const std::bad_alloc &) {
    } catch (const std::exception &) {
    }
    return 0;
}

uint32_t Document::setDecorationStyle1(IDecorationStyleSource *source)
{
    return setDecorationStyle(kDecorationCustom1, source);
}
uint32_t Document::setDecorationStyle2(IDecorationStyleSource *source)
{
    return setDecorationStyle(kDecorationCustom2, source);
}
uint32_t Document::setDecorationStyle3(IDecorationStyleSource *source)
{
    return setDecorationStyle(kDecorationCustom3, source);
}
uint32_t Document::setDecorationStyle4(IDecorationStyleSource *source)
{
    return setDecorationStyle(kDecorationCustom4, source);
}

// Types 1 to 6 stand for themselves; anything else, 0 included, is looked up in the table of
// custom types. For example 4 gives 4, while 7 goes to the table.
uint32_t Document::resolveDecorationType(uint32_t type)
{
    if (type >= 1 && type <= 6) return type;
    return m_decorationTypes ? resolveCustomDecorationType(*m_decorationTypes, type) : 0;
}

void Document::decorationsReset()
{
    {
        // Released before refreshAllViews takes the lock again: a nested shared hold could
        // deadlock with a waiting writer. Pages get their decorations first, so the refresh works
        // on the new state.
        SharedHold hold(m_viewLock);
        for (DocumentViewLink *view : m_views) view->attachDecorationsToCachedPages();
    }
    refreshAllViews();
}

void Document::refreshAllViews()
{
    SharedHold hold(m_viewLock);
    for (DocumentViewLink *view : m_views) view->refreshDecorations();
}

// Reduces a pair position to a plain offset by keeping its first word: element 12 with pair (40,
// 3) becomes element 12, offset 40. Other kinds pass through unchanged.
quorsdk::Position Document::plainPosition(const quorsdk::Position &position)
{
    if (position.value.kind != quorsdk::PositionValue::kPair) return position;
    quorsdk::Position plain;
    plain.elementId = position.elementId;
    plain.value.kind = quorsdk::PositionValue::kOffset;
    plain.value.tagged.setWord(position.value.tagged.first);
    return plain;
}

// Throws on failure, with location naming the call; processBatch catches it, so one bad position
// ends only its own item.
uint32_t Document::positionId(const quorsdk::Position &position, const char *location)
{
    uint32_t id = 0;
    throwOnError(location, m_positionInfo->getPositionIdFromPosition(position, id));
    return id;
}

// Works in two passes: first it rebuilds the current page of views whose layout depends on this
// decoration, then it reattaches decorations on the pages the range touches. The caller must hold
// m_viewLock and have checked m_positionInfo. Returns true if a view was rebuilt.
bool Document::processDecoration(const ContentDecorationEntry &entry)
{
    quorsdk::Position start = plainPosition(entry.start);
    quorsdk::Position end = plainPosition(entry.end);
    bool refreshed = false;
    // One slot per view, matched by index, which holds only because m_views cannot change under
    // the caller's lock. It records the section rebuilt in the first pass, which visitPages
    // receives in the second.
    std::vector<int32_t> skipped(m_views.size(), 0);
    for (size_t i = 0; i < m_views.size(); ++i) {
        DocumentViewLink *view = m_views[i];
        // Type 6 matters to every view, type 1 only to views whose adaptive layout is set and on.
        bool watch = entry.type == 6;
        if (entry.type == 1) {
            const Settings &settings = view->getSettings();
            watch = settings.adaptiveLayout().isSet && settings.getAdaptiveLayout();
        }
        if (!watch) continue;
        std::shared_ptr<ViewPage> page = view->getCurrentPage();
        // Only a page that holds one end of the range is rebuilt.
        if (!page || !(page->containsPosition(start) || page->containsPosition(end))) continue;
        quorsdk::Position first;
        int32_t section = page->getSectionId();
        // The shared pointer keeps the old page alive after its section is forgotten. Its first
        // position is still needed to return to the same place, and its zoom to carry over, which
        // comes after the move.
        view->forgetSection(section);
        if (page->getFirstPosition(first)) view->goToPosition(first);
        view->transferZoom(page);
        skipped[i] = section;
        refreshed = true;
    }

    uint32_t startId = positionId(start, "interface\\Document:271");
    uint32_t endId = positionId(end, "interface\\Document:272");
    uint32_t startSection = 0, endSection = 0;
    // An element without a section ends the work here without an error, keeping the result of the
    // first pass.
    if (m_positionInfo->getSectionIdForElement(start.elementId, startSection) != 0) return refreshed;
    if (m_positionInfo->getSectionIdForElement(end.elementId, endSection) != 0) return refreshed;
    bool everyPage = supportsGraphicalHighlights();
    for (size_t i = 0; i < m_views.size(); ++i) {
        m_views[i]->visitPages(static_cast<int32_t>(startSection), static_cast<int32_t>(endSection), skipped[i],
                               [&](ViewPage &page) {
                                   quorsdk::Position first, last;
                                   page.getFirstPosition(first);
                                   page.getLastPosition(last);
                                   uint32_t firstId = positionId(first, "interface\\Document:300");
                                   uint32_t lastId = positionId(last, "interface\\Document:301");
                                   // Overlap test with both ends included: for a decoration over
                                   // ids 120 to 150, a page of 100 to 130 matches, and one of 151
                                   // to 180 does not, as 151 is above 150. Books with graphical
                                   // highlights attach on every visited page.
                                   if (everyPage || (firstId <= endId && startId <= lastId)) page.attachDecorations();
                                   // Turns false on the page that holds the end of the range,
                                   // since later pages have no part in it.
                                   return !page.containsPosition(end);
                               });
    }
    return refreshed;
}

bool Document::processBatch(const ContentDecorationEntry *items, int32_t count)
{
    bool refreshed = false;
    for (int32_t i = 0; i < count; ++i) {
        // The listener has no way to report: log the item's failure and go on.
        try {
            // The call stands to the left of the or, so it runs for every item; the other way
            // round, the first refresh would skip the rest.
            refreshed = processDecoration(items[i]) || refreshed;
        } catch (const QuorException &e) {
            logError("%s (code %d)\n", e.what(), e.getCode());
        } catch (const std::exception &e) {
            logError("decoration change failed: %s\n", e.what());
        }
    }
    return refreshed;
}

// Handles both lists under one shared hold, then refreshes the views even if no item could be
// processed.
void Document::decorationsChanged(const ContentDecorationEntry *first, int32_t firstCount,
                                  const ContentDecorationEntry *second, int32_t secondCount)
{
    if (firstCount <= 0 && secondCount <= 0) return;
    {
        SharedHold hold(m_viewLock);
        if (m_positionInfo) {
            bool refreshed = first && firstCount > 0 && processBatch(first, firstCount);
            // The second list is processed only when the first rebuilt no view: if an item in the
            // first list rebuilds a page, the second is passed over and the final refresh follows
            // directly.
            if (!refreshed && second && secondCount > 0) processBatch(second, secondCount);
        }
    }
    refreshAllViews();
}

}  // namespace quor
