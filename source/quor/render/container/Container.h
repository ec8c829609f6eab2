// The node of the renderer's layout tree and the base of every box: it owns its children,
// holds its computed style (a shared render property list) and the box geometry that style
// resolution and layout write, and answers the tree, geometry, drawing and hit-test
// questions. The virtual operations keep one order; subclasses append their own.
#ifndef QUOR_RENDER_CONTAINER_CONTAINER_H
#define QUOR_RENDER_CONTAINER_CONTAINER_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "Position.h"
#include "PropertyValue.h"
#include "SharedPtr.h"
#include "UlxSymbols.h"
#include "render/container/QuorTransform.h"
#include "render/property/RenderPropertyList.h"

namespace quorsdk {
class IStringTable;
class IStructure;
class __PropertyList;
class __StructureIterator;
}

namespace quor {

class __AbstractCanvas;
class __ContentFlowIterator;
class __LayoutState;
class __RenderDocSection;
class Container;
class ContainerIterator;
class __ContentNode;
class DocRenderImpl;
class DrawContext;
class LayoutPolicy;
class PanZoomHandler;
class RenderDocPage;
class VariableQualityImage;
struct HitRequest;
struct KnockoutBand;
struct LayoutResult;

namespace Preloader {
class AsyncLoader;
}

// Unit bytes of a length: 0x80 present, 0x40 auto, low nibble the unit.
enum LengthUnitBits : uint8_t { kLengthSet = 0x80, kLengthAuto = 0x40, kLengthUnitMask = 0x0F };
// Units: 0 device units, 1 percent, 2 em, 3 rem, 4 lh, 5 ex, 6 ch; any other code is plain.
enum LengthUnit : uint8_t { kUnitDevice = 0, kUnitPercentOf, kUnitEmSize, kUnitRemSize, kUnitLhSize, kUnitExSize, kUnitChSize };

// Four box lengths (offsets, margin, padding or border): values then unit bytes, both in
// the order top, left, bottom, right.
struct EdgeLengths {
    enum Edge { kTop = 0, kLeft = 1, kBottom = 2, kRight = 3 };

    float values[4] = {0, 0, 0, 0};
    uint8_t units[4] = {0, 0, 0, 0};

    void clear() { *this = EdgeLengths(); }
    bool isSet(int edge) const { return (units[edge] & kLengthSet) != 0; }
    bool anySet() const { return isSet(kTop) || isSet(kLeft) || isSet(kBottom) || isSet(kRight); }
    bool horizontalSet() const { return isSet(kLeft) || isSet(kRight); }
    bool verticalSet() const { return isSet(kTop) || isSet(kBottom); }
    // Stores a resolved value (unit byte 0x80).
    void setPlain(int edge, float value)
    {
        values[edge] = value;
        units[edge] = kLengthSet;
    }
    void set(int edge, float value, uint8_t unit)
    {
        values[edge] = value;
        units[edge] = static_cast<uint8_t>(kLengthSet | (unit & kLengthUnitMask));
    }
    // The stored value when the unit byte is not 0, else 0.
    float valueOr0(int edge) const { return units[edge] ? values[edge] : 0.0f; }
};

// What a relative length needs: the list whose metrics size em..ch (may be null) and the
// length that percentages refer to.
struct LengthReference {
    __RenderPropertyList *properties = nullptr;
    float reference = 0;

