// The laid-out pages of a section as a chain of page state sets. A set stands for one page:
// its whole-page container tree and, for pages read zoomed in, further laid-out variants
// under state keys, one of them current. Sets link forward by owning pointers and backward
// by weak ones; the chain crosses into the neighbouring sections through the view's section
// page cache. The render thread and the view's loader thread share the sets.
#ifndef QUOR_RENDER_STRUCTURE_PAGESTATESET_H
#define QUOR_RENDER_STRUCTURE_PAGESTATESET_H

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "Position.h"
#include "render/structure/PageSetOwner.h"

namespace quor {

class __AbstractCanvas;
class __LayoutState;
class Container;
class DrawContext;
class RenderDocPage;
struct FrameInformation;
struct PageLayoutSnapshot;

class PageObjectBase : public std::enable_shared_from_this<PageObjectBase> {
public:
    // Modes of getNext and getPrevious.
    enum { kLayoutAndCross = 0, kExistingOnly = 1, kLayoutInSection = 2 };

    PageObjectBase() {}
    PageObjectBase(const PageObjectBase &) = delete;
    PageObjectBase &operator=(const PageObjectBase &) = delete;
    // Frees the sets after it one by one, as long as nothing else holds them.
    virtual ~PageObjectBase();

    virtual bool isLastPageOfSection() = 0;
    virtual bool isFirstPageOfSection() = 0;
    // 0 without a page or section.
    virtual void getSectionId(int32_t &out) = 0;
    virtual std::shared_ptr<RenderDocPage> getPage() = 0;
    virtual bool containsPosition(const quorsdk::Position &position) = 0;
    // The set from here on that holds the position, skipping blank pages; this set when the
    // section has no such page; empty when blank pages run to the end of the book.
    virtual std::shared_ptr<PageObjectBase> findPage(const quorsdk::Position &position);
    virtual std::shared_ptr<PageObjectBase> getNext(int mode) = 0;
    virtual std::weak_ptr<PageObjectBase> getPrevious(int mode) = 0;

    int32_t sectionId()
    {
        int32_t id = 0;
        getSectionId(id);
        return id;
    }
    // The links; safe to read and write from any thread.
    std::shared_ptr<PageObjectBase> nextLink() const { return std::atomic_load(&m_next); }
    void setNextLink(const std::shared_ptr<PageObjectBase> &next) { std::atomic_store(&m_next, next); }
    std::weak_ptr<PageObjectBase> lockPrevious() const;
    void setPreviousLink(const std::weak_ptr<PageObjectBase> &previous);
    // The next link when set or in mode 1, else getNext with the mode.
    std::shared_ptr<PageObjectBase> followNext(int mode);

    std::shared_ptr<Settings> getSettings() const { return std::atomic_load(&m_settings); }
    void setSettings(const std::shared_ptr<Settings> &settings) { std::atomic_store(&m_settings, settings); }

private:
    std::shared_ptr<PageObjectBase> m_next;
    std::weak_ptr<PageObjectBase> m_previous;
    mutable std::mutex m_previousLock;
    std::shared_ptr<Settings> m_settings;
};

// Guards a walk along the chain that may cross sections. A step that does not follow the
// chain's own link crosses into a section (the same one again when the reading order names
// it twice); crossing into a section the walk has been in ends it, and so does crossing
// more often than the reading order has entries. A walk thus takes at most the pages of the
// sections it may enter.
class SectionWalk {
public:
    SectionWalk(PageObjectBase &start, int32_t sectionCount);
    // False when the walk must end before the step from one set to the other.
    bool step(PageObjectBase &from, PageObjectBase &to, bool forward);

private:
    std::vector<int32_t> m_seen;
    int32_t m_current;
    int32_t m_crossings = 0;
    int32_t m_limit;
};

class PageStateSet : public PageObjectBase {
public:
    // The variant of a page: the container zoomed into and the zoom target's ordinal; {0, 0}
    // is the whole page.
    struct StateKey {
        int32_t containerId = 0;
        int32_t ordinal = 0;

