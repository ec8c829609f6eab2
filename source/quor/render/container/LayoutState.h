// What one section's layout pass knows of its view: the book, the view settings, the
// section's property list and three lazily read view metrics (available width, available
// height and the scale for narrow viewports).
#ifndef QUOR_RENDER_CONTAINER_LAYOUTSTATE_H
#define QUOR_RENDER_CONTAINER_LAYOUTSTATE_H

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "IDigitalBook.h"
#include "render/property/RenderPropertyList.h"

namespace quor {

class IDocument;
class LayoutFlowOwner;
class PendingFloat;
class __AdaptiveLayoutState;
class Settings;
class __ContentFlowIterator;
class Container;
class TextLine;

// The paragraph under way across contents: the contents that hold its lines, and whether
// one of them still waits to take more.
struct __ParagraphRecord {
    std::vector<const Container *> entries;
    bool pending = false;

    bool holds(const Container &content) const;
};

class __LayoutState : public StyleContext, public std::enable_shared_from_this<__LayoutState> {
public:
    // Bits of the flag word.
    enum StateFlags : uint32_t {
        // The pending lines are settled: they no longer count as pending.
        kPendingLinesSettled = 0x04,
    };

    // The state's list is a private copy of the parent list with the style source's
    // properties merged in; the copy's context is this state.
    __LayoutState(bool subtractMargins, const quorsdk::SharedPtr<quorsdk::IDigitalBook> &book,
                  const std::shared_ptr<const Settings> &settings, const RenderPropertyListPtr &parentList,
                  const quorsdk::SharedPtr<quorsdk::__PropertyList> &styleSource);
    // Shares the references; copies the document, the paginator link, the paragraph mark, the
    // margins flag, the flag word, the current paragraph record and the caches. The copy's
    // list is the same list, whose context stays the source.
    __LayoutState(const __LayoutState &other);
    __LayoutState &operator=(const __LayoutState &) = delete;
    virtual ~__LayoutState();

    // The view size from the list (read again while not above 0), less the settings'
    // margins that are present when the margins flag is set.
    float getAvailableWidth() const;
    float getAvailableHeight() const;
    void refreshViewWidth();
    void refreshViewHeight();
    // Computes and caches the scale; readers take the cache when not negative.
    void computeViewportScale() const;
    float getViewportScale() const;
    // Caches a scale known beforehand.
    void setViewportScale(float scale) { m_viewportScale = scale; }

    // A flow over the book's storyline with that id, owned by the owner; empty when the
    // book has no such storyline.
    std::shared_ptr<__ContentFlowIterator> createStorylineFlow(quorsdk::SymbolID id,
                                                               const std::weak_ptr<LayoutFlowOwner> &owner) const;

    const RenderPropertyListPtr &getPropertyList() const { return m_properties; }
    const quorsdk::SharedPtr<quorsdk::IDigitalBook> &getBook() const { return m_book; }
    const std::shared_ptr<const Settings> &getSettings() const { return m_settings; }
    IDocument *getDocument() const { return m_document; }
    void setDocument(IDocument *document) { m_document = document; }
    bool subtractsMargins() const { return m_subtractMargins; }
    // The section paginator that lays out with this state; empty when there is none (or it
    // is gone). The paginator owns the state, so the link is weak.
    std::shared_ptr<__AdaptiveLayoutState> getPaginator() const { return m_paginator.lock(); }
    void setPaginator(const std::weak_ptr<__AdaptiveLayoutState> &paginator) { m_paginator = paginator; }
    // The paragraph mark of the last page laid out; 0 until one is stored.
    int32_t getLastParagraphMark() const { return m_lastParagraphMark; }
    void setLastParagraphMark(int32_t mark) { m_lastParagraphMark = mark; }

    // Floats carried over to the next page, first in first out. The list belongs to this
    // state: a copy starts without any.
    std::unique_ptr<PendingFloat> takePendingItem();
    void addPendingItem(std::unique_ptr<PendingFloat> item);
    // One taken that still found no room keeps its place at the front.
    void returnPendingItem(std::unique_ptr<PendingFloat> item);
    bool hasPendingItems() const { return !m_pendingItems.empty(); }
    void clearPendingItems();

    uint32_t getFlags() const { return m_flags; }
    void addFlags(uint32_t bits) { m_flags |= bits; }
    void clearFlags(uint32_t bits) { m_flags &= ~bits; }
    // Lines carried over to the next page, in order. They belong to this state: a copy
    // starts without any.
    void addPendingLine(std::unique_ptr<TextLine> line);
    const std::vector<std::unique_ptr<TextLine>> &getPendingLines() const { return m_pendingLines; }
    void clearPendingLines();
    // Copied with the state.
    __ParagraphRecord &currentParagraph() { return m_currentParagraph; }
    const __ParagraphRecord &currentParagraph() const { return m_currentParagraph; }

    // StyleContext.
    const Settings *getStyleSettings() const override { return m_settings.get(); }
    quorsdk::SharedPtr<quorsdk::__PropertyList> getDefaultStyle() const override;
    quorsdk::IDigitalBook *getStyleBook() const override { return m_book.get(); }
    double viewportScale() const override;
    bool getAvailableSize(float &width, float &height) const override;

private:
    float available(float &cache, quorsdk::SymbolID id, int farSide, int nearSide) const;

    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
    quorsdk::SharedPtr<quorsdk::__PropertyList> m_styleSource;
    std::shared_ptr<const Settings> m_settings;
    RenderPropertyListPtr m_properties;
    IDocument *m_document = nullptr;
    std::weak_ptr<__AdaptiveLayoutState> m_paginator;
    int32_t m_lastParagraphMark = 0;
    std::deque<std::unique_ptr<PendingFloat>> m_pendingItems;
    std::vector<std::unique_ptr<TextLine>> m_pendingLines;
    __ParagraphRecord m_currentParagraph;
    uint32_t m_flags = 0;
    bool m_subtractMargins;
    // Filled lazily by the const readers.
    mutable float m_viewportScale = -1.0f;
    mutable float m_viewWidth = -1.0f;
    mutable float m_viewHeight = -1.0f;
};

// The scale for a viewport whose smaller side ratio to twelve ems is r.
float viewportScaleForRatio(double ratio);

}  // namespace quor

#endif
