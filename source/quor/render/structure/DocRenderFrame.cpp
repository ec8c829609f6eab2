// The view frame by frame: update, drawing, the drawing surface, settings, the loader
// and its results, and the idle re-render.
#include "render/structure/DocRenderImpl.h"

#include "interface/Document.h"
#include "render/structure/PageStateSet.h"
#include "render/structure/SectionPageCache.h"
#include "services/Canvas.h"
#include "services/Services.h"

namespace quor {

bool DocRenderImpl::setGraphicsContext(const std::shared_ptr<AbstractGC> &, int32_t, int32_t) { return false; }

bool DocRenderImpl::setCanvas(const std::shared_ptr<__AbstractCanvas> &) { return false; }

ResultCode DocRenderImpl::update(int64_t) { return kResultSuccess; }

ResultCode DocRenderImpl::render(int32_t, const Rectangle &, const Rectangle &) { return kResultNegative; }

ResultCode DocRenderImpl::setSettings(const Settings &) { return kResultSuccess; }

ResultCode DocRenderImpl::renderRegion(const Rectangle &, const Rectangle &) { return kResultNegative; }

void DocRenderImpl::releaseResources() {}

ResultCode DocRenderImpl::drawOverlays() { return kResultFailure; }

void DocRenderImpl::idleTick(const DocumentPage &, int64_t, bool, bool) {}

std::shared_ptr<__RenderDocSection> DocRenderImpl::getSection(int32_t sectionId, bool create)
{
    if (sectionId == 0 || !m_sections) return nullptr;
    std::pair<DocRenderImpl *, int32_t> revision = getRevision();
    collectResults(revision.second, revision.first);
    return m_sections->getSection(sectionId, create);
}

std::shared_ptr<PageStateSet> DocRenderImpl::getPageState(const std::shared_ptr<__RenderDocSection> &section)
{
    if (!section || !m_sections) return nullptr;
    return std::static_pointer_cast<PageStateSet>(m_sections->getFirstPage(section));
}

void DocRenderImpl::requestLayoutPages(const std::shared_ptr<PageStateSet> &set)
{
    if (!m_preloader) return;
    services().resources->layoutPages(m_preloader, set, 0);
}

void DocRenderImpl::requestLayoutFromStructure(const std::shared_ptr<__RenderDocSection> &section,
                                               const std::shared_ptr<PageStateSet> &set, int32_t kind, bool flagA,
                                               bool flagB, bool flagC, DocRenderImpl *owner, int32_t revision)
{
    if (!m_preloader) return;
    PageLayoutRequest request;
    request.section = section;
    request.set = set;
    request.kind = kind;
    request.flags[0] = flagA;
    request.flags[1] = flagB;
    request.flags[2] = flagC;
    request.owner = owner;
    request.revision = revision;
    services().resources->layoutPageFromStructure(m_preloader, request);
}

void DocRenderImpl::requestPrepareState(const std::shared_ptr<PageStateSet> &, const PageStateSet::StateKey &) {}

void DocRenderImpl::collectResults(int32_t, DocRenderImpl *) {}

void DocRenderImpl::collectZoomStates() {}

void DocRenderImpl::pageShown()
{
    m_idleDone = false;
    m_idleArmed = false;
}

void DocRenderImpl::armIdle()
{
    if (m_idleArmed) return;
    m_idleArmed = true;
    m_idleElapsed = 0;
}

void DocRenderImpl::forgetSection(int32_t) {}

void DocRenderImpl::setupPreloader(Document &document, DocRenderImpl *view, bool preloadingOn)
{
    ResourceServices &resources = *services().resources;
    m_preloader = resources.createPreloader(document.getBookPtr(), view);
    if (preloadingOn) {
        if (m_viewer && m_viewer->m_preloader) resources.startPreloader(m_viewer->m_preloader);
        if (m_preloader) resources.startPreloader(m_preloader);
    } else {
        pause();
        if (m_viewer && m_viewer->m_preloader) resources.stopPreloader(m_viewer->m_preloader);
        if (m_preloader) resources.stopPreloader(m_preloader);
    }
}

}  // namespace quor