    LengthReference() {}
    LengthReference(__RenderPropertyList *p, float r) : properties(p), reference(r) {}
};

// Unit sizes of a list; without one em 12, rem 12, lh 15.6, ex 3.6, ch 3.0.
float unitSize(__RenderPropertyList *properties, int unit);
// One length (value, unit byte) in device units: 0 when absent, auto or not finite.
float resolveLength(const LengthReference &context, float value, uint8_t unit);
// A length property as an edge length: writes the value and answers its unit byte. Points
// are converted at the list's dpi (72 without a list), view units against the list's
// view size; a symbol, an unsupported type, a view unit without the view size and a value
// that is not finite are unset (0), auto is 0x40.
uint8_t convertToEdgeLength(const quorsdk::PropertyValue &value, float &out, __RenderPropertyList *properties);
// A length property in device units (percent against the reference length); 0 for
// unsupported types and for values that are not finite.
float resolveLengthValue(const quorsdk::PropertyValue &value, const LengthReference &reference);
// Resolves the set entries in place (top and bottom against the vertical reference).
void resolveEdgeGroup(EdgeLengths &group, const LengthReference &vertical, const LengthReference &horizontal);
// Fills the group from the four properties (top, left, bottom, right), each converted and
// multiplied by the scale; an entry whose property is absent without a default is kept.
void readEdgeGroup(EdgeLengths &group, __RenderPropertyList *properties, const quorsdk::SymbolID (&ids)[4],
                   float scale, const quorsdk::PropertyValue &defaultValue);
// The keep and break word of a node: keep_together, 0xFF for break_inside avoid, and the
// break_after (0x1000 always, 0x200 avoid, 0x4000 column) and break_before (0x2000, 0x100,
// 0x8000) bits.
void readBreakFlags(int32_t &out, const __RenderPropertyList &properties);
float resolveEdgeTop(const LengthReference &context, const EdgeLengths &group);
float resolveEdgeLeft(const LengthReference &context, const EdgeLengths &group);
float resolveEdgeBottom(const LengthReference &context, const EdgeLengths &group);
float resolveEdgeRight(const LengthReference &context, const EdgeLengths &group);
// False for the border styles dashed and dotted.
bool isPlainBorderStyle(quorsdk::SymbolID style);
// The list holds min_height, min_width, max_height or max_width itself.
bool holdsSizeLimits(const quorsdk::__PropertyList *own);
// One of those four is inherited.
bool sizeLimitsInherit();

// origin + extent, or the origin when the extent is negative.
inline float farEdge(float origin, float extent) { return extent >= 0 ? origin + extent : origin; }
// Half away from zero.
int32_t roundToInt(float value);

void offsetPoint(PointF &point, float dx, float dy);

// A 2x2 matrix about an origin; one shared identity record stands for none.
struct OwnTransform {
    float *matrix;
    float originX;
    float originY;
    static OwnTransform *sharedIdentity();
};

class Container {
public:
    // Flag byte.
    enum Flags : uint8_t {
        kReverseChildren = 0x01,
        kVisible = 0x02,
        kPercentOfWidth = 0x04,
        kHasVisibleBorder = 0x08,
        kKnockout = 0x10,
        kUserFlag = 0x20,
    };
    // Edge word bits (the edges that meet the parent's box).
    enum EdgeBits : uint32_t { kEdgeLeft = 1, kEdgeRight = 2, kEdgeTop = 4, kEdgeBottom = 8 };
    // Float placement bits.
    enum FloatBits : int32_t {
        kFloatLeft = 1,
        kFloatRight = 2,
        kFloatHCenter = 4,
        kFloatTop = 16,
        kFloatBottom = 32,
        kFloatVCenter = 64,
    };

    explicit Container(const RenderPropertyListPtr &properties = RenderPropertyListPtr());
    Container(const Container &) = delete;
    Container &operator=(const Container &) = delete;
    // Containers are made and dropped by the thousand: their blocks come from per-thread
    // caches by size (the placement and nothrow forms stay as the global ones).
    static void *operator new(std::size_t size);
    static void operator delete(void *block, std::size_t size) noexcept;
    static void *operator new(std::size_t size, const std::nothrow_t &) noexcept;
    static void operator delete(void *block, std::size_t size, const std::nothrow_t &) noexcept;
    static void *operator new(std::size_t, void *where) noexcept { return where; }
    static void operator delete(void *, void *) noexcept {}

