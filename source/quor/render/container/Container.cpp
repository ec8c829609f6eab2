/*
 * Gives layout nodes their common behaviour: the length arithmetic boxes rest on, memory and
 * ownership of children, and base answers that subclasses override. Several answers are passed up
 * to the parent, and a container without one gives a root's answer. Edge lengths keep their unit
 * until they are read; they then resolve against the containing size and the property list's
 * metrics, so changing either can move the resolved edges. A box can be saved and put back around
 * a layout, and what one attach resolved can be copied to another container.
 */
#include "render/container/Container.h"
#include "PropertyChecks.h"

#include <algorithm>
#include <cmath>
#include <iterator>

#include "IStructure.h"
#include "render/container/LayoutPolicy.h"
#include "render/container/LayoutResult.h"
#include "render/property/BlockCache.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

namespace {


}  // namespace

// Lengths.

float unitSize(__RenderPropertyList *p, int unit)
{
    switch (unit) {
    case kUnitEmSize: return p ? p->getFontSize() : 12.0f;
    case kUnitRemSize: return p ? p->getRootFontSize() : 12.0f;
    case kUnitLhSize: return p ? p->getLineHeight() : 15.6f;
    case kUnitExSize: return p ? p->getExSize(true) : 3.6f;
    case kUnitChSize: return p ? p->computeChSize(true) : 3.0f;
    // Device units and unknown codes keep their number. Percent never arrives here from
    // resolveLength, which handles it against the reference.
    default: return 1.0f;
    }
}

float resolveLength(const LengthReference &context, float value, uint8_t unit)
{
    // Auto wins over the set bit: a byte of 0xC0 resolves to 0 whatever the value is.
    if (!(unit & kLengthSet) || (unit & kLengthAuto)) return 0.0f;
    int code = unit & kLengthUnitMask;
    float out = value;
    // With unit byte 0x81, 25 against a reference of 200 gives 50; with 0x82 and no list, 1.5 em
    // gives 1.5 * 12 = 18.
    if (code == kUnitPercentOf)
        out = value * context.reference / 100.0f;
    else if (code >= kUnitEmSize && code <= kUnitChSize)
        out = value * unitSize(context.properties, code);
    // An infinity or NaN would otherwise spread through the edge sums into the whole box.
    return std::isfinite(out) ? out : 0.0f;
}

float resolveEdgeTop(const LengthReference &c, const EdgeLengths &g)
{
    return resolveLength(c, g.values[EdgeLengths::kTop], g.units[EdgeLengths::kTop]);
}
float resolveEdgeLeft(const LengthReference &c, const EdgeLengths &g)
{
    return resolveLength(c, g.values[EdgeLengths::kLeft], g.units[EdgeLengths::kLeft]);
}
float resolveEdgeBottom(const LengthReference &c, const EdgeLengths &g)
{
    return resolveLength(c, g.values[EdgeLengths::kBottom], g.units[EdgeLengths::kBottom]);
}
float resolveEdgeRight(const LengthReference &c, const EdgeLengths &g)
{
    return resolveLength(c, g.values[EdgeLengths::kRight], g.units[EdgeLengths::kRight]);
}

bool isPlainBorderStyle(SymbolID style) { return style != quorsdk::kSym_dashed && style != quorsdk::kSym_dotted; }

int32_t roundToInt(float value) { return static_cast<int32_t>(std::lround(value)); }

void offsetPoint(PointF &point, float dx, float dy)
{
    point.x = static_cast<float>(static_cast<double>(point.x) + dx);
    point.y = static_cast<float>(static_cast<double>(point.y) + dy);
}

// The destructor and saveAttachState recognise this record by its address. It is shared by the
// containers without a transform and lives in static storage, so it must be neither written for
// one of them nor deleted.
OwnTransform *OwnTransform::sharedIdentity()
{
    static float matrix[4] = {1, 0, 0, 1};
    static OwnTransform identity = {matrix, 0, 0};
    return &identity;
}

