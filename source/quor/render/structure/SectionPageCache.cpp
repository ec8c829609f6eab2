/*
 * Keeps the render section and the chain of laid-out pages for sections of a view, so that a
 * position can be turned into a page without a new layout. findPage maps the position to a section
 * id, getSection finds or lays out that section, and getFirstPage returns the cached chain or
 * makes and inserts one. Each insert trims entries far from the section on screen. m_cacheLock
 * guards the entries, the last inserted id and the fingerprint. Pages are laid out without it, so
 * two threads may do the same work, and the first insert wins.
 */
#include "render/structure/SectionPageCache.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "interface/Settings.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/PageStateSet.h"
#include "services/Services.h"

namespace quor {
namespace {

PageServices &pageServices() { return *services().pages; }

const uint64_t kUsagePerSection = 40;

// Halves go away from zero: 2.5 gives 3 and -2.5 gives -3.
int64_t nearest(double value) { return static_cast<int64_t>(std::llround(value)); }

// A margin in pixels; 0 when unset or not convertible.
double marginPixels(const Settings &settings, int side)
{
    const Optional<SettingsLength> *margin = settings.margin(side);
    double pixels = 0;
    if (!margin || !margin->isSet || !settings.convertToPixels(margin->value.unit, margin->value.value, pixels)) return 0;
    return pixels;
}

// The line height as a multiple of the default one.
double lineHeightRatio(const Settings &settings)
{
    const SettingsLength &height = settings.lineHeight().value;
    // A height in this unit already is the ratio. Others are converted, and the bare number is
    // used when that fails.
    if (height.unit == kSettingsLh) return height.value;
    double ratio = 0;
    return settings.convertLength(height.value, height.unit, ratio, kSettingsLh) ? ratio : height.value;
}

// Calls the visitor with each page state set of the chain from the first set on.
template <class Visit>
void forEachStateSet(const std::shared_ptr<PageObjectBase> &first, Visit visit)
{
    // Follows the links to the end of the chain without comparing section ids; objects of another
    // kind are passed over.
    for (std::shared_ptr<PageObjectBase> set = first; set; set = set->nextLink())
        if (PageStateSet *stateSet = dynamic_cast<PageStateSet *>(set.get())) visit(*stateSet);
}

template <class Entries>
void takeChains(Entries &from, std::vector<std::shared_ptr<PageObjectBase>> &to)
{
    // The move leaves the entry's pointer null, so the caller's vector decides when the chain is
    // freed.
    for (auto &entry : from)
        if (entry.firstPage) to.push_back(std::move(entry.firstPage));
}

}  // namespace

SectionPageCache::SectionPageCache(PageSetOwner *owner) : m_owner(owner)
{
    if (owner) m_settingsFingerprint = computeSettingsFingerprint(owner->getSharedSettings().get());
}

SectionPageCache::~SectionPageCache() {}

std::shared_ptr<SectionPageCache> SectionPageCache::create(PageSetOwner *owner)
{
    std::shared_ptr<SectionPageCache> cache = std::make_shared<SectionPageCache>(owner);
    // Registered here and not in the constructor, because a shared pointer to the cache exists
    // only once it is built.
    services().resources->addProxy(cache);
    return cache;
}

size_t SectionPageCache::size()
{
    std::lock_guard<std::recursive_mutex> lock(m_cacheLock);
    return m_entries.size();
}

uint64_t SectionPageCache::getSettingsFingerprint()
{
    std::lock_guard<std::recursive_mutex> lock(m_cacheLock);
    return m_settingsFingerprint;
}

int32_t SectionPageCache::getLastInsertedId()
{
    std::lock_guard<std::recursive_mutex> lock(m_cacheLock);
    return m_lastInsertedId;
}

bool SectionPageCache::getMemoryUsage(uint64_t *memoryBytes, uint64_t *textureBytes)
{
    std::lock_guard<std::recursive_mutex> lock(m_cacheLock);
    // A fixed charge per entry, whatever the length of its chain: 3 sections count as 120.
    if (memoryBytes) *memoryBytes = kUsagePerSection * m_entries.size();
    if (textureBytes) *textureBytes = 0;
    return true;
}

// The caller holds m_cacheLock and uses the pointer only while it does; trim rebuilds the deque
// and makes such pointers invalid.
SectionPageCache::Entry *SectionPageCache::findEntry(int32_t sectionId)
{
    for (Entry &entry : m_entries)
        if (entry.sectionId == sectionId) return &entry;
    return nullptr;
}

void SectionPageCache::releaseMemory()
{
    // Declared before the lock guard and so destroyed after it: the page chains are freed with the
    // mutex released. The other methods that drop chains keep the same order.
    std::vector<std::shared_ptr<PageObjectBase>> dropped;
    std::lock_guard<std::recursive_mutex> lock(m_cacheLock);
    trim(dropped);
}

// Called with m_cacheLock held. The first pass clears entries too far from the section on screen,
// the second rebuilds the deque without the dead ones. Both hand the chains to the caller instead
// of freeing them here.
void SectionPageCache::trim(std::vector<std::shared_ptr<PageObjectBase>> &dropped)
{
    if (m_owner) {
        // The view's mirror of the section on screen: its page lock is never taken here.
        int32_t currentIndex = m_owner->getSectionIndex(m_owner->getCurrentSectionId());
        // With the screen on index 7, a section at index 4 is 3 places away: it is cleared when
        // the cache holds 10 entries and stays when it holds 11.
        int64_t threshold = m_entries.size() > 10 ? 3 : 2;
        for (Entry &entry : m_entries) {
            // The newest entry is spared at any distance; otherwise a section laid out far from
            // the screen could be dropped by the very insert that added it.
            if (entry.isDead() || entry.sectionId == m_lastInsertedId) continue;
            int64_t index = m_owner->getSectionIndex(entry.sectionId);
            if (std::llabs(index - currentIndex) > threshold) {
                if (entry.firstPage) dropped.push_back(std::move(entry.firstPage));
                entry.clear();
            }
        }
    }
    std::deque<Entry> kept;
    for (Entry &entry : m_entries)
        if (!entry.isDead()) kept.push_back(std::move(entry));
        else if (entry.firstPage) dropped.push_back(std::move(entry.firstPage));
    m_entries.swap(kept);
}

void SectionPageCache::insert(const Entry &entry)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_cacheLock);
        Entry *found = findEntry(entry.sectionId);
        if (found && !found->isDead()) return;
    }
    // Done before the entry is in the cache, so a thread that reaches the chain through the cache
    // finds the owner set.
    if (m_owner) forEachStateSet(entry.firstPage, [this](PageStateSet &set) { set.setOwner(m_owner); });
    std::vector<std::shared_ptr<PageObjectBase>> dropped;
    std::lock_guard<std::recursive_mutex> lock(m_cacheLock);
    // Another thread may have laid the same section out meanwhile: the first one stays.
    Entry *found = findEntry(entry.sectionId);
    // A dead entry does not block the new one; trim below takes the dead one out.
    if (found && !found->isDead()) return;
    m_entries.push_back(entry);
    // Set before the trim, which spares this id.
    m_lastInsertedId = entry.sectionId;
    trim(dropped);
}