    // 1
    virtual ~Container();
    // 2: 0 plain, 1 scroll, 2 image, 3 icon, 4 vector image, 5 plug-in, 6 list, 7 list item,
    // 8 table cell, 9 text, 10 text line, 11 content view, 12 drop capital.
    virtual uint32_t getKind() const { return 0; }
    // 3, 4: the page above; the parent's answer, null at a root.
    virtual RenderDocPage *getPage();
    virtual const RenderDocPage *getPage() const;
    // 5, 6
    virtual DocRenderImpl *getDocRender();
    virtual std::shared_ptr<__RenderDocSection> getSection();
    // The loader of the view that shows the page above; null without one. Asked at each use,
    // never kept: the view may close while an image it asked for is still loading.
    Preloader::AsyncLoader *getViewLoader() const;
    // 7: takes ownership; appended, or put first with kReverseChildren.
    virtual void addChild(Container *child);
    // 8: moves the target inside the available box by its float bits or box_align.
    virtual bool alignChild(Container *target, float availableWidth, float availableHeight, quorsdk::SymbolID axis,
                            bool keepFloat);
    // 9
    virtual void deleteChildren();
    // 10
    virtual bool isScrollOrScaleContainer() const { return false; }
    // 11: attaches the container under the parent and resolves its style once per parent: its
    // list (made when it has none) inherits from inheritFrom, else from the parent's list;
    // then float, visibility, percent base, the four edge groups (margin and padding at the
    // page's viewport scale), width and height, fill opacity, borders, the transform and
    // the background image are read.
    virtual void setParent(Container *parent, const RenderPropertyListPtr &inheritFrom = RenderPropertyListPtr());
    // 12
    virtual bool isReadyToDraw(DrawContext *context, const Rectangle &clip, int32_t quality, bool wait);
    // 13
    virtual void applyPanZoom(__AbstractCanvas *canvas);
    // 14, 15
    virtual bool anyMatchesA(const void *argument);
    virtual bool anyMatchesB(const char *text);
    // 16, 17
    virtual bool locatePosition(const quorsdk::Position &position);
    virtual void getPositionRange(quorsdk::PositionSpan &out);
    // 18, 19
    virtual bool findPathToPosition(const quorsdk::Position &position, std::vector<Container *> &path);
    virtual bool findPathToPosition(const quorsdk::Position &position, std::vector<const Container *> &path);
    // 20, 21
    virtual void getPointForPath(PointF &out, const quorsdk::Position &position, const std::vector<Container *> &path);
    virtual void getPointForPosition(PointF &out, const quorsdk::Position &position);
    // 22
    virtual void resetZoom(bool keep);
    // 23: the width this container offers its children.
    virtual float getContentWidth() const { return m_contentWidth; }
    // 24
    virtual float getIntrinsicWidth(float width, float &minWidth);
    // 25, 26: the border-box size.
    virtual float getOuterWidth();
    virtual float getOuterHeight();
    // 27-30: min_height, min_width (default 0), max_height, max_width (default +infinity),
    // resolved against the reference, else against the parent's content size.
    virtual float getMinHeight(const LengthReference *reference = nullptr);
    virtual float getMinWidth(const LengthReference *reference = nullptr);
    virtual float getMaxHeight(const LengthReference *reference = nullptr);
    virtual float getMaxWidth(const LengthReference *reference = nullptr);
    // 31
    virtual bool addKnockoutRegion(std::vector<KnockoutBand> &regions);
    // 32: the render property (with inheritance), or the default when absent or without a list.
    virtual quorsdk::PropertyValue getProperty(quorsdk::SymbolID id, const quorsdk::PropertyValue &defaultValue) const;
    // 33: lays the container out in the offered size; true when both fit.
    virtual bool layout(float width, float height, bool *widthFits, bool *heightFits);
    // 34, 35
    virtual bool shrinkBy(float dx, float dy);
    virtual bool acceptsChild(Container *child);
    // 36: lays the content out from the flow under the section's layout state; the base
    // answers an empty result.
    virtual void doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                          const std::shared_ptr<__ContentFlowIterator> &flow);
    // 37
    virtual void setContentSize(float width, float height);
    // 38
    virtual void prepareImages(int32_t quality);
    // 39
    virtual void applyTextAlignment(std::vector<KnockoutBand> &regions, quorsdk::SymbolID alignment);
    // 40
    virtual bool updateAnimations(int64_t time);
    // 41-44
    virtual int32_t draw(DrawContext *context, int32_t pass, const Rectangle &clip);
    virtual void drawBackground(__AbstractCanvas *canvas, const Rectangle &box);
    virtual void drawBorder(__AbstractCanvas *canvas, const Rectangle &box);
    virtual int32_t drawChildren(DrawContext *context, int32_t pass, const Rectangle &clip);
    // 45
    virtual bool intersectsPage(const Rectangle &rect);
    // 46: the parent's, 1.0 at a root.
    virtual float getScale() const;
    // 47, 48
    virtual void getTransform(QuorTransform &out, int32_t flag) const;
    virtual void getTransformToAncestor(QuorTransform &out, const Container *ancestor) const;
    // The transforms of the container and its ancestors below the ancestor, child first;
    // without scale-to-fit views a scale-to-fit container's own pan/zoom view is left out.
    // getTransformToAncestor keeps every view.
    void composeTransformToAncestor(QuorTransform &out, const Container *ancestor, bool scaleFitViews) const;
    // The container's coordinates (its pan/zoom container's when it has one) to the root's.
    QuorTransform getTransformToRoot();
    // 49, 50: {position id, kind 1, word 0}.
    virtual void getFirstPosition(quorsdk::Position &out) const;
    virtual void getLastPosition(quorsdk::Position &out) const;
    // 51-54
    virtual bool hitTestPanZoom(HitRequest &request);
    virtual bool hitTestContent(HitRequest &request);
    virtual bool matchesHitRequest(const HitRequest &request);
    virtual bool hitTest(HitRequest &request);
    // 55, 56
    virtual bool isTextLine() const { return false; }
    virtual bool isScrollable() const { return false; }
    // 57, 58: a tree of iterators bound to the structures of this container and of its
    // descendants that have one, children in call order; empty without a structure.
    virtual void createStructureIterator(quorsdk::SharedPtr<quorsdk::__StructureIterator> &out);
    virtual void getStructure(quorsdk::SharedPtr<quorsdk::IStructure> &out) const;
    // A new book structure node made from the laid-out container (to lay it out again): its
    // structure's type, the container's own properties over its structure's list (the link
    // to its source) and the copies of its children, in call order. Empty without a
    // structure, or when its book has no object factory or the factory makes no node.
    virtual quorsdk::SharedPtr<quorsdk::IStructure> copyStructure();
    // 59: entry n - 1 of out is the container of the subtree (this one first, then the
    // children depth first in stored order) with ordinal n (1..100000).
    virtual void collectOrdinals(std::vector<Container *> &out);
    // 60, 61
    virtual void finalizeOffsets();
    virtual bool isBlank() const;
    // 62: the parent's answer, false at a root; a scroll container answers true.
    virtual bool isInsideScrollContainer() const;
    // 63, 64. afterLayout carries a laid-out magazine page's fit scale down the tree.
    virtual void afterLayout(double scale);
    virtual void onScroll(float x, float y, float dx, float dy, int32_t phase);
    // 65, 66
    virtual bool isPlainBox() const;
    virtual void releaseResources();
    // 67, 68
    virtual bool isUserFlagSet() const { return (m_flags & kUserFlag) != 0; }
    virtual void setUserFlag(bool on);
    // 69
    virtual void getBoxRect(Rectangle &out) const;
    // 70: the parent's answer; a root answers a new pagination policy.
    virtual std::shared_ptr<LayoutPolicy> getLayoutPolicy();
    // 71
    virtual bool getPosition(quorsdk::Position &out) const;
    // 72
    virtual void appendContentRects(int32_t, int32_t, int32_t, std::vector<Rectangle> &out);
    // 73-75
    virtual bool hasActiveAnimation() const;
    virtual void drawBackgroundImage(__AbstractCanvas *canvas, const Rectangle &box);
    virtual bool isBackgroundReady(DrawContext *context, const Rectangle &clip, int32_t quality, bool wait);
    // 76, 77
    virtual bool matchesA(const void *) const { return false; }
    virtual bool matchesB(const char *) const { return false; }
    // 78, 79. Preloading passes the mode and quality words to the background image and the
    // bind flag (whether images may bind to the view's graphics context) on to the children.
    virtual void preloadResources(int32_t mode, int32_t quality, bool bind);
    virtual void setResourceQuality(int32_t quality);
    // 80: copies the pair.
    virtual void mapPosition(uint32_t out[2], const uint32_t in[2]) const;
    // 81
    virtual bool acceptsHitRequest(const HitRequest &request) const;
    // Range rectangles: whether the content has rectangles of its own, and whether it takes
    // point positions (percentages of the point box).
    virtual bool hasContentRects() const { return false; }
    virtual bool acceptsPointPositions() const { return false; }
    // The base appends (0, 0, inner width, inner height).
    virtual void getContentRects(int32_t first, int32_t last, std::vector<Rectangle> &out);
    virtual float getPointBoxWidth();
    virtual float getPointBoxHeight();
    // A text line's anchor index of an element placed in it (by the element's position id);
    // false when the element is not anchored in the line.
    virtual bool findInlineAnchor(uint32_t childId, uint32_t &index) const;
    // Hit tests: the rectangle the container is hit in, in its parent's coordinates (the
    // box); whether it is a unit of selection (a text line); the reading position at a point
    // in its own coordinates (false: none).
    virtual Rectangle getHitBounds() const;
    virtual bool isSelectableUnit() const { return false; }
    virtual bool findPositionAt(const PointF &point, quorsdk::Position &out) const;
    // True when layout's outcome follows from the attach, the size offered, the parent's size
    // and the lists alone: a container of the same class attached as another was (attachAs)
    // and offered the same size may take that one's laid-out box. A class answers true only
    // when neither its layout nor its size limits read state of its own.
    virtual bool laysOutFromAttach() const { return false; }

