// One laid-out page of a section: the root of its container tree. It holds the layout
// policy its section lends it while it is laid out, the layout mode word, and the members
// its page state set and the section page cache keep on it.
#ifndef QUOR_RENDER_CONTAINER_RENDERDOCPAGE_H
#define QUOR_RENDER_CONTAINER_RENDERDOCPAGE_H

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "graphics/Geometry.h"
#include "render/container/Container.h"
#include "render/container/HitResult.h"
#include "render/container/LayoutPolicy.h"

namespace quorsdk {
class IDigitalBook;
class __PositionSet;
}

namespace quor {

class DecorationInfoMap;
class PageObjectBase;
class PageSetOwner;
class PageStateSet;
class RenderDocPage;
class VariableQualityImage;

// A container identifier a page waits for, on the page's lock-free stack of them.
class MissingContainerItem {
public:
    // Records the identifier on the page; any thread may push.
    static void push(RenderDocPage &page, const std::string &identifier);

private:
    friend class RenderDocPage;
    explicit MissingContainerItem(const std::string &id) : identifier(id) {}
    std::string identifier;
    MissingContainerItem *next = nullptr;
};

class RenderDocPage : public Container, public std::enable_shared_from_this<RenderDocPage> {
public:
    explicit RenderDocPage(const RenderPropertyListPtr &properties = RenderPropertyListPtr());
    // A page of the section: its list over the section's. A reflowable page (neither a
    // content view nor in a fixed-layout book) inherits its paddings, width and height from
    // the section; the content size is the width and height less the paddings.
    RenderDocPage(bool asContentView, const std::shared_ptr<__RenderDocSection> &section);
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
    // A hit test starts without a missed candidate; when nothing on the page answers, the
    // nearest container the walk missed answers instead. A pinch or pinch-swipe request is
    // tested at the view's pinch anchor while one is held.
    bool hitTest(HitRequest &request) override;
    bool hitTestContent(HitRequest &request) override;
    // True without children, else the first child's answer.
    bool isBlank() const override;
    // The first (last) leaf's position; {0, kind 1} without one.
    void getFirstPosition(quorsdk::Position &out) const override;
    void getLastPosition(quorsdk::Position &out) const override;
    // Asks the children; the page ends the path of the one that answers.
    bool findPathToPosition(const quorsdk::Position &position, std::vector<Container *> &path) override;
    bool findPathToPosition(const quorsdk::Position &position, std::vector<const Container *> &path) override;
    // The first (last) leaf below the container: text flows are followed through their
    // first (last) flow child, a plug-in without a structure ends its branch.
    static Container *findEdgeLeaf(Container *container, bool last);

    // A point position (kind 2) lies inside the border box of its container; other
    // positions are looked up in the page's position set, which the layout that filled the
    // page gives it (none: not on the page).
    bool containsPosition(const quorsdk::Position &position);
    void setPositionSet(const std::shared_ptr<quorsdk::__PositionSet> &set) { m_positionSet = set; }
    const std::shared_ptr<quorsdk::__PositionSet> &getPositionSet() const { return m_positionSet; }
    // The scale-to-fit container after (next) or before the one with the container's id, in
    // depth-first order; null at either end or when the id is not on the page.
    Container *getAdjacentScaleFitContainer(Container *container, bool next);
    // The page's main scale-to-fit container: the first one in depth-first order (text and
    // image containers are not entered), else the first child of the first container inside
    // a scroll container that has children; null without either.
    Container *findMainScaleFitContainer() const;
    // Stores the translation of that container to the page (its own pan/zoom view left out
    // when it scales to fit): vertical twice, then horizontal twice; zeros without one.
    void updateScaleFitOffsets();
    bool hasScaleFitOffsets() const { return m_scaleFitOffsetsValid; }
    const float *getScaleFitOffsets() const { return m_scaleFitOffsets; }
    // The notes' anchors the layout collected on the page; the layout hands them over.
    std::vector<NoteAnchor> &noteAnchors() { return m_noteAnchors; }
    const std::vector<NoteAnchor> &noteAnchors() const { return m_noteAnchors; }
    // Carries the source page's zoom and offset over to this page's pan/zoom container,
    // scaled by the two view widths; false when nothing was carried.
    bool transferPanZoom(RenderDocPage &source);
    // The same between two pan/zoom containers: the zoom asked is (source view width /
    // target view width) x zoom; when the target's limits change it, the offset is scaled by
    // (zoom taken x target width) / (zoom x source width). Between a portrait and a
    // landscape page the offset moves by the content origin of the portrait side.
    static bool transferPanZoom(Container &target, Container &source, bool sourceLandscape, bool targetLandscape);

