#include "render/container/RenderDocPage.h"

#include "render/container/LayoutPolicy.h"

namespace quor {

RenderDocPage::RenderDocPage(const RenderPropertyListPtr &properties)
    : Container(properties), m_layoutMode(quorsdk::kSym_representation)
{
}

RenderDocPage::~RenderDocPage() {}

}  // namespace quor
