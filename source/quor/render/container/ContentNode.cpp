/*
 * Answers questions about laid-out containers through nodes that can outlive the layout: kind,
 * bounds, links, image data, parent and children. A node is made with a container pointer and a
 * weak owner, and its queries ask container() first and give an empty, zero or null answer when
 * that is null. Steps to a parent or child make a new node with the same owner. Resource and link
 * lookups go from the container to its page, then to the book and its content. Links are gathered
 * on the first getLinks() and kept until dropLinks().
 */
#include "render/container/ContentNode.h"

#include <algorithm>
#include <stdexcept>

#include "BookPositionInfo.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "IStructure.h"
#include "UlxSymbols.h"
#include "interface/TextIterator.h"
#include "render/container/Container.h"
#include "render/container/ContainerIterator.h"
#include "render/container/PluginContent.h"
#include "render/container/RenderDocPage.h"
#include "render/container/RenderParagraph.h"
#include "render/container/TextLine.h"
#include "render/graphics/svg/QshNodes.h"
#include "render/text/TextCursor.h"

namespace quor {

namespace {

// The answer of getTransform() for a container without a transform of its own; being static, it
// stays valid after the node is gone.
const float kIdentity[4] = {1, 0, 0, 1};

bool isZoomInEntry(const quorsdk::PropertyValue &entry)
{
    if (!entry.isPropertyList()) return false;
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = entry.getPropertyList();
    if (!list) return false;
    quorsdk::PropertyValue action = list->getProperty(quorsdk::kSym_action);
    return action.isSymbol() && action.getPayload() == quorsdk::kSym_zoom_in;
}

// Gives 0 for anything not numeric, not above zero, or too large for 32 bits, and cuts fractions:
// 600.9 becomes 600 and 0.5 becomes 0. Callers read 0 as "not given".
uint32_t integerOf(const quorsdk::PropertyValue &value)
{
    if (!value.isNumeric()) return 0;
    double v = value.getFloat();
    // The range is tested before the cast because converting a double outside the range of
    // uint32_t is undefined; NaN fails the first comparison.
    return v > 0 && v < 4294967296.0 ? static_cast<uint32_t>(v) : 0;
}

}  // namespace

// One matching entry in the activate vector is enough; a value of another type counts as no
// action.
bool hasZoomInAction(const Container &container)
{
    quorsdk::PropertyValue activate = container.getProperty(quorsdk::kSym_activate, quorsdk::PropertyValue());
    quorsdk::PropertyVector *entries = nullptr;
    if (!activate.isPropertyVector() || !activate.getPropertyVector(&entries) || !entries) return false;
    for (const quorsdk::PropertyValue &entry : *entries)
        if (isZoomInEntry(entry)) return true;
    return false;
}

namespace {

// The page that holds the container's tree, while a shared pointer holds it.
std::shared_ptr<RenderDocPage> treeOwner(Container &container)
{
    RenderDocPage *page = container.getPage();
    // Locking the weak pointer gives null for a page no shared pointer holds, where
    // shared_from_this() would throw.
    return page ? page->weak_from_this().lock() : std::shared_ptr<RenderDocPage>();
}

}  // namespace

// Without an owner the container is withheld too, so the caller gets a detached node, not a null
// one, and no node points at a container whose life it cannot follow.
std::shared_ptr<__ContentNode> Container::createContentNode()
{
    std::shared_ptr<RenderDocPage> owner = treeOwner(*this);
    return ContentNodeImpl::create(owner ? this : nullptr, owner);
}

std::shared_ptr<ContainerIterator> Container::createChildIterator()
{
    std::shared_ptr<RenderDocPage> owner = treeOwner(*this);
    return ContainerIteratorImpl::create(owner ? this : nullptr, owner);
}

// The owner is a pointer to void so that either a page or a single container can stand for the
// life of what the node points at.
ContentNodePtr ContentNodeImpl::create(Container *container, const std::weak_ptr<const void> &owner)
{
    return std::make_shared<ContentNodeImpl>(Made(), container, owner);
}

// The flag must fall together with the list; otherwise getLinks() would go on answering the
// emptied list. References to links handed out earlier become invalid here.
void ContentNodeImpl::dropLinks()
{
    m_links.clear();
    m_linksBuilt = false;
}

// Here the container is its own owner, so the node follows that container's life and not a page's.
ContentNodePtr ContentNodeImpl::create(const std::shared_ptr<Container> &owner)
{
    return create(owner.get(), owner);
}

uint32_t ContentNodeImpl::getKind() const
{
    Container *c = container();
    return c ? c->getKind() : static_cast<uint32_t>(kDetachedKind);
}

// Null, never an empty string, when there is no type. The answer is a bare pointer and not a copy,
// so it must not be kept longer than the string behind it.
const char *ContentNodeImpl::getPluginMimeType() const
{
    const PluginContent *plugin = getPluginContent();
    return plugin && !plugin->getPluginData().mime.empty() ? plugin->getPluginData().mime.c_str() : nullptr;
}

QshObject *ContentNodeImpl::getQshObject() const
{
    Container *c = container();
    return c && c->getKind() == 4 ? dynamic_cast<QshObject *>(c) : nullptr;
}

PluginContent *ContentNodeImpl::getPluginContent() const { return dynamic_cast<PluginContent *>(container()); }

quorsdk::SharedPtr<quorsdk::__PropertyList> ContentNodeImpl::getEntity(uint32_t id) const
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> out;
    Container *c = container();
    RenderDocPage *page = c ? c->getPage() : nullptr;
    quorsdk::IDigitalBook *book = page ? page->getBook() : nullptr;
    if (!book) return out;
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (book->getBookContent(content) != 0 || !content) return out;
    // A status other than 0 means failure; the result is cleared so that nothing half filled
    // reaches the caller, who tests only for empty.
    if (content->getResourceProperties(out, static_cast<quorsdk::SymbolID>(id)) != 0) out.reset();
    return out;
}