// Construction and the tree.

void *Container::operator new(std::size_t size) { return SizedBlockCache::allocate(size); }

// The virtual destructor makes the size that of the most derived class, even when the delete goes
// through a Container pointer, so the block returns under the size it was allocated with.
void Container::operator delete(void *block, std::size_t size) noexcept { SizedBlockCache::deallocate(block, size); }

void *Container::operator new(std::size_t size, const std::nothrow_t &) noexcept
{
    // An exception leaving a noexcept function would end the program. With null the new expression
    // skips the constructor and answers null.
    try {
        return SizedBlockCache::allocate(size);
    } catch (const std::bad_alloc &) {
        return nullptr;
    }
}

// Called by the language when a constructor throws during a nothrow new; an ordinary delete uses
// the form above.
void Container::operator delete(void *block, std::size_t size, const std::nothrow_t &) noexcept
{
    SizedBlockCache::deallocate(block, size);
}

Container::Container(const RenderPropertyListPtr &properties)
    : m_renderProperties(properties), m_ownTransform(OwnTransform::sharedIdentity())
{
    // The array has no initialiser in the class, so the styles are indeterminate until this loop
    // has run.
    for (SymbolID &s : m_borderStyles) s = quorsdk::kSym_none;
}

const std::shared_ptr<PanZoomHandler> Container::s_noPanZoomHandler;
const std::shared_ptr<VariableQualityImage> Container::s_noBackgroundImage;

Container::Extras &Container::extras()
{
    // Getters test m_extras instead of calling this, so reading makes no record. Once one exists,
    // saveAttachState refuses the container.
    if (!m_extras) m_extras.reset(new Extras());
    return *m_extras;
}

// The subclass part is already gone here, so the call to deleteChildren runs the base version even
// when a subclass overrides it.
Container::~Container()
{
    // Most containers (the lines) have no children: nothing to take apart.
    if (!m_children.empty()) deleteChildren();
    // A record that is not the shared identity belongs to this container alone, together with its
    // matrix array, which has to go first because it is reached through the record.
    if (m_ownTransform != OwnTransform::sharedIdentity()) {
        delete[] m_ownTransform->matrix;
        delete m_ownTransform;
    }
}

RenderDocPage *Container::getPage() { return m_parent ? m_parent->getPage() : nullptr; }
const RenderDocPage *Container::getPage() const
{
    // m_parent points to a non-const Container even in a const method; the cast selects the const
    // overload.
    return m_parent ? static_cast<const Container *>(m_parent)->getPage() : nullptr;
}
DocRenderImpl *Container::getDocRender() { return m_parent ? m_parent->getDocRender() : nullptr; }
std::shared_ptr<__RenderDocSection> Container::getSection()
{
    return m_parent ? m_parent->getSection() : std::shared_ptr<__RenderDocSection>();
}


void Container::deleteChildren()
{
    std::vector<Container *> children;
    // The member list is empty before the first delete, so a child's destructor that looks at its
    // parent finds no freed siblings there.
    children.swap(m_children);
    // The last made first: they are the ones still in the cache.
    for (auto it = children.rbegin(); it != children.rend(); ++it) delete *it;
    // These point at children without owning them and must not outlive the list.
    m_firstFlowChild = m_lastFlowChild = nullptr;
}

// Copies geometry, border styles and flags only. Children, the property list, the set width and
// height, fill opacity and float mode are left out, so restoreBox does not undo a change to those.
Container::Box Container::saveBox() const
{
    Box box;
    box.offsets = m_offsets;
    box.margin = m_margin;
    box.padding = m_padding;
    box.border = m_border;
    box.positionX = m_positionX;
    box.positionY = m_positionY;
    box.containingWidth = m_containingWidth;
    box.containingHeight = m_containingHeight;
    box.offeredWidth = m_offeredInnerWidth;
    box.offeredHeight = m_offeredInnerHeight;
    box.contentWidth = m_contentWidth;
    box.contentHeight = m_contentHeight;
    std::copy(std::begin(m_borderStyles), std::end(m_borderStyles), box.borderStyles);
    box.edgeBits = m_suppressedBorderEdges;
    box.flags = m_flags;
    return box;
}