        StateKey() {}
        StateKey(int32_t id, int32_t n) : containerId(id), ordinal(n) {}
        bool isWholePage() const { return containerId == 0 && ordinal == 0; }
        bool operator==(const StateKey &o) const { return containerId == o.containerId && ordinal == o.ordinal; }
        bool operator!=(const StateKey &o) const { return !(*this == o); }
    };
    struct KeyHash {
        size_t operator()(const StateKey &k) const
        {
            return std::hash<uint64_t>()((static_cast<uint64_t>(static_cast<uint32_t>(k.containerId)) << 32) |
                                         static_cast<uint32_t>(k.ordinal));
        }
    };
    typedef std::unordered_map<StateKey, std::shared_ptr<RenderDocPage>, KeyHash> PageMap;

    PageStateSet();
    ~PageStateSet() override;

    // A set of the kind the page's content asks for (a virtual panel first: a panel set;
    // a zoom-in target first: an ordinal set; else plain) holding the page under the key.
    static std::shared_ptr<PageObjectBase> create(const std::shared_ptr<RenderDocPage> &page, const StateKey &key);

    bool isLastPageOfSection() override;
    bool isFirstPageOfSection() override;
    void getSectionId(int32_t &out) override;
    std::shared_ptr<RenderDocPage> getPage() override;
    bool containsPosition(const quorsdk::Position &position) override;
    std::shared_ptr<PageObjectBase> getNext(int mode) override;
    std::weak_ptr<PageObjectBase> getPrevious(int mode) override;

    // Takes over the zoom and current variant of a set it replaces.
    virtual bool adoptState(PageStateSet &other);
    // False, and nothing changes, for a key without a page.
    virtual bool selectState(const StateKey &key);
    virtual StateKey getNextStateKey(bool ensure);
    virtual StateKey getPreviousStateKey(bool ensure);
    virtual void setZoomMode(bool enter, bool forward);
    virtual bool stepAnimations(const FrameInformation *frame);
    // 1002 without a current page.
    virtual int32_t draw(int32_t flags, __AbstractCanvas *canvas, DrawContext *context);
    virtual void updatePageImages();
    virtual void attachDecorations();
    virtual void requestPageImage(int32_t flag);
    // One flag per set: the key is not used. Answers the previous value.
    virtual bool setLayoutPending(const StateKey &key, bool on);
    virtual bool isLayoutPending(const StateKey &key);

    // Sets the owner and, with one, its settings.
    void setOwner(PageSetOwner *owner);
    PageSetOwner *getOwner() const { return m_owner.load(std::memory_order_acquire); }
    void setLayoutState(const std::shared_ptr<__LayoutState> &state);
    std::shared_ptr<__LayoutState> getLayoutState();
    // Where the section's layout stood when the page was begun; empty for a set made
    // otherwise than by the section's layout. Its page number tells the section's first page.
    void setLayoutSnapshot(const std::shared_ptr<const PageLayoutSnapshot> &snapshot);
    std::shared_ptr<const PageLayoutSnapshot> getLayoutSnapshot();
    void addPage(const StateKey &key, const std::shared_ptr<RenderDocPage> &page);
    // Stores the page under the key and, for another key, under {0, 0}; selects the key.
    void setPage(const std::shared_ptr<RenderDocPage> &page, const StateKey &key);
    std::shared_ptr<RenderDocPage> getPageForKey(const StateKey &key);
    bool hasPage(const StateKey &key);
    StateKey getCurrentKey();
    // A page the loader laid out: stored; when its key is current it replaces the current
    // variant (zoom carried over, prepared, selected).
    void installLaidOutPage(bool markReady, const StateKey &key, const std::shared_ptr<RenderDocPage> &page);
    // The set of the page after this one from the stored layout state; empty when the
    // section is complete.
    std::shared_ptr<PageObjectBase> layoutNextPage();
    // The same on the calling thread, the new set given this set's layout state and owner
    // where it has none.
    std::shared_ptr<PageObjectBase> layoutNextPageHere();
    // No non-blank page follows.
    bool isLastContentPage();
    // The pages stored, in the map's order (a copy).
    std::vector<std::shared_ptr<RenderDocPage>> getAllPages();