    // Children in the order of the addChild calls (backwards with reverse), whatever the
    // stored order.
    class ChildIterator {
    public:
        ChildIterator(const std::vector<Container *> *children, size_t index, bool backwards)
            : m_children(children), m_index(index), m_backwards(backwards)
        {
        }
        Container *operator*() const { return (*m_children)[m_backwards ? m_children->size() - 1 - m_index : m_index]; }
        ChildIterator &operator++()
        {
            ++m_index;
            return *this;
        }
        bool operator!=(const ChildIterator &other) const { return m_index != other.m_index; }
        bool operator==(const ChildIterator &other) const { return m_index == other.m_index; }

    private:
        const std::vector<Container *> *m_children;
        size_t m_index;
        bool m_backwards;
    };
    ChildIterator childRangeBegin(bool reverse) const;
    ChildIterator childRangeEnd(bool reverse) const;
    // This container when its id matches, else the first match depth first in stored order.
    Container *findContainer(uint32_t id);
    bool isInsideScrollOrScaleContainer() const;
    // The container that holds the pan/zoom state; null without a document view, and when
    // neither `pan_zoom` is enabled nor the document has publisher panels.
    Container *findPanZoomContainer();
    // A handler of its own, and `clip` true so that zoomed content stays in the box.
    void attachPanZoomHandler();
    const std::shared_ptr<PanZoomHandler> &getPanZoomHandler() const
    {
        return m_extras ? m_extras->panZoomHandler : s_noPanZoomHandler;
    }
    // A handler of the container or of a descendant is zoomed or moved.
    bool hasZoomedHandler() const;
    // What a double tap on the container hands the document view when nothing else answers
    // (not owned); null for none.
    void *getTapTarget() const { return m_extras ? m_extras->tapTarget : nullptr; }
    void setTapTarget(void *target)
    {
        if (target || m_extras) extras().tapTarget = target;
    }
    // The name of the book component laid out in the container; 0 for none.
    quorsdk::SymbolID getComponentName() const { return m_extras ? m_extras->componentName : 0; }
    void setComponentName(quorsdk::SymbolID name)
    {
        if (name || m_extras) extras().componentName = name;
    }
    // A content node over the container, and a post-order walk of its subtree; both keep to
    // the page that holds the tree (held by a shared pointer): outside one the node is
    // detached and the walk empty.
    std::shared_ptr<__ContentNode> createContentNode();
    std::shared_ptr<ContainerIterator> createChildIterator();
    // Entry n - 1 of out is the property list of a container (or of what it adds, such as a
    // frame's anchor regions) with ordinal n (1..100000).
    void collectOrdinals(std::vector<quorsdk::SharedPtr<quorsdk::__PropertyList>> &out);
    // Points and rectangles to the coordinates that contain the ancestor (the root's parent's
    // with none), and back.
    void mapPointToAncestor(PointF &out, const Container *ancestor, float x, float y) const;
    void mapRectToAncestor(Rectangle &out, const Container *ancestor, const Rectangle &rect) const;
    void mapPointFromAncestor(PointF &out, const Container *ancestor, float x, float y) const;
    void mapRectFromAncestor(Rectangle &out, const Container *ancestor, const Rectangle &rect) const;
    // A box of the container (content, border, padding or margin bounds) in root coordinates;
    // other kinds give an empty rectangle.
    void getBounds(Rectangle &out, quorsdk::SymbolID kind) const;
    const float *getMatrixPointer() const { return m_ownTransform->matrix; }
    void setOwnMatrix(float a, float b, float c, float d);
    void setPosition(float x, float y)
    {
        m_positionX = x;
        m_positionY = y;
    }

