/*
 * Maps the main and cross axes of linear layout onto x and y, so that rows, columns and page pairs
 * can be driven through the same calls. choosePolicy picks the policy from the container's layout
 * property, and beginPass then fixes the direction and the available size. Both must be known
 * before children are offered sizes or edges are marked, since those methods read them. The page
 * pair policy takes its direction from the page and shares the width between a first child and
 * later ones.
 */
#include "render/container/ContainerPolicy.h"

#include "render/container/Container.h"
#include "render/container/RenderDocPage.h"

namespace quor {

using quorsdk::PropertyValue;
using quorsdk::SymbolID;

// A null container leaves the direction and size of the previous pass in place. The direction is
// settled before the flag, which is copied from it.
void LinearLayoutPolicy::beginPass(Container *container, float availableWidth, float availableHeight)
{
    if (!container) return;
    initDirection(container);
    container->setFlag(Container::kReverseChildren, isReversed());
    setAvailableSize(availableWidth, availableHeight);
}

void LinearLayoutPolicy::initDirection(Container *container)
{
    // Only explicit vertical and horizontal layouts look at the text direction, where anything but
    // ltr reverses. Others go by writing mode, so rtl with horizontal-tb and no layout set is not
    // reversed.
    SymbolID layout = container->getSymbolProperty(quorsdk::kSym_layout, quorsdk::kSym_null);
    if (layout == quorsdk::kSym_vertical || layout == quorsdk::kSym_horizontal)
        m_reversed = container->getSymbolProperty(quorsdk::kSym_direction, quorsdk::kSym_ltr) != quorsdk::kSym_ltr;
    else
        m_reversed = container->getSymbolProperty(quorsdk::kSym_writing_mode, quorsdk::kSym_horizontal_tb) == quorsdk::kSym_vertical_rl;
}

// Horizontal: main is x.

void HorizontalLayoutPolicy::offerSize(Container *c) { c->setSize(c->getMinWidth(), m_availableHeight); }
float HorizontalLayoutPolicy::getMainMinSize(Container *c) { return c->getMinWidth(); }
float HorizontalLayoutPolicy::getCrossMinSize(Container *c) { return c->getMinHeight(); }
// In a reversed row the leading side is the right one, so the two edge bits change places.
void HorizontalLayoutPolicy::markLeadingEdge(Container *c) { c->addEdgeBits(isReversed() ? Container::kEdgeRight : Container::kEdgeLeft); }
void HorizontalLayoutPolicy::markTrailingEdge(Container *c) { c->addEdgeBits(isReversed() ? Container::kEdgeLeft : Container::kEdgeRight); }

// The cross size comes before the main one here, unlike in layoutChild.
bool HorizontalLayoutPolicy::fits(Container *c, float crossAvailable, float mainAvailable)
{
    return c->getMinWidth() <= mainAvailable && c->getMinHeight() <= crossAvailable;
}

bool HorizontalLayoutPolicy::layoutChild(Container *c, float main, float cross, bool *a, bool *b)
{
    return c->layout(main, cross, a, b);
}

// The parent does the aligning; a container without one aligns itself. Container::alignChild takes
// the width before the height, so the two sizes change places.
bool HorizontalLayoutPolicy::alignChild(Container *c, float crossAvailable, float mainAvailable, bool keepFloat)
{
    Container *parent = c->getParent() ? c->getParent() : c;
    return parent->alignChild(c, mainAvailable, crossAvailable, quorsdk::kSym_horizontal, keepFloat);
}

bool HorizontalLayoutPolicy::alignChildIn(Container *c, Container *target, float crossAvailable, float mainAvailable)
{
    return c->alignChild(target, mainAvailable, crossAvailable, quorsdk::kSym_horizontal, false);
}

// addOffset takes y before x, whereas setOffsets below takes x before y.
void HorizontalLayoutPolicy::addCrossOffset(Container *c, float delta) { c->addOffset(delta, 0); }

void HorizontalLayoutPolicy::setMainPosition(Container *c, float position) { c->setOffsets(position, c->resolveLength()); }

void HorizontalLayoutPolicy::setChildSize(Container *c, float main, float cross) { c->setSize(main, cross); }
float HorizontalLayoutPolicy::getMainEdgeTotal(Container *c) { return c->getHorizontalEdgeTotal(); }
float HorizontalLayoutPolicy::getCrossEdgeTotal(Container *c) { return c->getVerticalEdgeTotal(); }

// Written only for a child floated to the top; otherwise out keeps the caller's value, which must
// be set beforehand.
void HorizontalLayoutPolicy::getCrossStartOffset(Container *c, float &out)
{
    if (c->getFloatBits() & Container::kFloatTop) out = c->getBottomExtent();
}

float HorizontalLayoutPolicy::getMainTrailingExtent(Container *c) { return c->getRightExtent(); }
float HorizontalLayoutPolicy::getLeadingMargin(Container *c) { return isReversed() ? c->resolveMarginRight() : c->resolveMarginLeft(); }
float HorizontalLayoutPolicy::childMainExtent(Container *c) { return c->getMarginBoxWidth(); }
float HorizontalLayoutPolicy::childCrossExtent(Container *c) { return c->getMarginBoxHeight(); }
float HorizontalLayoutPolicy::childMainEnd(Container *c) { return c->getMarginBoxRight(); }

void HorizontalLayoutPolicy::floatCrossEnd(Container *c, float &out)
{
    if (c->getFloatBits() & Container::kFloatTop) out = c->getMarginBoxBottom();
}

// Vertical: main is y.

void VerticalLayoutPolicy::offerSize(Container *c) { c->setSize(m_availableWidth, c->getMinHeight()); }
float VerticalLayoutPolicy::getMainMinSize(Container *c) { return c->getMinHeight(); }
float VerticalLayoutPolicy::getCrossMinSize(Container *c) { return c->getMinWidth(); }
void VerticalLayoutPolicy::markLeadingEdge(Container *c) { c->addEdgeBits(isReversed() ? Container::kEdgeBottom : Container::kEdgeTop); }
void VerticalLayoutPolicy::markTrailingEdge(Container *c) { c->addEdgeBits(isReversed() ? Container::kEdgeTop : Container::kEdgeBottom); }

bool VerticalLayoutPolicy::fits(Container *c, float crossAvailable, float mainAvailable)
{
    return c->getMinWidth() <= crossAvailable && c->getMinHeight() <= mainAvailable;
}

// Container::layout takes the width first, so main and cross swap, and the fit pointers swap with
// them: a still reports the main axis and b the cross axis.
bool VerticalLayoutPolicy::layoutChild(Container *c, float main, float cross, bool *a, bool *b)
{
    return c->layout(cross, main, b, a);
}

bool VerticalLayoutPolicy::alignChild(Container *c, float crossAvailable, float mainAvailable, bool keepFloat)
{
    Container *parent = c->getParent() ? c->getParent() : c;
    return parent->alignChild(c, crossAvailable, mainAvailable, quorsdk::kSym_vertical, keepFloat);
}

bool VerticalLayoutPolicy::alignChildIn(Container *c, Container *target, float crossAvailable, float mainAvailable)
{
    return c->alignChild(target, crossAvailable, mainAvailable, quorsdk::kSym_vertical, false);
}

void VerticalLayoutPolicy::addCrossOffset(Container *c, float delta) { c->addOffset(0, delta); }

// Only y is new; the present x is passed back because setOffsets takes both.
void VerticalLayoutPolicy::setMainPosition(Container *c, float position) { c->setOffsets(c->resolveOffsetX(), position); }

void VerticalLayoutPolicy::setChildSize(Container *c, float main, float cross) { c->setSize(cross, main); }
float VerticalLayoutPolicy::getMainEdgeTotal(Container *c) { return c->getVerticalEdgeTotal(); }
float VerticalLayoutPolicy::getCrossEdgeTotal(Container *c) { return c->getHorizontalEdgeTotal(); }

void VerticalLayoutPolicy::getCrossStartOffset(Container *c, float &out)
{
    if (c->getFloatBits() & Container::kFloatLeft) out = c->getRightExtent();
}

float VerticalLayoutPolicy::getMainTrailingExtent(Container *c) { return c->getBottomExtent(); }
float VerticalLayoutPolicy::getLeadingMargin(Container *c) { return isReversed() ? c->resolveMarginBottom() : c->resolveMarginTop(); }
float VerticalLayoutPolicy::childMainExtent(Container *c) { return c->getMarginBoxHeight(); }
float VerticalLayoutPolicy::childCrossExtent(Container *c) { return c->getMarginBoxWidth(); }
float VerticalLayoutPolicy::childMainEnd(Container *c) { return c->getMarginBoxBottom(); }

// Left floats play the part that top floats have in a row; for other children out is left as it
// was.
void VerticalLayoutPolicy::floatCrossEnd(Container *c, float &out)
{
    if (c->getFloatBits() & Container::kFloatLeft) out = c->getMarginBoxRight();
}

// Page pairs.

void PagePairLayoutPolicy::initDirection(Container *container)
{
    // Without a container or a page the pair is not reversed; the container's direction and
    // writing mode are not asked.
    const RenderDocPage *page = container ? static_cast<const Container *>(container)->getPage() : nullptr;
    m_reversed = page && page->isRightToLeft();
}

bool PagePairLayoutPolicy::layoutChild(Container *child, float mainSize, float crossSize, bool *a, bool *b)
{
    if (m_availableWidth > m_availableHeight) {
        // In a landscape area the first page gets half of what the gutter leaves: 1000 less a
        // gutter of 30 gives 485. Later pages get the size passed in.
        if (m_firstPage) mainSize = (mainSize - getGutter()) * 0.5f;
    } else if (!m_firstPage) {
        // In a portrait or square area later pages are offered a width of 0; with no room left,
        // Container::layout goes on with 1 and reports a misfit.
        mainSize = 0;
    }
    bool fitted = child->layout(mainSize, crossSize, a, b);
    // Cleared even when the child did not fit.
    m_firstPage = 0;
    return fitted;
}

float FacingPageLayoutPolicy::getGutter()
{
    // A negative gutter means not yet computed: it becomes 3% of the available width, 30 for 1000,
    // and is kept. The available size must therefore be set before the first call.
    if (m_gutter < 0) m_gutter = m_availableWidth * 0.03f;
    return m_gutter;
}

// The caller owns the returned policy and must expect null, which stands for fixed layout.
// crossUnset is written on every path.
std::unique_ptr<LinearLayoutPolicy> choosePolicy(const Container &container, bool &crossUnset)
{
    SymbolID layout = container.getSymbolProperty(quorsdk::kSym_layout, quorsdk::kSym_null);
    auto unset = [&container](SymbolID id) { return container.getProperty(id, PropertyValue()).isUnset(); };
    switch (layout) {
    case quorsdk::kSym_horizontal:
        crossUnset = unset(quorsdk::kSym_width);
        return std::unique_ptr<LinearLayoutPolicy>(new HorizontalLayoutPolicy);
    case quorsdk::kSym_vertical:
        crossUnset = unset(quorsdk::kSym_height);
        return std::unique_ptr<LinearLayoutPolicy>(new VerticalLayoutPolicy);
    case quorsdk::kSym_page_spread:
        crossUnset = unset(quorsdk::kSym_width);
        return std::unique_ptr<LinearLayoutPolicy>(new PageSpreadLayoutPolicy);
    case quorsdk::kSym_facing_page:
        crossUnset = unset(quorsdk::kSym_width);
        return std::unique_ptr<LinearLayoutPolicy>(new FacingPageLayoutPolicy);
    case quorsdk::kSym_fixed:
        crossUnset = false;
        return nullptr;
    default:
        // A missing or unlisted layout is treated as a column, and crossUnset is true without
        // reading a property.
        crossUnset = true;
        return std::unique_ptr<LinearLayoutPolicy>(new VerticalLayoutPolicy);
    }
}

}  // namespace quor
