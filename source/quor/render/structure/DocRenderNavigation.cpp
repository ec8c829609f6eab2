// The view's moves between pages, the page lookups behind them and the navigation
// callbacks that tell the adapter.
#include "render/structure/DocRenderImpl.h"

#include "render/structure/PageStateSet.h"
#include "render/structure/SectionPageCache.h"
#include "services/Canvas.h"
#include "services/Services.h"

namespace quor {

DocumentPage DocRenderImpl::getPageOfSection(int32_t sectionId)
{
    std::shared_ptr<__RenderDocSection> section = getSection(sectionId, true);
    if (!section) return DocumentPage();
    return DocumentPage(getPageState(section));
}

DocumentPage DocRenderImpl::getPageAtIndex(int32_t index) { return getPageOfSection(getSectionIdAt(index)); }

DocumentPage DocRenderImpl::getPageOfPosition(const quorsdk::Position &position)
{
    if (!m_sections) return DocumentPage();
    return DocumentPage(std::static_pointer_cast<PageStateSet>(m_sections->findPage(position)));
}

DocumentPage DocRenderImpl::getPageOfLocation(int32_t) { return DocumentPage(); }

bool DocRenderImpl::isPositionValid(const quorsdk::Position &) { return false; }

bool DocRenderImpl::exitZoomTarget() { return m_viewer ? m_viewer->exitZoomTarget() : false; }

bool DocRenderImpl::goToFirstSection() { return goToSectionIndex(0); }

bool DocRenderImpl::goToSection(int32_t) { return false; }

bool DocRenderImpl::goToSectionIndex(int32_t index) { return goToSection(getSectionIdAt(index)); }

void DocRenderImpl::refresh() {}

bool DocRenderImpl::goToNextPage(bool allowLayout, bool leaveOld)
{
    if (m_viewer) return m_viewer->goToNextPage(allowLayout, leaveOld);
    return false;
}

bool DocRenderImpl::goToPreviousPage(bool allowLayout, bool leaveOld)
{
    if (m_viewer) return m_viewer->goToPreviousPage(allowLayout, leaveOld);
    return false;
}

bool DocRenderImpl::goToNextSection() { return false; }

bool DocRenderImpl::goToPreviousSection() { return false; }

bool DocRenderImpl::goToPosition(const quorsdk::Position &) { return false; }

bool DocRenderImpl::goToLocation(int32_t) { return false; }

bool DocRenderImpl::showPage(const DocumentPage &page, int32_t direction, bool)
{
    if (page.isEmpty()) return false;
    std::lock_guard<std::mutex> hold(m_pageMutex);
    setCurrentPageLocked(page);
    m_enteredForward = direction;
    m_currentPosition = page.getFirstPosition();
    m_currentSectionId = page.getSectionId();
    return true;
}

}  // namespace quor
