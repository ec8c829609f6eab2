/*
 * Answers a layout pass's questions about its view and holds the floats and lines that wait for
 * the next page. Construction builds a property list whose context is the state, and the view
 * sizes are then read from that list on first use. The viewport scale is derived from the sizes
 * and the font size, then cached on its own, so refreshing a size leaves a scale already computed
 * as it was. Waiting items are owned here until they are taken or cleared.
 */
#include "LayoutState.h"

#include <algorithm>
#include <new>

#include "ContentFlow.h"
#include "TextLine.h"
#include "TextPlacement.h"
#include "IBookContent.h"
#include "interface/Settings.h"

namespace quor {

__LayoutState::__LayoutState(bool subtractMargins, const quorsdk::SharedPtr<quorsdk::IDigitalBook> &book,
                             const std::shared_ptr<const Settings> &settings, const RenderPropertyListPtr &parentList,
                             const quorsdk::SharedPtr<quorsdk::__PropertyList> &styleSource)
    : m_book(book), m_styleSource(styleSource), m_settings(settings), m_subtractMargins(subtractMargins)
{
    // The style source is merged into this new list, so the parent list does not receive its
    // properties. The context is set last, once the list is known to exist.
    m_properties = parentList ? parentList->createChild() : __RenderPropertyList::create(book.get());
    if (!m_properties) throw std::bad_alloc();
    if (m_styleSource) m_properties->mergeProperties(m_styleSource.get());
    m_properties->setContext(this);
}

// The shared_from_this base starts fresh, so the copy has no owner until it is put in a shared_ptr
// of its own.
__LayoutState::__LayoutState(const __LayoutState &other)
    : StyleContext(other),
      std::enable_shared_from_this<__LayoutState>(),
      m_book(other.m_book),
      m_styleSource(other.m_styleSource),
      m_settings(other.m_settings),
      m_properties(other.m_properties),
      m_document(other.m_document),
      m_paginator(other.m_paginator),
      m_lastParagraphMark(other.m_lastParagraphMark),
      m_currentParagraph(other.m_currentParagraph),
      m_flags(other.m_flags),
      m_subtractMargins(other.m_subtractMargins),
      m_viewportScale(other.m_viewportScale),
      m_viewWidth(other.m_viewWidth),
      m_viewHeight(other.m_viewHeight)
{
}

// The context test matters for copies: a copy shares the source's list, and destroying the copy
// must not detach the source.
__LayoutState::~__LayoutState()
{
    // The list may outlive this state; it must not keep pointing here.
    if (m_properties && m_properties->getContext() == this) m_properties->setContext(nullptr);
}

std::unique_ptr<PendingFloat> __LayoutState::takePendingItem()
{
    if (m_pendingItems.empty()) return nullptr;
    std::unique_ptr<PendingFloat> item = std::move(m_pendingItems.front());
    m_pendingItems.pop_front();
    return item;
}

void __LayoutState::addPendingItem(std::unique_ptr<PendingFloat> item)
{
    if (item) m_pendingItems.push_back(std::move(item));
}

// With A and B waiting, taking A and returning it gives A, B again, while addPendingItem would
// give B, A.
void __LayoutState::returnPendingItem(std::unique_ptr<PendingFloat> item)
{
    if (item) m_pendingItems.push_front(std::move(item));
}

void __LayoutState::clearPendingItems() { m_pendingItems.clear(); }

void __LayoutState::addPendingLine(std::unique_ptr<TextLine> line)
{
    if (line) m_pendingLines.push_back(std::move(line));
}

// The settled bit in the flag word is separate and is not changed here.
void __LayoutState::clearPendingLines() { m_pendingLines.clear(); }

bool __ParagraphRecord::holds(const Container &content) const
{
    // Contents are compared by address, so an equal but distinct container does not count.
    return std::find(entries.begin(), entries.end(), &content) != entries.end();
}

quorsdk::SharedPtr<quorsdk::__PropertyList> __LayoutState::getDefaultStyle() const
{
    return getBookDefaultStyle(m_book.get());
}

std::shared_ptr<__ContentFlowIterator> __LayoutState::createStorylineFlow(
    quorsdk::SymbolID id, const std::weak_ptr<LayoutFlowOwner> &owner) const
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SharedPtr<quorsdk::IStoryLine> storyline;
    // The order of the tests matters: each pointer is checked before it is used, and a result
    // other than 0 counts as failure.
    if (!m_book || m_book->getBookContent(content) != 0 || !content || content->getStoryLine(storyline, id) != 0 ||
        !storyline)
        return std::shared_ptr<__ContentFlowIterator>();
    return std::make_shared<__ContentFlowIterator>(owner, kDefaultFlowKey, storyline);
}