// Only for kind 2 with a symbol as resource name and properties found for it; otherwise null. Each
// call builds a new object.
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
    // Width and height fall back separately: with a fixed width of 600, no fixed height and a
    // resource of 1200 by 800, the answer is 600 by 800.
    if (width == 0) width = integerOf(entity->getProperty(quorsdk::kSym_resource_width));
    if (height == 0) height = integerOf(entity->getProperty(quorsdk::kSym_resource_height));
    data->width = width;
    data->height = height;
    data->containerId = c->getId();
    data->resourceName = name.getPayload();
    return data;
}

namespace {

// Bounds the property lists visited in one chainValue() lookup: the count is raised before the
// test, so 63 lists are read and the 64th ends the search.
const int kMaxChain = 64;

// The value the list or a list above it sets, through both chains of parents; unset when
// none does.
quorsdk::PropertyValue chainValue(const __RenderPropertyList *style, quorsdk::SymbolID id)
{
    // Counted across all styles, not anew for each. A style's list and that list's parents are
    // searched before the parent style, so the nearest setting wins.
    int steps = 0;
    for (; style && steps < kMaxChain; style = style->getParent().get()) {
        const quorsdk::__PropertyList *list = style->getPropertyList().get();
        for (; list && ++steps < kMaxChain; list = list->parent.get())
            if (quorsdk::__PropertyList::hasLocalProperty(id, list)) return list->getProperty(id);
    }
    return quorsdk::PropertyValue();
}

uint32_t symbolOrInteger(const quorsdk::PropertyValue &value)
{
    return value.isSymbol() ? value.getPayload() : integerOf(value);
}

// A number is true unless it is 0, and a symbol is true whatever it names. A null list gives
// false, which resolveAnchor() relies on for anchors without properties.
bool flagOf(const quorsdk::__PropertyList *list, quorsdk::SymbolID id)
{
    if (!list || !list->hasProperty(id, false)) return false;
    quorsdk::PropertyValue value = list->getProperty(id);
    return value.isNumeric() ? value.getFloat() != 0 : value.isSymbol();
}

// Resolves link_to through the book's anchors: false when it does not resolve.
bool resolveAnchor(quorsdk::IBookContent &content, const quorsdk::PropertyValue &linkTo, ContentLink &link)
{
    // 0 also stands for a value that is neither symbol nor usable number, so it is refused before
    // the book is asked.
    const uint32_t id = symbolOrInteger(linkTo);
    quorsdk::AnchorRecord anchor;
    if (id == 0 || content.getAnchor(id, &anchor) != 0) return false;
    link.target = anchor.position;
    const quorsdk::__PropertyList *properties = anchor.properties.get();
    if (properties && properties->hasProperty(quorsdk::kSym_uri, false)) {
        quorsdk::PropertyValue uri = properties->getProperty(quorsdk::kSym_uri);
        if (uri.isString()) link.uri = uri.getString(properties->getStringTable()).c_str();
    }
    link.confirm = flagOf(properties, quorsdk::kSym_link_confirm);
    link.useExternalApp = flagOf(properties, quorsdk::kSym_link_use_external_app);
    return true;
}

quorsdk::Position linePosition(const Container &line, int32_t offset)
{
    quorsdk::Position out;
    out.elementId = line.getId();
    out.value.tagged.setWord(static_cast<uint32_t>(offset));
    return out;
}

// One link for each part of a linked run on each line of the text.
void appendTextLinks(Container &text, quorsdk::IBookContent &content, std::vector<ContentLink> &out)
{
    for (Container *child : text.getChildren()) {
        const TextLine *made = child && child->getKind() == 10 ? dynamic_cast<const TextLine *>(child) : nullptr;
        // The runs and their measures come from the paragraph's layout, so a line without one can
        // give no links.
        if (!made || !made->paragraph) continue;
        const TextLine &line = *made;
        TextLayout &layout = line.paragraph->getLayout();
        TextCursor cursor;
        cursor.initLine(&line, layout, &layout.runs(), false);
        for (const TextRun &run : layout.runs()) {
            // Both ends are inclusive. A linked run over characters 10 to 40, on lines holding 0
            // to 24 and 25 to 60, gives one link for 10 to 24 (15 characters) and another for 25
            // to 40 (16).
            const int32_t first = std::max(run.firstChar, line.firstCharIndex);
            const int32_t last = std::min(run.lastChar, line.lastCharIndex);
            if (first > last) continue;
            const quorsdk::PropertyValue linkTo = chainValue(run.style.get(), quorsdk::kSym_link_to);
            if (linkTo.isUnset()) continue;
            ContentLink link;
            if (!resolveAnchor(content, linkTo, link) || link.target.elementId == 0) continue;
            const RangeMeasure measure = cursor.measureRange(first, last - first + 1);
            link.rect.x = text.getContentLeft() + line.getContentLeft() + measure.x;
            // The rectangle stands on the bottom of the line's content. With the text at 100, the
            // line at 20 and 18 high, and a measure 12 high, the bottom is 138 and y is 126.
            link.rect.y = line.getContentTop() + text.getContentTop() + line.getContentHeight() - measure.height;
            link.rect.width = measure.width;
            link.rect.height = measure.height;
            link.start = linePosition(line, first);
            link.end = linePosition(line, last);
            out.push_back(link);
        }
    }
}

// A linked plug-in frame is one link over its border box.
void appendFrameLink(Container &frame, quorsdk::IBookContent &content, std::vector<ContentLink> &out)
{
    const quorsdk::PropertyValue linkTo = chainValue(frame.getRenderProperties().get(), quorsdk::kSym_link_to);
    ContentLink link;
    if (linkTo.isUnset() || !resolveAnchor(content, linkTo, link)) return;
    frame.getBounds(link.rect, quorsdk::kSym_border_bounds);
    link.start.elementId = link.end.elementId = frame.getId();
    const quorsdk::PropertyValue up = chainValue(frame.getRenderProperties().get(), quorsdk::kSym_up_image);
    const quorsdk::PropertyValue down = chainValue(frame.getRenderProperties().get(), quorsdk::kSym_down_image);
    // 0 means no image for that state.
    link.upImage = up.isSymbol() ? up.getPayload() : 0;
    link.downImage = down.isSymbol() ? down.getPayload() : 0;
    out.push_back(link);
}

}  // namespace