    // The decorations laid over the page. attachDecorations builds the map for the page's
    // range (widened to its scale-to-fit container's) and swaps it in; when building throws
    // the old map stays. The reads take the lock shared.
    void attachDecorations();
    std::shared_ptr<DecorationInfoMap> getDecorationMap() const;
    bool hasDecorationMap() const;
    void clearDecorationMap();
    // The range attachDecorations asks for.
    void getDecorationRange(quorsdk::Position &first, quorsdk::Position &last) const;

    // Drawing and readiness. The base answers; while the page animates nothing is waited
    // for. A step that animates, or ends an animation, and a located position refresh the
    // page's render image.
    bool isReadyToDraw(DrawContext *context, const Rectangle &clip, int32_t quality, bool wait) override;
    bool updateAnimations(int64_t time) override;
    bool locatePosition(const quorsdk::Position &position) override;
    // Clears the canvas to its theme's background (and, while animating, a software canvas's
    // kept state), then draws the tree.
    int32_t draw(DrawContext *context, int32_t pass, const Rectangle &clip) override;
    bool isAnimating() const { return m_animating.load(); }
    // A second animation byte, true from construction; the page itself neither reads nor
    // changes it.
    bool getAnimationFlag() const { return m_animationFlag.load(); }
    // Whether the page is drawn from its render image (a content view draws itself) and
    // whether it is a virtual-panel view.
    virtual bool hasRenderImage() const { return true; }
    virtual bool isVirtualPanelView() const { return false; }
    // A virtual-panel view goes back to its base zoom; a page has nothing to reset.
    virtual void resetPanelView() {}
    // Exchanges the resource mode and preloads the page's resources with the mode and the
    // quality; images may bind to the view's context (bind) only while the page is still.
    void requestResources(int32_t mode, int32_t quality, bool bind);
    int32_t getResourceMode() const { return m_resourceMode.load(); }
    // Preloads (request) and answers whether the page can be drawn at the quality: full
    // quality only while the suppress byte is clear.
    bool prepareContent(int32_t mode, bool fullQuality, bool request);
    // Prepares the images of the whole tree and preloads its resources.
    void preparePage(int32_t flag, bool fullQuality);
    void setContentActive(bool on) { m_contentActive.store(on); }
    bool isContentActive() const { return m_contentActive.load(); }
    // Something moves: an animation of the page or of a pan/zoom handler on it.
    bool needsUpdate();
    // Resources are not ready for a full-quality draw; dirty: the page has to be drawn
    // again for them.
    bool needsRedraw(bool *dirty);
    // Brings the position into view along the path of containers to it; false when the page
    // does not hold it.
    bool revealPosition(const quorsdk::Position &position);
    // The page's box (its border box at the origin).
    Rectangle getPageRect() const;

    void setLayoutPolicy(std::shared_ptr<LayoutPolicy> policy) { m_layoutPolicy = std::move(policy); }
    void clearLayoutPolicy() { m_layoutPolicy.reset(); }
    void setLayoutMode(uint32_t mode) { m_layoutMode = mode; }
    uint32_t getLayoutMode() const { return m_layoutMode; }
    // Set when the page is made; the first paragraph laid out on it clears it.
    bool isAtPageTop() const { return m_atPageTop; }
    void clearPageTop() { m_atPageTop = false; }
    void markPlaceholder() { m_placeholder = 1; }
    bool isPlaceholder() const { return m_placeholder != 0; }

    // The document's right-to-left page progression, written by whoever lays the page out.
    bool isRightToLeft() const { return m_rightToLeft; }
    void setRightToLeft(bool on) { m_rightToLeft = on; }

    // The book of the page's document (not owned; the document outlives its pages). Set by
    // whoever lays the page out; null until then.
    quorsdk::IDigitalBook *getBook() const { return m_book; }
    void setBook(quorsdk::IDigitalBook *book) { m_book = book; }
    // The page's book, else the book of its section's document; null without either.
    quorsdk::IDigitalBook *findBook() const;

    // What the page state set and the section cache keep here.
    void setSection(const std::shared_ptr<__RenderDocSection> &section) { m_section = section; }
    const std::weak_ptr<PageStateSet> &getStateSet() const { return m_stateSet; }
    void setStateSet(const std::weak_ptr<PageStateSet> &set) { m_stateSet = set; }
    std::shared_ptr<uint8_t> &pageContext() { return m_pageContext; }
    // -1 until computed.
    // Computed on the render thread and on the loader's: both store the same answer.
    int8_t getDrawsDirectly() const { return m_drawsDirectly.load(); }
    void setDrawsDirectly(int8_t value) { m_drawsDirectly.store(value); }
    std::atomic<int32_t> &preparedWord() { return m_prepared; }
    // Set once a section layout made the page ready ahead, as the section's first page
    // (forward) or last page (backward). Written on the loader's thread.
    void markPrepared() { m_preparedMark.exchange(1); }
    bool isMarkedPrepared() const { return m_preparedMark.load() != 0; }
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
    // page with the page's state set: found when the action was handled (a zoom page built
    // or found under its key); other actions go to the document's action handler.
    virtual void performAction(HitResult &out, const quorsdk::PropertyValue &action, int32_t ordinal);
    // Opens a content view over the container's structure at the point (relative to the
    // container's content origin), with the request that opened it, and shows it.
    virtual void navigateVirtualPanel(const HitRequest &request, Container *container, const PointF &point);