float __LayoutState::available(float &cache, quorsdk::SymbolID id, int farSide, int nearSide) const
{
    // The cache holds the size before margins, which come off on every call: a view of 600 with
    // margins of 20 and 30 answers 550 and keeps 600. A margin that cannot be converted takes
    // nothing off.
    if (!(cache > 0)) cache = m_properties->getProperty(id).getFloat();
    double size = cache;
    if (m_subtractMargins && m_settings) {
        for (int side : {farSide, nearSide}) {
            const Optional<SettingsLength> *margin = m_settings->margin(side);
            double pixels = 0;
            if (margin && margin->isSet && m_settings->convertToPixels(margin->value.unit, margin->value.value, pixels))
                size -= pixels;
        }
    }
    return static_cast<float>(size);
}

float __LayoutState::getAvailableWidth() const
{
    return available(m_viewWidth, quorsdk::kSym_PRIVATE_view_width, kMarginRight, kMarginLeft);
}

float __LayoutState::getAvailableHeight() const
{
    return available(m_viewHeight, quorsdk::kSym_PRIVATE_view_height, kMarginBottom, kMarginTop);
}

void __LayoutState::refreshViewWidth()
{
    m_viewWidth = m_properties->getProperty(quorsdk::kSym_PRIVATE_view_width).getFloat();
}

void __LayoutState::refreshViewHeight()
{
    m_viewHeight = m_properties->getProperty(quorsdk::kSym_PRIVATE_view_height).getFloat();
}

// Falls in three pieces as the ratio drops below 1.3: 1.1 gives 0.7, 0.8 gives 0.35 and 0.6 gives
// 0.075. From about 0.55 down it is 0. A ratio that is not a number gives 1.
float viewportScaleForRatio(double ratio)
{
    if (ratio >= 1.3) return 1.0f;
    double d = static_cast<float>(1.3 - ratio);
    if (!(d > 0)) return 1.0f;
    if (d <= 0.35) return static_cast<float>(1.0 - 1.5 * d);
    if (d <= 0.55) return static_cast<float>(0.5 - (d - 0.35));
    return static_cast<float>(std::max(0.3 - 1.5 * (d - 0.55), 0.0));
}

void __LayoutState::computeViewportScale() const
{
    // The tighter side decides. With a font size of 16, em12 is 190.88; a width of 210 gives a
    // ratio of 1.1 and a height of 400 gives 2.5, so the scale is about 0.7.
    double em12 = m_properties->getFontSize() * 11.93;
    double rw = getAvailableWidth() / em12;
    double rh = getAvailableHeight() * 1.2 / em12;
    // A list without a font size cannot be narrow.
    m_viewportScale = em12 > 0 ? viewportScaleForRatio(std::min(rw, rh)) : 1.0f;
}

float __LayoutState::getViewportScale() const
{
    // Only a negative value means not computed yet, since 0 is a possible scale.
    if (m_viewportScale < 0) computeViewportScale();
    return m_viewportScale;
}

double __LayoutState::viewportScale() const { return getViewportScale(); }

bool __LayoutState::getAvailableSize(float &width, float &height) const
{
    width = getAvailableWidth();
    height = getAvailableHeight();
    return true;
}

}  // namespace quor
