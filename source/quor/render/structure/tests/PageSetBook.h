// A scripted book for page state set and section page cache tests: sections with a number
// of pages (some blank) in a reading order, laid out one page at a time by layout-state
// doubles, with an owner double whose loader lays sections and pages out on request.
// A position's element id is section id * 1000 + page index.
#ifndef QUOR_STRUCTURE_TESTS_PAGESETBOOK_H
#define QUOR_STRUCTURE_TESTS_PAGESETBOOK_H

#include <gmock/gmock.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "render/container/RenderDocPage.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/SectionPageCache.h"
#include "services/testing/FakePageSetOwner.h"
#include "services/testing/FakeServices.h"

namespace quor {
namespace testing {

struct SectionDouble {
    int32_t id;
};

// The progress of one section's layout: next is the index of the page to lay out next. The last
// set is held weakly, so the state does not keep pages alive; if that set is gone, the following
// page starts without links.
struct LayoutDouble {
    int32_t sectionId;
    std::shared_ptr<__RenderDocSection> section;
    int next = 0;
    std::weak_ptr<PageObjectBase> last;
};

// The renderer holds these types only by pointer: the doubles stand in behind them.
template <class T, class D>
std::shared_ptr<T> opaque(const std::shared_ptr<D> &object)
{
    // The aliasing constructor shares ownership with the double while exposing its address as the
    // renderer's type, so the object is still destroyed as the double it really is.
    return std::shared_ptr<T>(object, reinterpret_cast<T *>(object.get()));
}
template <class D, class T>
D &unwrap(T &object)
{
    // Valid only for an object that came from opaque() with the same double type; nothing checks
    // this.
    return *reinterpret_cast<D *>(&object);
}

// Section 3, index 2 gives 3002. Indices must stay below 1000, or they run into the next section:
// section 1, index 1000 would give 2000, the first page of section 2.
inline quorsdk::Position positionOf(int32_t section, int index)
{
    quorsdk::Position p;
    p.elementId = static_cast<uint32_t>(section * 1000 + index);
    return p;
}

class PageSetBook {
public:
    typedef PageStateSet::StateKey Key;

    // The defaults capture this object, so a book must not be moved or copied once built. They
    // read its members at call time, which lets a test set the book, the current section or the
    // flat order afterwards.
    PageSetBook()
    {
        using ::testing::_;
        using ::testing::Invoke;
        using ::testing::Return;
        FakePageServices &pages = fakes.pages;
        ON_CALL(pages, getSectionId(_)).WillByDefault([](__RenderDocSection &s) { return unwrap<SectionDouble>(s).id; });
        ON_CALL(pages, createRenderSection(_, _)).WillByDefault([this](PageSetOwner &, int32_t id) { return section(id); });
        // The section id is written even when the lookup fails: 3002 gives 3, with 0 if section 3
        // has a page count and 15 if not.
        ON_CALL(pages, findSectionId(_, _, _))
            .WillByDefault([this](PageSetOwner &, const quorsdk::Position &p, int32_t &out) {
                out = static_cast<int32_t>(p.elementId / 1000);
                return pageCounts.count(out) ? 0 : 15;
            });
        ON_CALL(pages, createLayoutState(_)).WillByDefault([](const std::shared_ptr<__RenderDocSection> &s) {
            auto state = std::make_shared<LayoutDouble>();
            state->sectionId = unwrap<SectionDouble>(*s).id;
            state->section = s;
            return opaque<__LayoutState>(state);
        });
        // With three pages the layout is complete once next reaches 3, after the pages at indices
        // 0, 1 and 2.
        ON_CALL(pages, isLayoutComplete(_)).WillByDefault([this](__LayoutState &s) {
            LayoutDouble &d = unwrap<LayoutDouble>(s);
            return d.next >= pageCounts[d.sectionId];
        });
        ON_CALL(pages, layoutNextPage(_)).WillByDefault([this](__LayoutState &s) { return layOut(unwrap<LayoutDouble>(s)); });
        // A page contains exactly one position, its own id. The count check comes first because
        // indexing the map with an unknown page would insert 0 and make it match position 0.
        ON_CALL(pages, containsPosition(_, _)).WillByDefault([this](RenderDocPage &page, const quorsdk::Position &p) {
            return indexOf.count(&page) && indexOf[&page] == static_cast<int32_t>(p.elementId);
        });
        ON_CALL(pages, isBlank(_)).WillByDefault([this](RenderDocPage &page) {
            return indexOf.count(&page) && blanks.count(indexOf[&page]);
        });
        ON_CALL(pages, draw(_, _, _, _)).WillByDefault(Return(1001));

        // Read through the book at each call, because the cache is still null here and is created
        // at the end of the constructor.
        ON_CALL(owner, getPageCache()).WillByDefault([this] { return cache; });
        ON_CALL(owner, getPreloader()).WillByDefault(Return(loader()));
        ON_CALL(owner, getSectionCount()).WillByDefault([this] { return static_cast<int32_t>(order.size()); });
        ON_CALL(owner, getSectionIndex(_)).WillByDefault([this](int32_t id) { return flatOrder ? 0 : indexIn(id); });
        // 0 means no neighbour, for an unknown id as well as past either end. In the order 1, 2, 3
        // the section after 2 is 3 and the one after 3 is 0. A repeated id is taken at its first
        // place, so in 1, 2, 1 the section after 1 is always 2.
        ON_CALL(owner, getAdjacentSectionId(_, _)).WillByDefault([this](int32_t id, bool forward) {
            int32_t i = indexIn(id);
            if (i < 0) return 0;
            i += forward ? 1 : -1;
            return i >= 0 && i < static_cast<int32_t>(order.size()) ? order[i] : 0;
        });
        ON_CALL(owner, getCurrentSectionId()).WillByDefault([this] { return currentSection; });
        // The loader: a section's first page, and the pages after a set.
        ON_CALL(fakes.resources, layoutSection(_, _, _)).WillByDefault([this](Preloader::AsyncLoader *, int32_t id, int32_t) {
            std::shared_ptr<__RenderDocSection> s = section(id);
            if (!s) return;
            std::shared_ptr<__LayoutState> state = fakes.pages.createLayoutState(s);
            std::shared_ptr<PageObjectBase> first = layOut(unwrap<LayoutDouble>(*state));
            // Without the state the first set could not lay out the pages that follow it.
            if (auto set = std::dynamic_pointer_cast<PageStateSet>(first)) set->setLayoutState(state);
            if (first) finished.emplace_back(s, id, first);
        });
        ON_CALL(owner, collectResults()).WillByDefault([this] {
            for (const SectionPageCache::Entry &e : finished) cache->insert(e);
            finished.clear();
        });
        // The next page is linked to the set during layout, so only the shared layout state has to
        // be handed on here.
        ON_CALL(owner, requestLayoutPages(_)).WillByDefault([](const std::shared_ptr<PageStateSet> &set) {
            std::shared_ptr<PageObjectBase> next = set->layoutNextPage();
            if (auto made = std::dynamic_pointer_cast<PageStateSet>(next)) made->setLayoutState(set->getLayoutState());
        });
        cache = SectionPageCache::create(&owner);
    }