    // The tree.
    Container *getParent() const { return m_parent; }
    // The children with the smallest and the largest flow index a text flow handed over.
    Container *getFirstFlowChild() const { return m_firstFlowChild; }
    Container *getLastFlowChild() const { return m_lastFlowChild; }
    void setFirstFlowChild(Container *child) { m_firstFlowChild = child; }
    void setLastFlowChild(Container *child) { m_lastFlowChild = child; }
    const std::vector<Container *> &getChildren() const { return m_children; }
    // Room for that many more children, for a caller about to add them one by one.
    void reserveChildren(size_t count) { m_children.reserve(m_children.size() + count); }
    bool isInScrollContainer() const { return isInsideScrollContainer(); }
    // A point of the ancestor's coordinates (the root's parent's with none) in this
    // container's own: the inverse transforms from the top down to this container.
    PointF mapToLocal(const Container *ancestor, float x, float y) const;
    const RenderPropertyListPtr &getRenderProperties() const { return m_renderProperties; }
    // True when getProperty answers the id's default without a look-up: it answers from the
    // list alone, the list lacks the entry and no parent list can supply it.
    virtual bool answersDefaultFor(quorsdk::SymbolID id) const;
    // A symbol property (with inheritance); the default when absent or not a symbol. Inline:
    // most reads are of properties that nothing sets, and they build no value.
    quorsdk::SymbolID getSymbolProperty(quorsdk::SymbolID id, quorsdk::SymbolID defaultValue) const
    {
        return answersDefaultFor(id) ? defaultValue : readSymbolProperty(id, defaultValue);
    }
    // True when the property is unset; no look-up when the list answers its default.
    bool lacksProperty(quorsdk::SymbolID id) const
    {
        return answersDefaultFor(id) || getProperty(id, quorsdk::PropertyValue()).isUnset();
    }
    quorsdk::IStringTable *getStringTable() const;
    void setStructure(const quorsdk::SharedPtr<quorsdk::IStructure> &structure);