const std::vector<ContentLink> &ContentNodeImpl::getLinks()
{
    if (m_linksBuilt) return m_links;
    // Set before the tests below, so an empty result is remembered as well: a node asked while no
    // book could be reached stays without links until dropLinks().
    m_linksBuilt = true;
    Container *c = container();
    const uint32_t kind = c ? c->getKind() : static_cast<uint32_t>(kDetachedKind);
    // This also turns away a null container, since the code below uses c unchecked; kDetachedKind
    // must therefore differ from 5 and 9.
    if (kind != 5 && kind != 9) return m_links;
    RenderDocPage *page = c->getPage();
    quorsdk::IDigitalBook *book = page ? page->getBook() : nullptr;
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    if (!book || book->getBookContent(content) != 0 || !content) return m_links;
    if (kind == 9)
        appendTextLinks(*c, *content, m_links);
    else
        appendFrameLink(*c, *content, m_links);
    return m_links;
}

std::shared_ptr<TextIterator> ContentNodeImpl::createTextIterator() const
{
    // Text contents and list items hold text lines.
    Container *c = container();
    if (!c || (c->getKind() != 9 && c->getKind() != 7)) return std::shared_ptr<TextIterator>();
    return TextIterator::create(c);
}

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
    // The qualifier is needed: the member of the same name hides the free function.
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

// Gives the list of the container's own style; parent styles are not searched as in chainValue().
quorsdk::SharedPtr<quorsdk::__PropertyList> ContentNodeImpl::getPropertyList() const
{
    Container *c = container();
    if (!c || !c->getRenderProperties()) return quorsdk::SharedPtr<quorsdk::__PropertyList>();
    return c->getRenderProperties()->getPropertyList();
}

// Each call makes a new node, so two nodes for the same container cannot be recognised by
// comparing pointers.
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
    // Tested before the cast to size_t and before the container, so a negative index throws even
    // on a detached node, while one past the end gives an empty pointer.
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

// This is the id of the structure, not the container's own getId() that getImageData() reports; 0
// when there is no structure.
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

// The flag is kept on the container, so other nodes for it see the change; on a detached node the
// call does nothing.
void ContentNodeImpl::setUserFlag(bool on)
{
    if (Container *c = container()) c->setUserFlag(on);
}

}  // namespace quor