void Container::restoreBox(const Box &box)
{
    m_offsets = box.offsets;
    m_margin = box.margin;
    m_padding = box.padding;
    m_border = box.border;
    m_positionX = box.positionX;
    m_positionY = box.positionY;
    m_containingWidth = box.containingWidth;
    m_containingHeight = box.containingHeight;
    m_offeredInnerWidth = box.offeredWidth;
    m_offeredInnerHeight = box.offeredHeight;
    m_contentWidth = box.contentWidth;
    m_contentHeight = box.contentHeight;
    std::copy(std::begin(box.borderStyles), std::end(box.borderStyles), m_borderStyles);
    m_suppressedBorderEdges = box.edgeBits;
    // The whole flag byte comes back, kUserFlag and kReverseChildren included, unlike in attachAs.
    m_flags = box.flags;
}

namespace {

// The flags an attach sets.
const uint8_t kAttachFlags = Container::kVisible | Container::kPercentOfWidth | Container::kHasVisibleBorder;

}  // namespace

bool Container::saveAttachState(AttachState &out) const
{
    // AttachState has no place for a transform or extras. The output is untouched on false, and
    // the caller then needs a full attach.
    if (m_ownTransform != OwnTransform::sharedIdentity() || m_extras) return false;
    out.offsets = m_offsets;
    out.margin = m_margin;
    out.padding = m_padding;
    out.border = m_border;
    std::copy(std::begin(m_borderStyles), std::end(m_borderStyles), out.borderStyles);
    out.width = m_width;
    out.height = m_height;
    out.fillOpacity = m_fillOpacity;
    out.floatMode = m_floatMode;
    out.flags = m_flags & kAttachFlags;
    return true;
}

void Container::attachAs(Container *parent, const AttachState &state)
{
    // Sets the upward link only; the parent's list of children is not changed here.
    m_parent = parent;
    // The list is linked under the parent's, as an attach links it.
    if (m_renderProperties) m_renderProperties->setParent(parent ? parent->m_renderProperties : RenderPropertyListPtr());
    m_offsets = state.offsets;
    m_margin = state.margin;
    m_padding = state.padding;
    m_border = state.border;
    std::copy(std::begin(state.borderStyles), std::end(state.borderStyles), m_borderStyles);
    m_width = state.width;
    m_height = state.height;
    m_fillOpacity = state.fillOpacity;
    m_floatMode = state.floatMode;
    // Replaces the three attach flags and keeps the others: flags 0x22 with a saved 0x08 become
    // 0x20 | 0x08 = 0x28, so the container turns invisible and keeps its user flag.
    m_flags = static_cast<uint8_t>((m_flags & ~kAttachFlags) | state.flags);
}

quorsdk::IStringTable *Container::getStringTable() const
{
    return m_renderProperties ? m_renderProperties->getStringTable() : nullptr;
}

void Container::setStructure(const quorsdk::SharedPtr<quorsdk::IStructure> &structure)
{
    m_structure = structure;
    // Overwrites an id given by setId; without a structure the id is 0. The base position answers
    // are built from it.
    m_id = structure ? static_cast<uint32_t>(structure->getId()) : 0;
}

PropertyValue Container::getProperty(SymbolID id, const PropertyValue &defaultValue) const
{
    if (!m_renderProperties) return defaultValue;
    return m_renderProperties->getProperty(id, defaultValue);
}

SymbolID Container::readSymbolProperty(SymbolID id, SymbolID defaultValue) const
{
    PropertyValue v = getProperty(id, PropertyValue::initSymbol(defaultValue));
    // A value of another type counts as absent and is not converted.
    return v.isSymbol() ? static_cast<SymbolID>(v.getPayload()) : defaultValue;
}

