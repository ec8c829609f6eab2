#include "render/structure/DocumentPage.h"

#include "interface/QuorException.h"
#include "render/container/RenderDocPage.h"
#include "render/structure/DocRenderImpl.h"
#include "services/Canvas.h"

namespace quor {

bool DocumentPage::goToFirstSection() { return false; }
bool DocumentPage::goToSection(int32_t) { return false; }
bool DocumentPage::goToSectionIndex(int32_t) { return false; }
bool DocumentPage::goToNextPage(bool, bool) { return false; }
bool DocumentPage::goToPreviousPage(bool, bool) { return false; }
bool DocumentPage::goToNextSection() { return false; }
bool DocumentPage::goToPreviousSection() { return false; }
bool DocumentPage::goToPosition(const quorsdk::Position &) { return false; }
bool DocumentPage::goToLocation(int32_t) { return false; }

quorsdk::Position DocumentPage::getFirstPosition() const { return quorsdk::Position(); }
quorsdk::Position DocumentPage::getLastPosition() const { return quorsdk::Position(); }
bool DocumentPage::containsPosition(const quorsdk::Position &) const { return false; }
std::shared_ptr<RenderDocPage> DocumentPage::getRenderDocPage() const { return nullptr; }
QuorTransform DocumentPage::getTransform() const { return QuorTransform(); }
QuorTransform DocumentPage::getPanZoomTransform() const { return QuorTransform(); }
std::shared_ptr<EditableDoc> DocumentPage::getEditableDoc() const { return nullptr; }
Document *DocumentPage::getDocument() const { return nullptr; }
bool DocumentPage::isFirstPage() const { return true; }
bool DocumentPage::isLastPage() const { return true; }
bool DocumentPage::isReady() const { return false; }
bool DocumentPage::isPlaceholder() const { return false; }
bool DocumentPage::drawsDirectly() const { return false; }
bool DocumentPage::isVirtualPanelPage() const { return false; }
int32_t DocumentPage::getBoundaryState(bool) const { return kEmptyHandle; }
DocumentPage DocumentPage::getNextPage(bool) const { return DocumentPage(); }
DocumentPage DocumentPage::getPreviousPage() const { return DocumentPage(); }
int32_t DocumentPage::getSectionId() const { return 0; }

ResultCode DocumentPage::update(int64_t, bool, const std::shared_ptr<__AbstractCanvas> &, bool)
{
    return kResultSuccess;
}

ResultCode DocumentPage::draw(int32_t, const std::shared_ptr<__AbstractCanvas> &, bool, bool *renderIncomplete, bool)
{
    if (renderIncomplete) *renderIncomplete = false;
    return kResultFailure;
}

ResultCode DocumentPage::drawRegion(const std::shared_ptr<__AbstractCanvas> &, const Rectangle &, const Rectangle &)
{
    return kResultSuccess;
}

ResultCode DocumentPage::runIdleWork(bool, bool, bool, const std::shared_ptr<__AbstractCanvas> &) { return 0; }

void DocumentPage::prepareForDisplay(bool) {}

bool DocumentPage::handleEvent(const ReaderEvent &, uint8_t *) { return false; }

DocRenderImpl *DocumentPage::owner() const { return nullptr; }

ResultCode DocumentPage::preloadNeighbours() { return 0; }

bool DocumentPage::takeFirstNonBlank(std::shared_ptr<PageStateSet>) { return false; }

std::shared_ptr<PageStateSet> DocumentPage::step(bool, bool) const { return nullptr; }

}  // namespace quor