    // The position id and flags.
    uint32_t getId() const { return m_id; }
    void setId(uint32_t id) { m_id = id; }
    uint8_t getFlags() const { return m_flags; }
    void setFlag(uint8_t flag, bool on) { m_flags = on ? (m_flags | flag) : (m_flags & ~flag); }
    bool isVisible() const { return (m_flags & kVisible) != 0; }
    // Asks the cache for what a walk over the tree reads of the container (its children and
    // its flags) ahead of the walk. Always inlined: the compiler drops calls to a function
    // that only prefetches.
    __attribute__((always_inline)) void prefetchWalkFields() const
    {
        __builtin_prefetch(&m_children);
        __builtin_prefetch(&m_flags);
    }
    // Set on a child the linear pass has aligned.
    bool isAligned() const { return m_aligned; }
    void setAligned(bool on) { m_aligned = on; }

    // Sizes.
    float getContentHeight() const { return m_contentHeight; }
    float getContainingWidth() const { return m_containingWidth; }
    float getContainingHeight() const { return m_containingHeight; }
    void setContainingSize(float width, float height)
    {
        m_containingWidth = width;
        m_containingHeight = height;
    }
    // The size offered to the children.
    void setSize(float width, float height) { setContentSize(width, height); }

    // Box lengths and their resolution (percent against the containing size).
    EdgeLengths &offsets() { return m_offsets; }
    EdgeLengths &margin() { return m_margin; }
    EdgeLengths &padding() { return m_padding; }
    EdgeLengths &border() { return m_border; }
    const EdgeLengths &offsets() const { return m_offsets; }
    LengthReference widthReference() const { return LengthReference(m_renderProperties.get(), m_containingWidth); }
    // The height, or the width with kPercentOfWidth.
    LengthReference heightReference() const;
    float resolveMarginTop() const { return resolveEdgeTop(heightReference(), m_margin); }
    float resolveMarginLeft() const { return resolveEdgeLeft(widthReference(), m_margin); }
    float resolveMarginBottom() const { return resolveEdgeBottom(heightReference(), m_margin); }
    float resolveMarginRight() const { return resolveEdgeRight(widthReference(), m_margin); }
    float resolvePaddingTop() const { return resolveEdgeTop(heightReference(), m_padding); }
    float resolvePaddingLeft() const { return resolveEdgeLeft(widthReference(), m_padding); }
    float resolvePaddingBottom() const { return resolveEdgeBottom(heightReference(), m_padding); }
    float resolvePaddingRight() const { return resolveEdgeRight(widthReference(), m_padding); }
    // Borders and offsets always refer to the containing height for top and bottom.
    LengthReference containingHeightReference() const
    {
        return LengthReference(m_renderProperties.get(), m_containingHeight);
    }
    float resolveBorderTop() const { return resolveEdgeTop(containingHeightReference(), m_border); }
    float resolveBorderLeft() const { return resolveEdgeLeft(widthReference(), m_border); }
    float resolveBorderBottom() const { return resolveEdgeBottom(containingHeightReference(), m_border); }
    float resolveBorderRight() const { return resolveEdgeRight(widthReference(), m_border); }
    float getVerticalEdgeTotal() const;
    float getHorizontalEdgeTotal() const;
    // The y offset (against the height) and the x offset (against the width).
    float resolveLength() const;
    float resolveOffsetY() const { return resolveLength(); }
    float resolveOffsetX() const;
    // Box geometry in the parent's content coordinates before the container's position.
    float getBorderBoxHeight() const;
    float getBorderBoxWidth() const;
    float getContentTop() const;
    float getContentLeft() const;
    float getMarginBoxTop() const;
    float getMarginBoxLeft() const;
    float getBorderBoxBottom() const;
    float getBorderBoxRight() const;
    float getMarginBoxBottom() const;
    float getMarginBoxRight() const;
    float getMarginBoxHeight() const;
    float getMarginBoxWidth() const;
    // Scales resolved margins and paddings down so that each axis's sum stays within 0.4 of
    // the view height and 0.6 of the view width.
    void clampEdgesToView();
    float getBottomExtent() const { return resolveLength() + resolveMarginBottom(); }
    float getRightExtent() const { return resolveOffsetX() + resolveMarginRight(); }
    // Plain offsets (unit byte 0x80); an unset offset counts 0 in addOffset.
    void setOffsets(float left, float top);
    void addOffset(float dy, float dx);