// Geometry.

LengthReference Container::heightReference() const
{
    // In a containing box of 300 by 500, a top margin of 10 percent is 30 with kPercentOfWidth and
    // 50 without.
    return LengthReference(m_renderProperties.get(), (m_flags & kPercentOfWidth) ? m_containingWidth : m_containingHeight);
}

float Container::getVerticalEdgeTotal() const
{
    // Borders go by the containing height even under kPercentOfWidth, so this sum can mix
    // percentages of two lengths.
    return resolveMarginTop() + resolveMarginBottom() + resolvePaddingTop() + resolvePaddingBottom() +
           resolveBorderTop() + resolveBorderBottom();
}

float Container::getHorizontalEdgeTotal() const
{
    return resolveMarginLeft() + resolveMarginRight() + resolvePaddingLeft() + resolvePaddingRight() +
           resolveBorderLeft() + resolveBorderRight();
}

// Answers the y offset. Inside the class this name hides the free resolveLength, which is reached
// through resolveEdgeTop.
float Container::resolveLength() const
{
    return resolveEdgeTop(LengthReference(m_renderProperties.get(), m_containingHeight), m_offsets);
}

float Container::resolveOffsetX() const
{
    return resolveEdgeLeft(LengthReference(m_renderProperties.get(), m_containingWidth), m_offsets);
}

void Container::setOffsets(float left, float top)
{
    m_offsets.setPlain(EdgeLengths::kLeft, left);
    m_offsets.setPlain(EdgeLengths::kTop, top);
}

// Takes the stored numbers as device units and marks the sums plain, so relative offsets have to
// be resolved before. A top of 10 with left unset becomes 15 and 3 after addOffset(5, 3). The y
// step comes first, the reverse of setOffsets.
void Container::addOffset(float dy, float dx)
{
    float top = m_offsets.isSet(EdgeLengths::kTop) ? m_offsets.values[EdgeLengths::kTop] : 0.0f;
    float left = m_offsets.isSet(EdgeLengths::kLeft) ? m_offsets.values[EdgeLengths::kLeft] : 0.0f;
    m_offsets.setPlain(EdgeLengths::kTop, top + dy);
    m_offsets.setPlain(EdgeLengths::kLeft, left + dx);
}

int32_t Container::getFloatBits() const
{
    // The stored word is filled by an attach; a root has had none and reads the property instead.
    if (m_parent) return m_floatMode;
    PropertyValue v = getProperty(quorsdk::kSym_float, PropertyValue());
    return v.isNumeric() ? v.getInt() : 0;
}

bool Container::hasPlainBorder() const
{
    // The styles are at hand, so they are tested before the corners, which cost property look-ups.
    for (SymbolID style : m_borderStyles)
        if (!isPlainBorderStyle(style)) return false;
    static const SymbolID corners[4] = {quorsdk::kSym_border_radius_top_left, quorsdk::kSym_border_radius_top_right,
                                        quorsdk::kSym_border_radius_bottom_left,
                                        quorsdk::kSym_border_radius_bottom_right};
    for (SymbolID corner : corners) {
        PropertyValue v = getProperty(corner, PropertyValue());
        float a = 0, b = 0;
        quorsdk::PropertyVector pair;
        if (v.isNumeric()) {
            a = b = v.getFloat();
        } else if (v.copyPropertyVector(pair) && pair.size() >= 2) {
            a = pair[0].isNumeric() ? pair[0].getFloat() : 0.0f;
            b = pair[1].isNumeric() ? pair[1].getFloat() : 0.0f;
        }
        // One number stands for both radii, so 8 is a rounded corner, while the pair 8 and 0 is a
        // square one and passes.
        if (a > 0 && b > 0) return false;
    }
    return true;
}