    static Preloader::AsyncLoader *loader() { return reinterpret_cast<Preloader::AsyncLoader *>(0x10); }

    // Sections in reading order (an id may repeat) with their page counts; blank pages by
    // position id.
    void setBook(const std::vector<std::pair<int32_t, int>> &sections, std::set<int32_t> blankPages = {})
    {
        // The order is replaced, but page counts from an earlier call stay, so sections of the
        // former book can still be found. If an id repeats, its last count holds: (1, 3) then (1,
        // 5) leaves section 1 with five pages.
        order.clear();
        for (const auto &s : sections) {
            order.push_back(s.first);
            pageCounts[s.first] = s.second;
        }
        blanks = std::move(blankPages);
    }

    std::shared_ptr<__RenderDocSection> section(int32_t id)
    {
        if (!pageCounts.count(id)) return nullptr;
        // One double per id is made on first use and kept, so repeated requests give the same
        // section object.
        std::shared_ptr<SectionDouble> &s = sections[id];
        if (!s) s = std::make_shared<SectionDouble>(SectionDouble{id});
        return opaque<__RenderDocSection>(s);
    }

    // Makes one page per call and advances the state; null once the section has run out. Each new
    // set is linked both ways to the one before it and takes over its owner. The first page has no
    // predecessor, so its owner is not set here.
    std::shared_ptr<PageObjectBase> layOut(LayoutDouble &state)
    {
        if (state.next >= pageCounts[state.sectionId]) return nullptr;
        auto page = std::make_shared<RenderDocPage>();
        page->setSection(state.section);
        // The raw address serves only as a key. Entries are not removed when a page dies; a later
        // page at the same address overwrites the old id.
        indexOf[page.get()] = state.sectionId * 1000 + state.next;
        ++state.next;
        ++laidOut;
        std::shared_ptr<PageObjectBase> set = PageStateSet::create(page, Key());
        if (std::shared_ptr<PageObjectBase> previous = state.last.lock()) {
            previous->setNextLink(set);
            set->setPreviousLink(previous);
            auto p = std::dynamic_pointer_cast<PageStateSet>(previous);
            static_cast<PageStateSet &>(*set).setOwner(p->getOwner());
        }
        state.last = set;
        return set;
    }

    // The first place of the id in the reading order, or -1 if it is not there.
    int32_t indexIn(int32_t id) const
    {
        auto it = std::find(order.begin(), order.end(), id);
        return it == order.end() ? -1 : static_cast<int32_t>(it - order.begin());
    }

    // The position id of the set's page.
    int32_t pageId(const std::shared_ptr<PageObjectBase> &set)
    {
        // A null set, a set without a page and a page this book did not lay out all give -1.
        std::shared_ptr<RenderDocPage> page = set ? set->getPage() : nullptr;
        return page && indexOf.count(page.get()) ? indexOf[page.get()] : -1;
    }

    FakeServiceSet<::testing::NiceMock> fakes;
    ::testing::NiceMock<FakePageSetOwner> owner;
    std::shared_ptr<SectionPageCache> cache;
    std::vector<int32_t> order;
    std::map<int32_t, int> pageCounts;
    std::set<int32_t> blanks;
    std::map<int32_t, std::shared_ptr<SectionDouble>> sections;
    std::map<RenderDocPage *, int32_t> indexOf;
    std::vector<SectionPageCache::Entry> finished;
    int32_t currentSection = 0;
    // Every section at index 0 for the trim.
    bool flatOrder = false;
    // Counts the pages laid out over all sections, so a test can tell whether a page was laid out
    // anew or reused.
    int laidOut = 0;
};

}  // namespace testing
}  // namespace quor

#endif
