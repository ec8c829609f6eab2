// One laid-out page of a section: the root of its container tree. It holds the layout
// policy its section lends it while it is laid out, the layout mode word, and the members
// its page state set and the section page cache keep on it.
#ifndef QUOR_RENDER_CONTAINER_RENDERDOCPAGE_H
#define QUOR_RENDER_CONTAINER_RENDERDOCPAGE_H

#include <atomic>
#include <cstdint>
#include <memory>

#include <vector>

#include "graphics/Geometry.h"
#include "render/container/Container.h"
#include "render/container/HitResult.h"

namespace quorsdk {
class IDigitalBook;
}

namespace quor {

class PageObjectBase;
class PageSetOwner;
class PageStateSet;

class RenderDocPage : public Container {
public:
    explicit RenderDocPage(const RenderPropertyListPtr &properties = RenderPropertyListPtr());
    ~RenderDocPage() override;

    RenderDocPage *getPage() override { return this; }
    const RenderDocPage *getPage() const override { return this; }
    // The view of the page's state set; null when the page is in none or the set is gone.
    DocRenderImpl *getDocRender() override;
    std::shared_ptr<__RenderDocSection> getSection() override { return m_section; }
    // The answer of the last child; empty without children.
    void createStructureIterator(quorsdk::SharedPtr<quorsdk::__StructureIterator> &out) override;
    // The policy it holds; empty unless lent one.
    std::shared_ptr<LayoutPolicy> getLayoutPolicy() override { return m_layoutPolicy; }

    void setLayoutPolicy(std::shared_ptr<LayoutPolicy> policy) { m_layoutPolicy = std::move(policy); }
    void clearLayoutPolicy() { m_layoutPolicy.reset(); }
    void setLayoutMode(uint32_t mode) { m_layoutMode = mode; }
    uint32_t getLayoutMode() const { return m_layoutMode; }
    void markPlaceholder() { m_placeholder = 1; }
    bool isPlaceholder() const { return m_placeholder != 0; }

    // The document's right-to-left page progression, written by whoever lays the page out.
    bool isRightToLeft() const { return m_rightToLeft; }
    void setRightToLeft(bool on) { m_rightToLeft = on; }

    // The book of the page's document (not owned; the document outlives its pages). Set by
    // whoever lays the page out; null until then.
    quorsdk::IDigitalBook *getBook() const { return m_book; }
    void setBook(quorsdk::IDigitalBook *book) { m_book = book; }

    // What the page state set and the section cache keep here.
    void setSection(const std::shared_ptr<__RenderDocSection> &section) { m_section = section; }
    const std::weak_ptr<PageStateSet> &getStateSet() const { return m_stateSet; }
    void setStateSet(const std::weak_ptr<PageStateSet> &set) { m_stateSet = set; }
    std::shared_ptr<uint8_t> &pageContext() { return m_pageContext; }
    // -1 until computed.
    int8_t getDrawsDirectly() const { return m_drawsDirectly; }
    void setDrawsDirectly(int8_t value) { m_drawsDirectly = value; }
    std::atomic<int32_t> &preparedWord() { return m_prepared; }
    uint8_t getSuppress() const { return m_suppress; }
    void setSuppress(uint8_t value) { m_suppress = value; }

    // Exclusion regions of knockout children in root coordinates, sorted by top.
    std::vector<KnockoutBand> &exclusionRegions() { return m_exclusionRegions; }
    // The nearest container a hit test missed, by squared distance; the nearer one stays.
    void recordHitCandidate(Container *container, double distanceSquared);
    Container *getHitCandidate() const { return m_hitCandidate; }
    double getHitCandidateDistance() const { return m_hitCandidateDistance; }
    void clearHitCandidate()
    {
        m_hitCandidate = nullptr;
        m_hitCandidateDistance = -1.0;
    }
    // The page's first symbol word: the template's orientation lock (none unless locked).
    quorsdk::SymbolID getOrientationLock() const { return m_orientationLock; }
    void setOrientationLock(quorsdk::SymbolID lock) { m_orientationLock = lock; }
    // Set when the layout skipped content marked ignore.
    bool holdsSkippedContent() const { return m_skippedContent; }
    void setHoldsSkippedContent(bool on) { m_skippedContent = on; }
    // The action of a container (its action property value and ordinal) performed on the
    // page; the result stays empty while the page has no action performer.
    virtual void performAction(HitResult &out, const quorsdk::PropertyValue &action, int32_t ordinal);
    // Moves to the virtual panel at the point of the container; nothing without panels.
    virtual void navigateVirtualPanel(Container *container, const PointF &point);

    // The view that owns the page's set; null when the set is gone.
    PageSetOwner *getOwner() const;
    // The first set of the next section (forward), or the last set of the previous one;
    // create: lay the section out when it is not cached. Empty at either end of the book.
    std::shared_ptr<PageObjectBase> getAdjacentSectionPage(bool forward, bool create);

private:
    std::shared_ptr<LayoutPolicy> m_layoutPolicy;
    uint32_t m_layoutMode;
    uint8_t m_placeholder = 0;
    bool m_rightToLeft = false;
    std::shared_ptr<__RenderDocSection> m_section;
    std::weak_ptr<PageStateSet> m_stateSet;
    std::shared_ptr<uint8_t> m_pageContext;
    int8_t m_drawsDirectly = -1;
    std::atomic<int32_t> m_prepared{0};
    uint8_t m_suppress = 0;
    quorsdk::IDigitalBook *m_book = nullptr;
    std::vector<KnockoutBand> m_exclusionRegions;
    Container *m_hitCandidate = nullptr;
    double m_hitCandidateDistance = -1.0;
    quorsdk::SymbolID m_orientationLock = quorsdk::kSym_none;
    bool m_skippedContent = false;
};

}  // namespace quor

#endif