    // The page's image between frames, made on first use over a weak reference to the page
    // (the page must be held by a shared pointer); empty when none can be made.
    std::shared_ptr<VariableQualityImage> getRenderImage();
    // Marks the image stale and gives it the decoration types of the page's view; the image
    // (empty when none can be made).
    std::shared_ptr<VariableQualityImage> markRenderImageStale();

    // Containers the layout found missing: the queue moved into the set; the identifiers
    // whose containers became available dropped from the set (the render image refreshed
    // when any was); with an identifier whether it is missing, with an empty one whether any
    // listed container became available; the identifiers still missing appended in order.
    void drainMissingContainers();
    void updateMissingContainers();
    bool isMissingContainer(const std::string &identifier);
    void listMissingContainers(std::vector<std::string> &out);

    // The view that owns the page's set; null when the set is gone.
    PageSetOwner *getOwner() const;
    // The page next to this one across a section boundary: the first page of the next
    // section (forward), or the last page of the previous one, reached by following that
    // section's chain from its first page to its end (laying out the rest of it). Empty at
    // either end of the reading order, or when the section is not laid out and create is
    // false.
    std::shared_ptr<RenderDocPage> findNeighbourPage(bool forward, bool create);
    // The set that holds that page: the step of the page state sets across sections.
    std::shared_ptr<PageObjectBase> getAdjacentSectionPage(bool forward, bool create);
    // The position at the point in the nearest scale-to-fit container within the radius;
    // 1005 when none lies that near.
    int32_t hitTestScaleFit(quorsdk::Position &out, const PointF &point, float radius);

private:
    std::vector<Container *> &scaleFitContainers();

    std::shared_ptr<LayoutPolicy> m_layoutPolicy;
    uint32_t m_layoutMode;
    bool m_atPageTop = true;
    uint8_t m_placeholder = 0;
    bool m_rightToLeft = false;
    std::shared_ptr<__RenderDocSection> m_section;
    std::weak_ptr<PageStateSet> m_stateSet;
    std::shared_ptr<uint8_t> m_pageContext;
    std::atomic<int8_t> m_drawsDirectly{-1};
    std::atomic<int32_t> m_prepared{0};
    std::atomic<uint8_t> m_preparedMark{0};
    uint8_t m_suppress = 0;
    quorsdk::IDigitalBook *m_book = nullptr;
    std::vector<KnockoutBand> m_exclusionRegions;
    Container *m_hitCandidate = nullptr;
    double m_hitCandidateDistance = -1.0;
    quorsdk::SymbolID m_orientationLock = quorsdk::kSym_none;
    bool m_skippedContent = false;
    std::shared_ptr<quorsdk::__PositionSet> m_positionSet;
    std::vector<Container *> m_scaleFitContainers;
    bool m_scaleFitListed = false;
    bool m_scaleFitOffsetsValid = false;
    float m_scaleFitOffsets[4] = {0, 0, 0, 0};
    std::vector<NoteAnchor> m_noteAnchors;
    std::atomic<bool> m_animating{false};
    std::atomic<bool> m_animationFlag{true};
    std::atomic<bool> m_contentActive{false};
    std::atomic<int32_t> m_resourceMode{0};
    mutable std::shared_mutex m_decorationLock;
    std::shared_ptr<DecorationInfoMap> m_decorationMap;

    friend class MissingContainerItem;
    void drainMissingLocked();
    // The book reports the container available.
    bool isContainerAvailable(const std::string &identifier);
    std::mutex m_imageLock;
    std::shared_ptr<VariableQualityImage> m_renderImage;
    // The stack's head; what was never drained goes with the page.
    struct MissingQueue {
        std::atomic<MissingContainerItem *> head{nullptr};
        ~MissingQueue()
        {
            for (MissingContainerItem *item = head.load(); item;) {
                MissingContainerItem *next = item->next;
                delete item;
                item = next;
            }
        }
    } m_missingQueue;
    // Guards the drain and the set: the view and the preloader both drain.
    std::mutex m_missingLock;
    std::set<std::string> m_missingContainers;
};

}  // namespace quor

#endif