    bool isReady() const { return m_ready.load() != 0; }
    // The flag as it was before.
    bool setReady(bool on) { return m_ready.exchange(on ? 1 : 0) != 0; }
    bool isWholePageLast() const { return m_wholePageLast.load() != 0; }
    void setWholePageLast(bool on) { m_wholePageLast.store(on ? 1 : 0); }
    // Written and read by the view on the render thread.
    uint8_t drawnMark = 0;

protected:
    // The page under {0, 0}.
    std::shared_ptr<RenderDocPage> getWholePage() { return getPageForKey(StateKey()); }
    // Called under the state lock when the whole page is replaced.
    virtual void wholePageReplaced() {}
    std::shared_ptr<PageStateSet> self();
    // Selects a stored key without taking in the loader's zoom states.
    bool selectStored(const StateKey &key);

    std::recursive_mutex m_stateLock;  // currentKey, currentPage and pages

private:
    bool isLayoutComplete();

    StateKey m_currentKey;
    std::shared_ptr<RenderDocPage> m_currentPage;
    PageMap m_pages;
    std::recursive_mutex m_swapLock;
    std::atomic<uint8_t> m_ready{0};
    std::atomic<uint8_t> m_layoutPending{0};
    std::atomic<PageSetOwner *> m_owner{nullptr};
    std::shared_ptr<__LayoutState> m_layoutState;
    std::shared_ptr<const PageLayoutSnapshot> m_snapshot;
    std::recursive_mutex m_layoutLock;
    std::atomic<uint8_t> m_wholePageLast{0};
};

// A page whose zoom targets are numbered children of scale-to-fit containers.
class OrdinalPageStateSet : public PageStateSet {
public:
    bool adoptState(PageStateSet &other) override;
    // A key with ordinal 0 selects the whole page.
    bool selectState(const StateKey &key) override;
    StateKey getNextStateKey(bool ensure) override;
    StateKey getPreviousStateKey(bool ensure) override;
    void setZoomMode(bool enter, bool forward) override;

    // The container of the whole page with the position id; null when there is none.
    Container *getZoomContainer(uint32_t positionId);
    Container *findOrdinalChild(Container *container, bool forward);
    StateKey findAdjacentKey(bool forward, bool ensure);

protected:
    void wholePageReplaced() override;

private:
    // Builds the zoomed page of the child's action on the whole page.
    void performZoomAction(Container &child);
    StateKey adjacentKey(bool forward, bool ensure);

    // Under the state lock: they point into the whole page.
    std::unordered_map<uint32_t, Container *> m_zoomContainers;
    StateKey m_nextKeyCache;
    StateKey m_previousKeyCache;
};

// A page read panel by panel through a panel view.
class VirtualPanelPageStateSet : public PageStateSet {
public:
    explicit VirtualPanelPageStateSet(const StateKey &firstPanel) : m_firstPanelKey(firstPanel) {}

    void setZoomMode(bool enter, bool forward) override;
    StateKey getFirstPanelKey();
    StateKey getLastPanelKey();

private:
    StateKey m_firstPanelKey;
    StateKey m_lastPanelKey;
};

// The children of the container indexed by their `ordinal` (ordinal n at n - 1; gaps null).
void getOrdinalChildren(const Container &container, std::vector<Container *> &out);
// The first scale-to-fit container met walking the descendants in reverse order (each child
// before its own children); null when there is none.
Container *findLastScaleFitContainer(const Container &container);

}  // namespace quor

#endif