bool Container::alignChild(Container *target, float availableWidth, float availableHeight, SymbolID axis,
                           bool keepFloat)
{
    // Float bits decide first, and box_align is read only when there are none. The answer is false
    // for a null target and for bits that ask for no move, such as left or top alone.
    if (!target) return false;
    // Offsets move by the free space beside the child's margin box; what an answer does not
    // use is not read.
    auto freeWidth = [&]() { return static_cast<double>(availableWidth) - target->getMarginBoxWidth(); };
    auto freeHeight = [&]() { return static_cast<double>(availableHeight) - target->getMarginBoxHeight(); };
    int32_t bits = target->getFloatBits();
    if (bits) {
        // The float is left for the caller to place: the target does not move, yet the answer is
        // true.
        if (keepFloat) return true;
        const bool horizontal = (bits & (kFloatRight | kFloatHCenter)) != 0;
        const bool vertical = (bits & (kFloatBottom | kFloatVCenter)) != 0;
        if (!horizontal && !vertical) return false;
        // Right wins over centre when both bits are set, and bottom likewise.
        double fx = (bits & kFloatRight) ? 1.0 : (bits & kFloatHCenter) ? 0.5 : 0.0;
        double fy = (bits & kFloatBottom) ? 1.0 : (bits & kFloatVCenter) ? 0.5 : 0.0;
        // In 300 by 200, a margin box of 100 by 50 with right and vertical centre moves by 200 * 1
        // = 200 across and 150 * 0.5 = 75 down. A child larger than the space has negative free
        // space and moves back.
        target->addOffset(static_cast<float>(freeHeight() * fy), static_cast<float>(freeWidth() * fx));
        return true;
    }
    // Left, the default, moves nothing; most targets set no alignment.
    if (target->answersDefaultFor(quorsdk::kSym_box_align)) return true;
    PropertyValue align = target->getProperty(quorsdk::kSym_box_align, PropertyValue::initSymbol(quorsdk::kSym_left));
    if (isSymbolValue(align, quorsdk::kSym_left)) return true;
    double factor = isSymbolValue(align, quorsdk::kSym_center) ? 0.5 : isSymbolValue(align, quorsdk::kSym_right) ? 1.0 : 0.0;
    // The axis is the direction children follow one another, and box_align moves across it. Any
    // other symbol means deriving it from the target's writing mode: horizontal_tb gives vertical,
    // the rest horizontal.
    if (axis != quorsdk::kSym_horizontal && axis != quorsdk::kSym_vertical) {
        PropertyValue mode =
            target->getProperty(quorsdk::kSym_writing_mode, PropertyValue::initSymbol(quorsdk::kSym_vertical_lr));
        axis = isSymbolValue(mode, quorsdk::kSym_horizontal_tb) ? quorsdk::kSym_vertical : quorsdk::kSym_horizontal;
    }
    // On the vertical axis, a free width of 200 with centre moves the target 100 to the right.
    if (axis == quorsdk::kSym_vertical)
        target->addOffset(0, static_cast<float>(freeWidth() * factor));
    else
        target->addOffset(static_cast<float>(freeHeight() * factor), 0);
    return true;
}

// Base answers of the remaining operations.


bool Container::anyMatchesA(const void *argument)
{
    // An invisible container ends the search for its whole subtree, whatever flags its descendants
    // have. After the container itself the children are asked from last to first, and the first
    // match stops the walk.
    if (!isVisible()) return false;
    if (matchesA(argument)) return true;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        if ((*it)->anyMatchesA(argument)) return true;
    return false;
}

bool Container::anyMatchesB(const char *text)
{
    // The same pruning and order as in anyMatchesA.
    if (!isVisible()) return false;
    if (matchesB(text)) return true;
    for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
        if ((*it)->anyMatchesB(text)) return true;
    return false;
}

// Compares the element id alone; the other fields of the position play no part.
bool Container::locatePosition(const quorsdk::Position &position) { return position.elementId == m_id; }
void Container::getPositionRange(quorsdk::PositionSpan &out) { getFirstPosition(out.start); }
bool Container::findPathToPosition(const quorsdk::Position &, std::vector<Container *> &) { return false; }
bool Container::findPathToPosition(const quorsdk::Position &, std::vector<const Container *> &) { return false; }
void Container::getPointForPath(PointF &out, const quorsdk::Position &, const std::vector<Container *> &) { out = PointF(); }


