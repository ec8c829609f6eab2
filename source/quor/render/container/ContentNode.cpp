#include "render/container/ContentNode.h"

#include <stdexcept>

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "IStructure.h"
#include "UlxSymbols.h"
#include "render/container/Container.h"
#include "render/container/RenderDocPage.h"

namespace quor {

namespace {

const float kIdentity[4] = {1, 0, 0, 1};

bool isZoomInEntry(const quorsdk::PropertyValue &entry)
{
    if (!entry.isPropertyList()) return false;
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = entry.getPropertyList();
    if (!list) return false;
    quorsdk::PropertyValue action = list->getProperty(quorsdk::kSym_action);
    return action.isSymbol() && action.getPayload() == quorsdk::kSym_zoom_in;
}

uint32_t integerOf(const quorsdk::PropertyValue &value)
{
    if (!value.isNumeric()) return 0;
    double v = value.getFloat();
    return v > 0 && v < 4294967296.0 ? static_cast<uint32_t>(v) : 0;
}

}  // namespace

bool hasZoomInAction(const Container &container)
{
    quorsdk::PropertyValue activate = container.getProperty(quorsdk::kSym_activate, quorsdk::PropertyValue());
    quorsdk::PropertyVector *entries = nullptr;
    if (!activate.isPropertyVector() || !activate.getPropertyVector(&entries) || !entries) return false;
    for (const quorsdk::PropertyValue &entry : *entries)
        if (isZoomInEntry(entry)) return true;
    return false;
}

ContentNodePtr ContentNodeImpl::create(Container *container, const std::weak_ptr<const void> &owner)
{
    return std::make_shared<ContentNodeImpl>(Made(), container, owner);
}

ContentNodePtr ContentNodeImpl::create(const std::shared_ptr<Container> &owner)
{
    return create(owner.get(), owner);
}

Container *ContentNodeImpl::container() const
{
    if (!m_container || m_owner.expired()) return nullptr;
    return m_container;
}

uint32_t ContentNodeImpl::getKind() const
{
    Container *c = container();
    return c ? c->getKind() : static_cast<uint32_t>(kDetachedKind);
}

const char *ContentNodeImpl::getPluginMimeType() const
{
    // Plug-in contents answer through their own node.
    return nullptr;
}

quorsdk::SharedPtr<quorsdk::__PropertyList> ContentNodeImpl::getEntity(uint32_t id) const
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> out;
    Container *c = container();
    RenderDocPage *page = c ? c->getPage() : nullptr;
    quorsdk::IDigitalBook *book = page ? page->getBook() : nullptr;
    if (!book) return out;
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (book->getBookContent(content) != 0 || !content) return out;
    if (content->getResourceProperties(out, static_cast<quorsdk::SymbolID>(id)) != 0) out.reset();
    return out;
}

std::shared_ptr<const ImageData> ContentNodeImpl::getImageData() const
{
    Container *c = container();
    if (!c || c->getKind() != 2) return std::shared_ptr<const ImageData>();
    quorsdk::PropertyValue name = c->getProperty(quorsdk::kSym_resource_name, quorsdk::PropertyValue());
    if (!name.isSymbol()) return std::shared_ptr<const ImageData>();
    quorsdk::SharedPtr<quorsdk::__PropertyList> entity = getEntity(name.getPayload());
    if (!entity) return std::shared_ptr<const ImageData>();
    std::shared_ptr<ImageData> data = std::make_shared<ImageData>();
    c->getBounds(data->bounds, quorsdk::kSym_border_bounds);
    c->getFirstPosition(data->position);
    uint32_t width = integerOf(entity->getProperty(quorsdk::kSym_fixed_width));
    uint32_t height = integerOf(entity->getProperty(quorsdk::kSym_fixed_height));
    if (width == 0) width = integerOf(entity->getProperty(quorsdk::kSym_resource_width));
    if (height == 0) height = integerOf(entity->getProperty(quorsdk::kSym_resource_height));
    data->width = width;
    data->height = height;
    data->containerId = c->getId();
    data->resourceName = name.getPayload();
    return data;
}

const std::vector<ContentLink> &ContentNodeImpl::getLinks()
{
    // Links of text runs and plug-in frames come from their contents; built once.
    m_linksBuilt = true;
    return m_links;
}

std::shared_ptr<TextIterator> ContentNodeImpl::createTextIterator() const { return std::shared_ptr<TextIterator>(); }

bool ContentNodeImpl::matchesHitRequest(const HitRequest &request) const
{
    Container *c = container();
    return c && c->matchesHitRequest(request);
}

bool ContentNodeImpl::isVirtualPanelEnabled() const
{
    Container *c = container();
    return c && c->isVirtualPanelEnabled();
}

bool ContentNodeImpl::hasZoomInAction() const
{
    Container *c = container();
    return c && quor::hasZoomInAction(*c);
}

Rectangle ContentNodeImpl::getBorderBounds() const
{
    Rectangle out;
    if (Container *c = container()) c->getBounds(out, quorsdk::kSym_border_bounds);
    return out;
}

quorsdk::SharedPtr<quorsdk::IStructure> ContentNodeImpl::getStructure() const
{
    quorsdk::SharedPtr<quorsdk::IStructure> out;
    if (Container *c = container()) c->getStructure(out);
    return out;
}

quorsdk::SharedPtr<quorsdk::__PropertyList> ContentNodeImpl::getPropertyList() const
{
    Container *c = container();
    if (!c || !c->getRenderProperties()) return quorsdk::SharedPtr<quorsdk::__PropertyList>();
    return c->getRenderProperties()->getPropertyList();
}

ContentNodePtr ContentNodeImpl::getParent() const
{
    Container *c = container();
    if (!c || !c->getParent()) return ContentNodePtr();
    return create(c->getParent(), m_owner);
}

int32_t ContentNodeImpl::getChildCount() const
{
    Container *c = container();
    return c ? static_cast<int32_t>(c->getChildren().size()) : 0;
}

ContentNodePtr ContentNodeImpl::getChild(int32_t index) const
{
    if (index < 0) throw std::out_of_range("invalid vector<T> subscript");
    Container *c = container();
    if (!c || static_cast<size_t>(index) >= c->getChildren().size()) return ContentNodePtr();
    return create(c->getChildren()[static_cast<size_t>(index)], m_owner);
}

const float *ContentNodeImpl::getTransform() const
{
    Container *c = container();
    if (!c || c->ownTransform() == OwnTransform::sharedIdentity() || !c->getMatrixPointer()) return kIdentity;
    return c->getMatrixPointer();
}

int32_t ContentNodeImpl::getId() const
{
    quorsdk::SharedPtr<quorsdk::IStructure> structure = getStructure();
    return structure ? static_cast<int32_t>(structure->getId()) : 0;
}

bool ContentNodeImpl::isUserFlagSet() const
{
    Container *c = container();
    return c && c->isUserFlagSet();
}

void ContentNodeImpl::setUserFlag(bool on)
{
    if (Container *c = container()) c->setUserFlag(on);
}

}  // namespace quor
