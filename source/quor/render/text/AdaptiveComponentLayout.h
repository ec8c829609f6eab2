// Places plug-in components beside the lines of one paragraph as they are produced. The
// components are anchored by type-1 decorations inside a line; they stand against the left
// and the right edge of the text content in turn, at the height of the line, and one waits
// in the paginator's queue until the text has passed the previous one by two of that one's
// line heights. One per paragraph pass.
#ifndef QUOR_RENDER_TEXT_ADAPTIVECOMPONENTLAYOUT_H
#define QUOR_RENDER_TEXT_ADAPTIVECOMPONENTLAYOUT_H

#include <cstdint>
#include <memory>
#include <set>

#include "BookPositionInfo.h"
#include "SharedPtr.h"
#include "render/property/RenderPropertyList.h"
#include "render/structure/AdaptiveComponentQueue.h"

namespace quor {

class Container;
class TextContent;
class TextLine;
class __LayoutState;
class __ReflowableComponent;
class __RenderDocSection;
class __RenderParagraph;
struct LayoutResult;

class AdaptiveComponentLayout {
public:
    // What a placement step answers; processLine ORs them.
    enum Code : int32_t { kNothing = 0, kPending = 1, kPlaced = 3, kDoesNotFit = 7 };
    // Decorations of this type anchor a component.
    static const uint32_t kAnchorDecorationType = 1;

    // Throws QuorException when placing is on and the book has no position information.
    AdaptiveComponentLayout(TextContent *content, const std::shared_ptr<__RenderParagraph> &paragraph,
                            const std::shared_ptr<__LayoutState> &state);
    virtual ~AdaptiveComponentLayout() {}

    // Once for every line the paragraph produces; positions is the content's result.
    int32_t processLine(TextLine &line, LayoutResult &positions);
    int32_t placePending(TextLine &line, LayoutResult &positions);
    int32_t placeComponent(AdaptiveComponentItem &item, TextLine &line, LayoutResult &positions);
    // The container of a plug-in component laid out at the content for a line of height h;
    // null when none was laid out.
    virtual std::unique_ptr<Container> createComponentContainer(LayoutResult &positions, float lineHeight);

    bool isEnabled() const { return m_enabled; }
    const std::shared_ptr<AdaptiveComponentQueue> &getQueue() const { return m_queue; }

protected:
    // The plug-in component createComponentContainer lays out, owned by the content.
    virtual std::shared_ptr<__ReflowableComponent> makeComponent(const std::shared_ptr<__RenderDocSection> &section,
                                                                 const RenderPropertyListPtr &properties);

private:
    // The content adopts the placed item's container.
    void adopt(AdaptiveComponentItem &item);
    int32_t indexOf(const quorsdk::Position &position, const char *location) const;

    std::shared_ptr<__RenderParagraph> m_paragraph;
    TextContent *m_content;
    std::shared_ptr<AdaptiveComponentQueue> m_queue;
    quorsdk::SharedPtr<quorsdk::IBookPositionInfo> m_converter;
    std::set<int32_t> m_seenAnchors;
    bool m_enabled = false;
};

}  // namespace quor

#endif