std::shared_ptr<__RenderDocSection> SectionPageCache::getSection(int32_t sectionId, bool layoutIfMissing)
{
    if (sectionId == 0) return nullptr;
    std::unique_lock<std::recursive_mutex> lock(m_cacheLock);
    Entry *entry = findEntry(sectionId);
    if (!entry && layoutIfMissing && m_owner) {
        // Layout has to run unlocked, since work on the loader thread can come back to this cache
        // and would wait for the mutex while this thread waits for the loader. The unlock gives up
        // one level of a recursive mutex, so callers must not hold it themselves.
        lock.unlock();
        Preloader::AsyncLoader *loader = m_owner->getPreloader();
        if (!loader || services().resources->isLoaderThread(loader)) {
            // On the loader thread a post-and-wait would never end: lay the section out here.
            std::shared_ptr<__RenderDocSection> section = pageServices().createRenderSection(*m_owner, sectionId);
            if (section) getFirstPage(section);
        } else {
            services().resources->layoutSection(loader, sectionId, 0);
            m_owner->collectResults();
        }
        lock.lock();
        // Looked up again because the entries may have changed while unlocked; still null when the
        // layout added no entry.
        entry = findEntry(sectionId);
    }
    if (!entry) return nullptr;
    // An entry can be without its section; it is made here under the lock and kept, so later calls
    // share one object.
    if (!entry->section && m_owner) entry->section = pageServices().createRenderSection(*m_owner, sectionId);
    return entry->section;
}