    // The float placement word: the stored one under a parent, else the `float` property.
    int32_t getFloatBits() const;
    void setFloatMode(int32_t bits) { m_floatMode = bits; }
    // The edge word.
    uint32_t getEdgeBits() const { return m_suppressedBorderEdges; }
    void addEdgeBits(uint32_t bits) { m_suppressedBorderEdges |= bits; }
    void setBorderStyle(int edge, quorsdk::SymbolID style) { m_borderStyles[edge] = style; }
    // False for a dashed or dotted edge or a corner with both radii above 0.
    bool hasPlainBorder() const;

    // Style resolution.
    // Below 0 until the style was resolved; then the opacity of the background fill.
    float getFillOpacity() const { return m_fillOpacity; }
    quorsdk::SymbolID getBorderStyle(int edge) const { return m_borderStyles[edge]; }
    // The width and height properties read at attach time (auto unset).
    const quorsdk::PropertyValue &getWidthValue() const { return m_width; }
    const quorsdk::PropertyValue &getHeightValue() const { return m_height; }
    const std::shared_ptr<VariableQualityImage> &getBackgroundImage() const
    {
        return m_extras ? m_extras->backgroundImage : s_noBackgroundImage;
    }
    // The fill area of a bounds kind (null: the container's fill_bounds) in the parent's
    // content coordinates, and the corner of the background_origin box relative to it.
    void computeFillArea(Rectangle &area, PointF &origin, quorsdk::SymbolID bounds) const;
    // Sets the canvas shadow from each visible description the property holds (one, or a
    // list of them); true when one was set.
    bool drawShadows(quorsdk::SymbolID property, __RenderPropertyList &properties, __AbstractCanvas &canvas) const;
    float getPositionX() const { return m_positionX; }
    float getPositionY() const { return m_positionY; }
    // The container's own transform record, made on first use in place of the shared identity.
    OwnTransform *getOwnTransform();
    const OwnTransform *ownTransform() const { return m_ownTransform; }
    // One border edge (index 0-3: top, left, bottom, right): its style, and a width of 0 with
    // style none unless the side's colour has an alpha byte.
    void resolveBorderEdge(quorsdk::SymbolID styleId, quorsdk::SymbolID colorId, int edge, int index);
    bool isVirtualPanelEnabled() const;
    // The container or an ancestor lays out fixed, overflow, scale_fit, page_spread or
    // facing_page.
    bool hasFixedLayoutAncestor() const;
    // The container's own property list sets top, left, bottom or right.
    bool hasPositionOffsets() const;
    // The list, first replaced by a private copy when it is shared.
    const RenderPropertyListPtr &getUniqueRenderProperties();
    // The list replaced by a copy of its own entries, so that writes do not reach the
    // structure it was made over; a list that no one else holds is kept.
    const RenderPropertyListPtr &copyRenderProperties();

    // The box an attach resolves and that layout rewrites.
    struct Box {
        EdgeLengths offsets, margin, padding, border;
        float positionX = 0, positionY = 0;
        float containingWidth = 0, containingHeight = 0;
        float offeredWidth = 0, offeredHeight = 0;
        float contentWidth = 0, contentHeight = 0;
        quorsdk::SymbolID borderStyles[4] = {};
        uint32_t edgeBits = 0;
        uint8_t flags = 0;
    };
    Box saveBox() const;
    // Puts the saved box back.
    void restoreBox(const Box &box);
    // All that an attach resolves: the edges and border styles, the set sizes, fill, float
    // and the flags it sets. A container of the same class over a list with the same entries,
    // attached to a parent over a list with the same entries in the same chain, resolves the
    // same.
    struct AttachState {
        EdgeLengths offsets, margin, padding, border;
        quorsdk::SymbolID borderStyles[4] = {};
        quorsdk::PropertyValue width, height;
        float fillOpacity = -1.0f;
        int32_t floatMode = 0;
        uint8_t flags = 0;
    };
    // False when the attach made more than that (a transform of its own, a background image).
    bool saveAttachState(AttachState &out) const;
    // Attached to the parent as the saved container was, without reading the lists again; the
    // list, which no one else may hold, is linked under the parent's.
    void attachAs(Container *parent, const AttachState &state);

