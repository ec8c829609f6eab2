#include "render/container/RenderDocPage.h"

#include "render/container/LayoutPolicy.h"

namespace quor {

RenderDocPage::RenderDocPage(const RenderPropertyListPtr &properties)
    : Container(properties), m_layoutMode(quorsdk::kSym_representation)
{
}

RenderDocPage::~RenderDocPage() {}

void RenderDocPage::recordHitCandidate(Container *container, double distanceSquared)
{
    if (!m_hitCandidate || distanceSquared < m_hitCandidateDistance) {
        m_hitCandidate = container;
        m_hitCandidateDistance = distanceSquared;
    }
}

void RenderDocPage::createStructureIterator(quorsdk::SharedPtr<quorsdk::__StructureIterator> &out)
{
    out.reset();
    if (!m_children.empty()) m_children.back()->createStructureIterator(out);
}

void RenderDocPage::performAction(HitResult &out, const quorsdk::PropertyValue &, int32_t) { out = HitResult(); }

void RenderDocPage::navigateVirtualPanel(Container *, const PointF &) {}

}  // namespace quor