std::shared_ptr<PageObjectBase> SectionPageCache::getFirstPage(const std::shared_ptr<__RenderDocSection> &section)
{
    if (!section) return nullptr;
    int32_t id = pageServices().getSectionId(*section);
    {
        std::lock_guard<std::recursive_mutex> lock(m_cacheLock);
        // Id 0 means no section and is not looked up.
        Entry *entry = id ? findEntry(id) : nullptr;
        if (entry && entry->firstPage) return entry->firstPage;
    }
    std::shared_ptr<__LayoutState> state = pageServices().createLayoutState(section);
    if (!state) return nullptr;
    std::shared_ptr<PageObjectBase> first = pageServices().layoutNextPage(*state);
    PageStateSet *set = dynamic_cast<PageStateSet *>(first.get());
    std::shared_ptr<RenderDocPage> page = set ? set->getPage() : nullptr;
    // A result that is not a state set with a page goes back to the caller uncached.
    if (!page) return first;
    // The set gets its state before insert makes it visible to other threads.
    set->setLayoutState(state);
    std::shared_ptr<__RenderDocSection> pageSection = page->getSection();
    insert(Entry(pageSection ? pageSection : section, id, first));
    // When another thread inserted the section first, its chain is the one to share.
    std::lock_guard<std::recursive_mutex> lock(m_cacheLock);
    Entry *entry = id ? findEntry(id) : nullptr;
    return entry && entry->firstPage ? entry->firstPage : first;
}

std::shared_ptr<PageObjectBase> SectionPageCache::findPage(const quorsdk::Position &position)
{
    if (!m_owner) return nullptr;
    int32_t id = 0;
    // The id is used only after a result of 0.
    if (pageServices().findSectionId(*m_owner, position, id) != 0) return nullptr;
    std::shared_ptr<__RenderDocSection> section = getSection(id, true);
    if (!section) return nullptr;
    std::shared_ptr<PageObjectBase> first = getFirstPage(section);
    return first ? first->findPage(position) : nullptr;
}

bool SectionPageCache::removeSection(int32_t sectionId)
{
    if (sectionId == 0) return false;
    std::shared_ptr<PageObjectBase> dropped;
    std::lock_guard<std::recursive_mutex> lock(m_cacheLock);
    for (std::deque<Entry>::iterator it = m_entries.begin(); it != m_entries.end(); ++it) {
        if (it->sectionId != sectionId) continue;
        // Moved out so that erasing the entry does not free the pages under the lock.
        dropped = std::move(it->firstPage);
        m_entries.erase(it);
        return true;
    }
    return false;
}

void SectionPageCache::resetForSettings(const std::shared_ptr<Settings> &settings)
{
    std::vector<std::shared_ptr<PageObjectBase>> dropped;
    std::lock_guard<std::recursive_mutex> lock(m_cacheLock);
    // The chains are taken first, as emptying the entries below could otherwise free them under
    // the lock.
    takeChains(m_entries, dropped);
    if (settings) {
        // With new settings the cleared entries stay in the deque and the fingerprint follows;
        // without settings the cache is emptied.
        for (Entry &entry : m_entries) entry.clear();
        m_settingsFingerprint = computeSettingsFingerprint(settings.get());
    } else {
        m_entries.clear();
        m_settingsFingerprint = 0;
    }
}

void SectionPageCache::releasePageResources()
{
    std::lock_guard<std::recursive_mutex> lock(m_cacheLock);
    std::deque<Entry> moved;
    // The entries are out of the cache while pages release their resources. A call that comes back
    // on this thread, which the recursive mutex lets in, cannot then change the list being walked.
    moved.swap(m_entries);
    for (Entry &entry : moved)
        forEachStateSet(entry.firstPage, [](PageStateSet &set) {
            for (const std::shared_ptr<RenderDocPage> &page : set.getAllPages())
                if (page) page->releaseResources();
        });
    // They go in front of entries added meanwhile. The copies share the chains, so destroying the
    // moved list frees no page.
    m_entries.insert(m_entries.begin(), moved.begin(), moved.end());
}