    // Tree searches; they start at the children and stop descending below 256 levels.
    static const int kMaxSearchDepth = 256;
    bool isScaleFitLayout() const;
    bool hasOrdinal() const;
    Container *findScaleFitContainer() const;
    void collectScaleFitContainers(std::vector<Container *> &out) const;
    // True when the walk stopped at a scale-to-fit container.
    bool collectUntilScaleFit(std::vector<Container *> &out) const;
    // The scale-to-fit container collected, else the first child of the first collected
    // container that has children; null when nothing was collected.
    Container *findScrollOrZoomTarget() const;
    Container *findFirstVirtualPanel() const;
    Container *findLastVirtualPanel() const;
    Container *findFirstOrdinalDescendant() const;
    Container *findFirstLaidOutLeaf() const;
    static Container *nextByPositionId(const std::vector<Container *> &range, const Container *container);
    static Container *previousByPositionId(const std::vector<Container *> &range, const Container *container);

protected:
    // copyStructure's node without children; empty when none can be made.
    quorsdk::SharedPtr<quorsdk::IStructure> makeStructureNode() const;
    // What collectOrdinals takes of this container: its own ordinal.
    virtual void addOwnOrdinals(std::vector<quorsdk::SharedPtr<quorsdk::__PropertyList>> &out);
    // The own transform record's origin from the own transform_origin (left and top against
    // the border box); nothing without an own record.
    void applyTransformOrigin();
    // resolveBorderEdge with the style already read.
    void applyBorderEdge(const quorsdk::PropertyValue &style, quorsdk::SymbolID colorId, int edge, int index);
    // True while getProperty answers from the render property list alone; setParent then
    // reads the list's own entries directly instead of asking getProperty for each property.
    virtual bool answersFromOwnList() const { return true; }
    // True when getProperty answers min_height, min_width, max_height and max_width with
    // their defaults (layout then reads none of them).
    virtual bool sizeLimitsAreDefaults() const;
    // getSymbolProperty for an id that takes a look-up.
    quorsdk::SymbolID readSymbolProperty(quorsdk::SymbolID id, quorsdk::SymbolID defaultValue) const;

    // What few containers have, made on first write.
    struct Extras {
        std::shared_ptr<PanZoomHandler> panZoomHandler;
        std::shared_ptr<VariableQualityImage> backgroundImage;
        void *tapTarget = nullptr;
        quorsdk::SymbolID componentName = 0;
    };
    Extras &extras();
    static const std::shared_ptr<PanZoomHandler> s_noPanZoomHandler;
    static const std::shared_ptr<VariableQualityImage> s_noBackgroundImage;
    void setPanZoomHandler(std::shared_ptr<PanZoomHandler> handler) { extras().panZoomHandler = std::move(handler); }

    // What the destructor reads comes first, so that dropping a container touches few of its
    // cache lines.
    std::vector<Container *> m_children;
    Container *m_firstFlowChild = nullptr;
    Container *m_lastFlowChild = nullptr;
    RenderPropertyListPtr m_renderProperties;
    quorsdk::SharedPtr<quorsdk::IStructure> m_structure;
    std::unique_ptr<Extras> m_extras;
    OwnTransform *m_ownTransform;
    quorsdk::PropertyValue m_width;
    quorsdk::PropertyValue m_height;
    Container *m_parent = nullptr;
    EdgeLengths m_offsets;
    EdgeLengths m_margin;
    EdgeLengths m_padding;
    EdgeLengths m_border;
    float m_positionX = 0;
    float m_positionY = 0;
    float m_containingWidth = 0;
    float m_containingHeight = 0;
    float m_offeredInnerWidth = 0;
    float m_offeredInnerHeight = 0;
    float m_contentWidth = 0;
    float m_contentHeight = 0;
    float m_fillOpacity = -1.0f;
    quorsdk::SymbolID m_borderStyles[4];
    uint32_t m_id = 0;
    int32_t m_floatMode = 0;
    uint32_t m_suppressedBorderEdges = 0;
    uint8_t m_flags = kVisible | kUserFlag;
    // Not part of the flag byte: the linear pass's mark on a child it aligned.
    bool m_aligned = false;
    // Set by layout while it reads the min and max sizes of a list that holds none of them.
    bool m_noSizeLimits = false;
};

}  // namespace quor

#endif
