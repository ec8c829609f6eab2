// One paragraph prepared for line layout: made for a text structure under a section's
// layout state. The content flow caches one per text item so that a step back onto the
// item re-uses it.
#ifndef QUOR_RENDER_CONTAINER_RENDERPARAGRAPH_H
#define QUOR_RENDER_CONTAINER_RENDERPARAGRAPH_H

#include <memory>

#include "IStructure.h"

namespace quor {

class __LayoutState;

class __RenderParagraph {
public:
    typedef quorsdk::SharedPtr<quorsdk::IStructure> StructurePtr;

    __RenderParagraph(const StructurePtr &structure, const std::shared_ptr<__LayoutState> &state);
    __RenderParagraph(const __RenderParagraph &) = delete;
    __RenderParagraph &operator=(const __RenderParagraph &) = delete;

    const StructurePtr &getStructure() const { return m_structure; }
    const std::shared_ptr<__LayoutState> &getLayoutState() const { return m_state; }
    // Marks the content as part of a storyline (PRIVATE_is_storyline_content on the
    // structure's own list, made when it has none).
    void markStorylineContent();
    bool isStorylineContent() const;

private:
    StructurePtr m_structure;
    std::shared_ptr<__LayoutState> m_state;
};

}  // namespace quor

#endif
