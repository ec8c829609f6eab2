/*
 * Lays its content out at an offered size, then scales the result by one factor so that it fits
 * the viewport. setContentSize derives that factor from the viewport sizes doLayout stored, so
 * these must be set before any layout runs. doLayout repeats the layout with a larger offer while
 * the fit leaves too much of the one given dimension empty. applyPanZoom and getTransform use the
 * same factor, which keeps drawing and coordinate mapping in step.
 */
#include <algorithm>
#include <cmath>

#include "interface/Document.h"
#include "render/container/ContainerDecorator.h"
#include "render/container/ContentFlow.h"
#include "render/container/FlexContainer.h"
#include "render/container/LayoutPolicy.h"
#include "render/container/LayoutResult.h"
#include "render/structure/RenderDocSection.h"
#include "services/Canvas.h"

namespace quor {

using quorsdk::PropertyValue;

namespace {

// Layouts of one doLayout: the first and at most three widened ones.
const int kMaxAttempts = 4;

// A content that fills this much of the viewport stands.
const double kFilled = 0.99;
// Applies to the given dimension alone: a fill of 0.96 ends the attempts even though the scale is
// still below kFilled.
const double kFilledEnough = 0.95;

bool documentSupportsGraphicalHighlights(Container &container)
{
    std::shared_ptr<__RenderDocSection> section = container.getSection();
    IDocument *document = section ? section->getDocument() : nullptr;
    return document && document->supportsGraphicalHighlights();
}

// The factor that adds half of the missing fraction of a fill r (0 < r < 1).
double widening(double fill) { return (1.0 / fill - 1.0) * 0.5 + 1.0; }

}  // namespace

Scale2FitContainer::Scale2FitContainer(const RenderPropertyListPtr &properties) : FlexContainer(properties) {}

Scale2FitContainer::~Scale2FitContainer() {}

void Scale2FitContainer::setParent(Container *parent, const RenderPropertyListPtr &inheritFrom)
{
    Container::setParent(parent, inheritFrom);
    const bool enabled = getSymbolProperty(quorsdk::kSym_pan_zoom, quorsdk::kSym_disabled) == quorsdk::kSym_enabled;
    // Being nested in another scroll or scale container turns pan and zoom off here even when the
    // property enables it.
    const bool nested = parent && (parent->isScrollOrScaleContainer() || parent->isInsideScrollOrScaleContainer());
    m_panZoomActive = enabled && !nested && documentSupportsGraphicalHighlights(*this);
    if (m_panZoomActive) {
        if (!getPanZoomHandler()) attachPanZoomHandler();
        const std::shared_ptr<PanZoomHandler> &handler = getPanZoomHandler();
        handler->setMaxZoom(5.0);
        handler->setGestureFactors(0.5f, 0.7f);
        handler->setGestureEnabled(true);
    } else if (m_renderProperties && lacksProperty(quorsdk::kSym_clip)) {
        // A clip value that is already given stays; only its absence turns clipping on.
        getUniqueRenderProperties()->setProperty(quorsdk::kSym_clip, PropertyValue::makeTrue());
    }
}

void Scale2FitContainer::applyPanZoom(__AbstractCanvas *canvas)
{
    Container::applyPanZoom(canvas);
    // The fit is added after the base transform, the same order getTransform uses; the two must
    // change together.
    if (!canvas || m_scale == 1.0) return;
    canvas->setAntiAlias(true);
    canvas->scale(static_cast<float>(m_scale), static_cast<float>(m_scale));
}

void Scale2FitContainer::setContentSize(float width, float height)
{
    m_outerWidth = width;
    m_outerHeight = height;
    const double sx = width > 0 ? m_viewportWidth / static_cast<double>(width) : 1.0;
    const double sy = height > 0 ? m_viewportHeight / static_cast<double>(height) : 1.0;
    // The smaller factor makes both dimensions fit: content of 600 by 600 in a viewport of 300 by
    // 600 gives min(0.5, 1) = 0.5 and a box of 300 by 300. A dimension of zero or less counts as
    // 1.
    m_scale = std::min(sx, sy);
    // A viewport that is not finite gives nothing to fit to.
    if (!std::isfinite(m_scale)) m_scale = 1.0;
    Container::setContentSize(static_cast<float>(width * m_scale), static_cast<float>(height * m_scale));
}

void Scale2FitContainer::doLayout(LayoutResult &out, const std::shared_ptr<__LayoutState> &state,
                                  const std::shared_ptr<__ContentFlowIterator> &flow)
{
    bool widthGiven = false, heightGiven = false;
    m_offeredWidth = readContentExtent(*this, quorsdk::kSym_fixed_width, quorsdk::kSym_resource_width,
                                       getContentWidth(), widthGiven);
    m_offeredHeight = readContentExtent(*this, quorsdk::kSym_fixed_height, quorsdk::kSym_resource_height,
                                        getContentHeight(), heightGiven);
    // Read before the loop, because each attempt overwrites the container's content size.
    m_viewportWidth = getContentWidth();
    m_viewportHeight = getContentHeight();
    const bool fitContent = !widthGiven || !heightGiven;

    std::shared_ptr<__ContentFlowIterator> copy;
    for (int attempt = 0;; ++attempt) {
        // The base version is called on purpose: the override would scale the offer and replace
        // m_scale.
        Container::setContentSize(m_offeredWidth, m_offeredHeight);
        // Each attempt reads from its own copy, so a discarded layout does not advance the
        // caller's flow.
        copy = flow ? flow->copyPosition() : nullptr;
        layoutByExtents(out, state, this, copy, m_offeredWidth, m_offeredHeight, fitContent);
        if (m_scale >= kFilled || attempt + 1 >= kMaxAttempts) break;
        // The viewport's height against the scaled content's width (and its height) picks
        // the dimension to free up.
        bool again = false;
        if (m_viewportHeight > getContentWidth() && widthGiven && !heightGiven) {
            const double fill = m_offeredWidth * m_scale / m_viewportWidth;
            again = fill > 0 && fill < kFilledEnough;
            // With 400 offered in a viewport 400 wide and a scale of 0.5, the fill is 0.5 and the
            // factor 1.5, so the next attempt is offered 600. A fill of zero or one that is not a
            // number never gets here.
            if (again) m_offeredWidth = static_cast<float>(m_offeredWidth * widening(fill));
        } else if (m_viewportHeight > getContentHeight() && heightGiven && !widthGiven) {
            const double fill = m_offeredHeight * m_scale / m_viewportHeight;
            again = fill > 0 && fill < kFilledEnough;
            if (again) m_offeredHeight = static_cast<float>(m_offeredHeight * widening(fill));
        }
        if (!again) break;
        // Runs only when another attempt follows, so the children of the last layout stay.
        deleteChildren();
    }
    // The caller's flow moves once, to where the last attempt stopped.
    if (copy) {
        copy->forgetContainer();
        if (flow) flow->takePosition(*copy);
    }
    // The plug-in placements of the fitted page.
    decorateScaleFitPage(*this, state, copy);
    out.setProperty(static_cast<quorsdk::SymbolID>(getId()), 1);
}

void Scale2FitContainer::getTransform(QuorTransform &out, int32_t flag) const
{
    QuorTransform base;
    Container::getTransform(base, flag);
    // The content is scaled first, then placed.
    QuorTransform::multiply(base, QuorTransform::makeScale(m_scale, m_scale), out);
}

void Scale2FitContainer::collectOrdinals(std::vector<Container *> &out)
{
    std::lock_guard<std::mutex> lock(m_ordinalsLock);
    // Filled on first use and kept until deleteChildren; while it is empty, each call walks the
    // children again.
    if (m_ordinals.empty()) Container::collectOrdinals(m_ordinals);
    out.insert(out.end(), m_ordinals.begin(), m_ordinals.end());
}

void Scale2FitContainer::deleteChildren()
{
    {
        // The cache points into the children.
        std::lock_guard<std::mutex> lock(m_ordinalsLock);
        m_ordinals.clear();
    }
    Container::deleteChildren();
}

std::shared_ptr<LayoutPolicy> Scale2FitContainer::getLayoutPolicy() { return std::make_shared<OverflowLayoutPolicy>(); }

bool Scale2FitContainer::findPositionAt(const PointF &point, quorsdk::Position &out) const
{
    // The inner min and max keep the lower bound at or below the upper one even if the offered
    // extent is negative.
    const double x = std::min(std::max(static_cast<double>(point.x), std::min(0.0, double(m_offeredWidth))),
                              std::max(0.0, double(m_offeredWidth)));
    const double y = std::min(std::max(static_cast<double>(point.y), std::min(0.0, double(m_offeredHeight))),
                              std::max(0.0, double(m_offeredHeight)));
    // Percentages of the scaled box as 16.16 fixed-point words; a box of no size gives 0.
    auto percent = [](double v, double extent) -> uint32_t {
        const double p = extent > 0 ? 100.0 * v / extent : 0.0;
        if (!(p > 0)) return 0;
        // A point at 50 in an extent of 200 is 25 percent, stored as 25 * 65536 = 1638400. The cap
        // at 65535 keeps the product within 32 bits.
        return static_cast<uint32_t>(std::min(p, 65535.0) * 65536.0);
    };
    out = quorsdk::Position();
    out.elementId = getId();
    out.value.kind = quorsdk::PositionValue::kPair;
    out.value.tagged.setWords(percent(x, m_outerWidth), percent(y, m_outerHeight));
    return true;
}

// The request itself plays no part: without active pan and zoom no hit request is accepted.
bool Scale2FitContainer::acceptsHitRequest(const HitRequest &) const { return m_panZoomActive; }

}  // namespace quor
