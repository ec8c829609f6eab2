// A page's render image and the containers it waits for.
#include <utility>

#include "IDigitalBook.h"
#include "interface/Document.h"
#include "render/container/RenderDocPage.h"
#include "render/resource/VariableQualityImage.h"
#include "render/structure/DocRenderImpl.h"
#include "render/structure/RenderDocSection.h"
#include "services/Services.h"

namespace quor {

std::shared_ptr<VariableQualityImage> RenderDocPage::getRenderImage()
{
    std::lock_guard<std::mutex> lock(m_imageLock);
    // A failed creation leaves the member empty, so the next call tries again.
    if (!m_renderImage) m_renderImage = services().resources->createPageImage(weak_from_this());
    return m_renderImage;
}

std::shared_ptr<VariableQualityImage> RenderDocPage::markRenderImageStale()
{
    // Called without m_imageLock held: getRenderImage takes that non-recursive mutex itself.
    std::shared_ptr<VariableQualityImage> image = getRenderImage();
    if (!image) return image;
    image->markStale();
    // Rendered again with the decoration types of the view it is shown in.
    DocRenderImpl *view = DocRenderImpl::fromOwner(getOwner());
    if (view && view->getDecorationTypes()) image->setDecorationTypes(*view->getDecorationTypes());
    return image;
}

void MissingContainerItem::push(RenderDocPage &page, const std::string &identifier)
{
    MissingContainerItem *item = new MissingContainerItem(identifier);
    item->next = page.m_missingQueue.head.load(std::memory_order_relaxed);
    // A failed exchange writes the current head into item->next, so the empty body is enough to
    // retry. With A on the stack, if C lands while B is being pushed, B relinks to C and the chain
    // becomes B, C, A. The release order pairs with the acquire in drainMissingLocked, which makes
    // the identifier and link visible there.
    while (!page.m_missingQueue.head.compare_exchange_weak(item->next, item, std::memory_order_release,
                                                          std::memory_order_relaxed)) {
    }
}

void RenderDocPage::drainMissingLocked()
{
    // The caller holds m_missingLock. Taking the whole chain in one exchange lets pushes continue
    // on an empty stack; the set absorbs duplicates and the newest-first order.
    MissingContainerItem *item = m_missingQueue.head.exchange(nullptr, std::memory_order_acquire);
    while (item) {
        std::unique_ptr<MissingContainerItem> owned(item);
        // Read the link before this pass ends, because owned then deletes the item.
        item = owned->next;
        m_missingContainers.insert(std::move(owned->identifier));
    }
}

void RenderDocPage::drainMissingContainers()
{
    std::lock_guard<std::mutex> lock(m_missingLock);
    drainMissingLocked();
}

quorsdk::IDigitalBook *RenderDocPage::findBook() const
{
    if (m_book) return m_book;
    IDocument *document = m_section ? m_section->getDocument() : nullptr;
    return document ? document->getBook() : nullptr;
}

bool RenderDocPage::isContainerAvailable(const std::string &identifier)
{
    quorsdk::IDigitalBook *book = findBook();
    // Zero is the answer that counts as available; without a book, identifiers stay listed.
    return book && book->isContainerAttached(identifier.c_str()) == 0;
}

void RenderDocPage::updateMissingContainers()
{
    bool erased = false;
    {
        std::lock_guard<std::mutex> lock(m_missingLock);
        drainMissingLocked();
        for (auto it = m_missingContainers.begin(); it != m_missingContainers.end();) {
            if (isContainerAvailable(*it)) {
                it = m_missingContainers.erase(it);
                erased = true;
            } else {
                ++it;
            }
        }
    }
    // Runs after the lock is released, so a refresh that leads back to the missing list cannot
    // deadlock.
    if (erased) services().pages->updateRenderImage(*this);
}

bool RenderDocPage::isMissingContainer(const std::string &identifier)
{
    std::lock_guard<std::mutex> lock(m_missingLock);
    drainMissingLocked();
    if (!identifier.empty()) return m_missingContainers.count(identifier) != 0;
    // Only looks: an available identifier stays in the set until updateMissingContainers erases
    // it.
    for (const std::string &id : m_missingContainers)
        if (isContainerAvailable(id)) return true;
    return false;
}

void RenderDocPage::listMissingContainers(std::vector<std::string> &out)
{
    // Must finish before the lock below, since it takes the same mutex.
    updateMissingContainers();
    std::lock_guard<std::mutex> lock(m_missingLock);
    out.insert(out.end(), m_missingContainers.begin(), m_missingContainers.end());
}

}  // namespace quor