// Margins are not counted. ComponentContent sizes itself from these two answers of its child.
float Container::getOuterWidth() { return getBorderBoxWidth(); }
float Container::getOuterHeight() { return getBorderBoxHeight(); }
bool Container::acceptsChild(Container *) { return true; }
void Container::doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &,
                         const std::shared_ptr<__ContentFlowIterator> &)
{
    // Clears what an earlier layout left in the caller's result.
    out = LayoutResult();
}

void Container::prepareImages(int32_t quality)
{
    for (Container *c : m_children) c->prepareImages(quality);
}

float Container::getScale() const { return m_parent ? m_parent->getScale() : 1.0f; }


void Container::getFirstPosition(quorsdk::Position &out) const
{
    out = quorsdk::Position();
    out.elementId = m_id;
}

// The base treats a container as a single position, so first and last are equal. Overriding
// getFirstPosition changes this answer and getPosition too.
void Container::getLastPosition(quorsdk::Position &out) const { getFirstPosition(out); }

void Container::getStructure(quorsdk::SharedPtr<quorsdk::IStructure> &out) const { out = m_structure; }
bool Container::isBlank() const { return getProperty(quorsdk::kSym_blank, PropertyValue::makeFalse()).isTrue(); }
bool Container::isInsideScrollContainer() const { return m_parent ? m_parent->isInsideScrollContainer() : false; }

void Container::afterLayout(double scale)
{
    for (Container *c : m_children) c->afterLayout(scale);
}

void Container::onScroll(float, float, float, float, int32_t) {}
void Container::setUserFlag(bool on) { setFlag(kUserFlag, on); }


std::shared_ptr<LayoutPolicy> Container::getLayoutPolicy()
{
    if (m_parent) return m_parent->getLayoutPolicy();
    // Made anew at each call, so two calls at a root do not share a policy object.
    return std::make_shared<PaginationLayoutPolicy>();
}

bool Container::getPosition(quorsdk::Position &out) const
{
    getFirstPosition(out);
    return true;
}


void Container::mapPosition(uint32_t out[2], const uint32_t in[2]) const
{
    out[0] = in[0];
    out[1] = in[1];
}


void Container::getContentRects(int32_t, int32_t, std::vector<Rectangle> &out)
{
    // Appends without clearing and ignores the range; the rectangle is relative to the content
    // corner.
    out.push_back(Rectangle(0, 0, m_contentWidth, m_contentHeight));
}

bool Container::findInlineAnchor(uint32_t, uint32_t &) const { return false; }

float Container::getPointBoxWidth() { return getBorderBoxWidth(); }
float Container::getPointBoxHeight() { return getBorderBoxHeight(); }

Rectangle Container::getHitBounds() const
{
    Rectangle out;
    getBoxRect(out);
    return out;
}

bool Container::findPositionAt(const PointF &, quorsdk::Position &) const { return false; }

PointF Container::mapToLocal(const Container *ancestor, float x, float y) const
{
    QuorTransform toAncestor, inverse;
    getTransformToAncestor(toAncestor, ancestor);
    PointF out;
    out.x = x;
    out.y = y;
    // Nothing to undo, so the point is returned without inverting a matrix.
    if (toAncestor.kind == QuorTransform::kIdentity) return out;
    toAncestor.inverted(inverse);
    // The third row holds the shift. If the way up doubles and then adds (10, 20), the inverse has
    // factors 0.5 and shifts -5 and -10, and the point (30, 40) maps to (10, 10).
    out.x = static_cast<float>(inverse.m00 * x + inverse.m10 * y + inverse.m20);
    out.y = static_cast<float>(inverse.m01 * x + inverse.m11 * y + inverse.m21);
    return out;
}

}  // namespace quor