void SectionPageCache::attachDecorationsAll()
{
    std::lock_guard<std::recursive_mutex> lock(m_cacheLock);
    for (Entry &entry : m_entries) forEachStateSet(entry.firstPage, [](PageStateSet &set) { set.attachDecorations(); });
}

void SectionPageCache::updatePageImagesAll()
{
    // These copies keep the chains alive, so the images can be updated unlocked even if another
    // thread trims the entries.
    std::vector<std::shared_ptr<PageObjectBase>> firsts;
    {
        std::lock_guard<std::recursive_mutex> lock(m_cacheLock);
        for (Entry &entry : m_entries)
            if (entry.firstPage) firsts.push_back(entry.firstPage);
    }
    for (const std::shared_ptr<PageObjectBase> &first : firsts) {
        int32_t id = first->sectionId();
        // The walk ends at the first object of another section.
        for (std::shared_ptr<PageObjectBase> set = first; set && set->sectionId() == id; set = set->nextLink()) {
            PageStateSet *stateSet = dynamic_cast<PageStateSet *>(set.get());
            if (!stateSet) continue;
            stateSet->updatePageImages();
            stateSet->setReady(false);
        }
    }
}

uint64_t SectionPageCache::computeSettingsFingerprint(const Settings *settings)
{
    if (!settings) return 0;
    // Each part is added after multiplying what came before, modulo 2^64, so the order of the
    // parts matters. With 160 dpi, a height of 800 and two 20-pixel margins the inner height is
    // 760 and h becomes 160 * 500 + 760 = 80760. Unset height, width or alignment skips its step,
    // while the later numeric parts add 0.
    uint64_t h = static_cast<uint64_t>(static_cast<int64_t>(settings->getDpi()));
    if (settings->height().isSet) {
        // Each margin is rounded by itself: two of 10.4 pixels take off 20, not 21.
        int64_t inner = settings->height().value - nearest(marginPixels(*settings, kMarginBottom)) -
                        nearest(marginPixels(*settings, kMarginTop));
        h = h * 500 + static_cast<uint64_t>(inner);
    }
    if (settings->width().isSet) {
        int64_t inner = settings->width().value - nearest(marginPixels(*settings, kMarginLeft)) -
                        nearest(marginPixels(*settings, kMarginRight));
        h = h * 5000 + static_cast<uint64_t>(inner);
    }
    if (settings->textAlignment().isSet)
        h = h * 4 + static_cast<uint64_t>(static_cast<int64_t>(settings->textAlignment().value));
    h = h * 2 + ((settings->hangPunctuation().isSet && settings->hangPunctuation().value) ? 1 : 0);
    h = h * 2 + ((settings->multiColumn().isSet && settings->multiColumn().value) ? 1 : 0);
    double fontPixels = 0;
    bool hasFont = settings->fontSize().isSet && settings->getFontSize(kSettingsPixels, fontPixels);
    h = h * 200 + static_cast<uint64_t>(hasFont ? nearest(fontPixels) : 0);
    // Counted in whole hundredths of the default line height: a ratio of 1.25 gives 125.
    int64_t line = settings->lineHeight().isSet ? static_cast<int64_t>(std::floor(lineHeightRatio(*settings) * 100)) : 0;
    h = h * 200 + static_cast<uint64_t>(line);
    const Optional<std::string> &face = settings->defaultFontFace();
    // The first byte of the name goes to the top 8 bits and the eighth to the lowest; later bytes
    // do not count. The cast to unsigned char keeps bytes above 127 from spreading sign bits over
    // the others.
    if (face.isSet)
        for (size_t i = 0; i < face.value.size() && i < 8; ++i)
            h ^= static_cast<uint64_t>(static_cast<unsigned char>(face.value[i])) << (56 - 8 * i);
    return h;
}

}  // namespace quor
