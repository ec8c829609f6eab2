/*
 * Gives editing code a view over laid-out content: each node pairs a shared reference to its
 * content with a weak one to its page. Type, bounds and colours are read from the content alone,
 * while getText and the image getters go through the page to its book, so they come back empty
 * once the page is gone. Parents and children are wrapped anew on each call, so two calls for one
 * child give different node objects over the same content. Typed views are built from the same
 * pair and belong to the node they were asked from.
 */
#include "interaction/vorta/dom/RenderNode.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>

#include "ContentIterator.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "Paragraph.h"
#include "PropertyList.h"
#include "Resource.h"
#include "SimpleIStream.h"
#include "SymbolTable.h"
#include "interaction/vorta/dom/EditablePageImpl.h"
#include "render/container/ContentNode.h"
#include "interface/TextIterator.h"

namespace quor {

namespace {

// The content kinds told apart here. They are not RenderNodeType values: an image is 2 here and 0
// there, so getType has to translate, and a kind outside this list becomes kRenderNodeOther.
enum : uint32_t { kNodeKindImage = 2, kNodeKindVector = 4, kNodeKindText = 9, kNodeKindPlain = 0 };

// A number value (units ignored); 0 otherwise.
float nodeNumberOr0(const quorsdk::PropertyValue &value) { return value.isFloatKind() ? value.getFloat() : 0.0f; }

quorsdk::SharedPtr<quorsdk::IBookContent> nodeBookContent(quorsdk::IDigitalBook *book)
{
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    // A null book and a failing call both end as an empty pointer, so callers need one test only.
    if (!book || book->getBookContent(content) != 0) content.reset();
    return content;
}

}  // namespace

RenderNodeImpl::RenderNodeImpl(std::shared_ptr<__ContentNode> content, std::weak_ptr<EditablePageImpl> page)
    : m_content(std::move(content)), m_page(std::move(page))
{
}

RenderNodeImpl::~RenderNodeImpl()
{
    // Pointers handed out by asTextNode, asVectorNode and asImageNode die with this node.
    m_view.reset();
    m_content.reset();
}

std::shared_ptr<EditablePageImpl> RenderNodeImpl::getPage() { return m_page.lock(); }

// The page is locked only for the length of this call and the raw pointer carries no ownership, so
// a caller needs something else to keep the book alive while using it.
quorsdk::IDigitalBook *RenderNodeImpl::getBook()
{
    std::shared_ptr<EditablePageImpl> page = getPage();
    return page ? page->getBook() : nullptr;
}

// The kind tests in the typed views double as null checks: after them getContent() is dereferenced
// without another test. This relies on kDetachedKind differing from the image, vector and text
// kinds.
uint32_t RenderNodeImpl::contentKind() const
{
    return m_content ? m_content->getKind() : static_cast<uint32_t>(__ContentNode::kDetachedKind);
}

quorsdk::SharedPtr<quorsdk::__PropertyList> RenderNodeImpl::ownProperties() const
{
    return m_content ? m_content->getPropertyList() : quorsdk::SharedPtr<quorsdk::__PropertyList>();
}

// The result is never null. A missing content still gives a node, one that answers
// kRenderNodeOther, id 0 and no children, so code that climbs with getParent or walks with
// getChild must look at what the node answers and not at the pointer.
std::shared_ptr<RenderNode> RenderNodeImpl::wrap(std::shared_ptr<__ContentNode> content) const
{
    return std::make_shared<RenderNodeImpl>(std::move(content), m_page);
}

std::shared_ptr<RenderNode> RenderNodeImpl::getParent()
{
    if (!m_content) return nullptr;
    return wrap(m_content->getParent());
}

int32_t RenderNodeImpl::getType()
{
    if (!m_content) return kRenderNodeOther;
    switch (m_content->getKind()) {
    case kNodeKindImage:
        return kRenderNodeImage;
    case kNodeKindVector:
        return kRenderNodeVector;
    case kNodeKindText:
        return kRenderNodeText;
    case kNodeKindPlain: {
        // A table is a plain box laid out from a table structure; it is no container to
        // rewrite.
        quorsdk::SharedPtr<quorsdk::IStructure> structure = m_content->getStructure();
        // A plain box that has no structure counts as a container.
        return structure && structure->getType() == quorsdk::kSym_table ? kRenderNodeOther : kRenderNodeContainer;
    }
    default:
        return kRenderNodeOther;
    }
}

int32_t RenderNodeImpl::getId()
{
    if (!m_content) return 0;
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = ownProperties();
    if (list) {
        quorsdk::PropertyValue id = list->getProperty(quorsdk::kSym_ulx_id);
        // Any ulx_id that is set wins, a 0 included; only an unset one falls through to the
        // content's own id.
        if (!id.isUnset()) return id.getInt();
    }
    return m_content->getId();
}

int32_t RenderNodeImpl::getChildCount() { return m_content ? m_content->getChildCount() : 0; }

std::shared_ptr<RenderNode> RenderNodeImpl::getChild(int32_t index)
{
    if (!m_content) return nullptr;
    return wrap(m_content->getChild(index));
}

// The old view is destroyed before the new one is made, so a pointer from an earlier asTextNode,
// asVectorNode or asImageNode call is dead once any of the three is called again, even for the
// same kind. For a text view this also frees the buffer getText returned.
template <class View>
View *RenderNodeImpl::makeView()
{
    m_view.reset();
    View *view = new View(m_content, m_page);
    m_view.reset(view);
    return view;
}

RenderTextNode *RenderNodeImpl::asTextNode() { return makeView<RenderTextNodeImpl>(); }
RenderVectorNode *RenderNodeImpl::asVectorNode() { return makeView<RenderVectorNodeImpl>(); }
RenderImageNode *RenderNodeImpl::asImageNode() { return makeView<RenderImageNodeImpl>(); }

void RenderNodeImpl::setProperty(int32_t id, quorsdk::PropertyValue value)
{
    // Without a property list the value is dropped, and the caller is not told.
    if (quorsdk::SharedPtr<quorsdk::__PropertyList> list = ownProperties())
        list->setProperty(static_cast<quorsdk::SymbolID>(id), value, false);
}

quorsdk::PropertyValue RenderNodeImpl::getProperty(int32_t id)
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = ownProperties();
    return list ? list->getProperty(static_cast<quorsdk::SymbolID>(id)) : quorsdk::PropertyValue();
}

Rectangle RenderNodeImpl::getBounds()
{
    Rectangle out;
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = ownProperties();
    if (!list) return out;
    quorsdk::PropertyValue layout = list->getProperty(quorsdk::kSym_layout);
    // With fixed_width 600 and fixed_height 800 a scale_fit box answers 600 by 800 and keeps the
    // initial x and y; left, top, width and height are not looked at even when they are set.
    if (layout.isSymbol() && layout.getPayload() == quorsdk::kSym_scale_fit) {
        out.width = nodeNumberOr0(list->getProperty(quorsdk::kSym_fixed_width));
        out.height = nodeNumberOr0(list->getProperty(quorsdk::kSym_fixed_height));
    } else {
        out.x = nodeNumberOr0(list->getProperty(quorsdk::kSym_left));
        out.y = nodeNumberOr0(list->getProperty(quorsdk::kSym_top));
        out.width = nodeNumberOr0(list->getProperty(quorsdk::kSym_width));
        out.height = nodeNumberOr0(list->getProperty(quorsdk::kSym_height));
    }
    return out;
}

bool RenderNodeImpl::isExplicitlyPlaced() { return m_content && m_content->isUserFlagSet(); }

void RenderNodeImpl::setExplicitlyPlaced(bool on)
{
    // The mark is kept on the content, so it outlives this node and shows in other nodes wrapped
    // over the same content.
    if (m_content) m_content->setUserFlag(on);
}

quorsdk::SharedPtr<quorsdk::EventsVector> RenderNodeImpl::getSourceEvents()
{
    quorsdk::SharedPtr<quorsdk::IStructure> structure = m_content ? m_content->getStructure() : nullptr;
    return structure ? structure->getStyleEvents() : quorsdk::SharedPtr<quorsdk::EventsVector>();
}

// --- text ---------------------------------------------------------------------------------------

RenderTextNodeImpl::~RenderTextNodeImpl() { std::free(m_text); }

// Tries two ways in turn. A non-zero ulx_id is looked up in the book's content; if there is none,
// or the book does not know it, the page's content iterator seeks the structure the content was
// laid out from.
quorsdk::SharedPtr<quorsdk::IStructure> RenderTextNodeImpl::findStructure()
{
    quorsdk::SharedPtr<quorsdk::IStructure> structure;
    if (!getContent()) return structure;
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = ownProperties();
    const int32_t ulxId = list ? list->getProperty(quorsdk::kSym_ulx_id).getInt() : 0;
    if (ulxId != 0) {
        quorsdk::SharedPtr<quorsdk::IBookContent> content = nodeBookContent(getBook());
        if (content && content->getStructure(structure, static_cast<quorsdk::SymbolID>(ulxId)) == 0 && structure)
            return structure;
        // This pointer is returned below as the empty answer, so anything a failed lookup left in
        // it has to go.
        structure.reset();
    }
    std::shared_ptr<EditablePageImpl> page = getPage();
    quorsdk::SharedPtr<quorsdk::IContentIterator> iterator = page ? page->getContentIterator() : nullptr;
    quorsdk::SharedPtr<quorsdk::IStructure> source = getContent()->getStructure();
    if (!iterator || !source || iterator->seek(static_cast<int32_t>(source->getId())) != 0) return structure;
    return iterator->current();
}

// Works in two passes: the first gathers the text slices in element order and checks and adds up
// their sizes, the second copies them into one block. Slices of 5 and 3 bytes need a block of 9,
// and length becomes 9 because the closing zero is counted. Elements of other kinds add nothing.
const char *RenderTextNodeImpl::getText(int32_t &length)
{
    quorsdk::SharedPtr<quorsdk::IStructure> structure = findStructure();
    if (!structure) return nullptr;
    std::vector<quorsdk::SharedUnicodeBuf> slices;
    for (const quorsdk::SharedPtr<quorsdk::ParagraphElement> &element : structure->getParagraphElements()) {
        if (!element) continue;
        if (element->getKind() == quorsdk::ParagraphElement::kText) {
            slices.push_back(static_cast<const quorsdk::TextElement &>(*element).getText());
        } else if (element->getKind() == quorsdk::ParagraphElement::kTextBlock) {
            quorsdk::SharedUnicodeBuf text;
            static_cast<const quorsdk::TextBlockElement &>(*element).getText(text);
            slices.push_back(text);
        }
    }
    // Text elements that are all empty get past this test and give an empty string with length 1,
    // unlike a structure without text elements.
    if (slices.empty()) return nullptr;

    size_t total = 0;
    for (const quorsdk::SharedUnicodeBuf &slice : slices) {
        const size_t size = slice.getBuffer() ? slice.getBuffer()->size() : 0;
        // A negative length counts as 0, as in the copy loop, so both loops agree on the total. In
        // a buffer of 10 bytes, offset 8 with length 3 throws below because 3 is more than 10 - 8;
        // testing the offset first keeps that subtraction from wrapping.
        const size_t count = slice.getLength() > 0 ? static_cast<size_t>(slice.getLength()) : 0;
        // A slice must lie inside its buffer; a missing buffer holds no bytes.
        if (count != 0 && (slice.getOffset() > size || count > size - slice.getOffset()))
            throw std::out_of_range("text element outside its buffer");
        total += count;
    }
    // The block of the previous call is reused, which is why an earlier result must not be kept.
    // The new pointer is held apart until it is tested: on failure m_text still owns the old block
    // and the destructor frees it.
    char *grown = static_cast<char *>(std::realloc(m_text, total + 1));
    if (!grown) throw std::bad_alloc();
    m_text = grown;
    size_t at = 0;
    for (const quorsdk::SharedUnicodeBuf &slice : slices) {
        // A slice without bytes may have no buffer, so it is passed over before the buffer is
        // dereferenced. A missing buffer with a length above 0 has already thrown in the first
        // loop.
        if (slice.getLength() <= 0) continue;
        std::memcpy(m_text + at, slice.getBuffer()->data() + slice.getOffset(), static_cast<size_t>(slice.getLength()));
        at += static_cast<size_t>(slice.getLength());
    }
    m_text[at] = '\0';
    m_textLength = static_cast<int32_t>(at + 1);
    length = m_textLength;
    return m_text;
}

std::shared_ptr<RenderTextIter> RenderTextNodeImpl::createTextIterator()
{
    if (contentKind() != kNodeKindText) return nullptr;
    return std::make_shared<RenderTextIterImpl>(getContent()->createTextIterator());
}

uint32_t RenderTextNodeImpl::ownColor(quorsdk::SymbolID id, uint32_t fallback)
{
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = ownProperties();
    // The local test is needed because getProperty answers inherited values too, and an inherited
    // colour must give the fallback here.
    if (contentKind() != kNodeKindText || !quorsdk::__PropertyList::hasLocalProperty(id, list.get())) return fallback;
    quorsdk::PropertyValue value = list->getProperty(id);
    return value.isNumeric() ? static_cast<uint32_t>(value.getInt()) : fallback;
}

// A text that holds 0xFF000000 itself answers the same as one without a colour, so callers cannot
// tell the two apart.
uint32_t RenderTextNodeImpl::getTextColor() { return ownColor(quorsdk::kSym_text_color, kNoTextColor); }

uint32_t RenderTextNodeImpl::getBackgroundColor()
{
    return ownColor(quorsdk::kSym_text_background_color, kNoBackgroundColor);
}

const uint32_t *RenderTextIterImpl::next()
{
    TextWord word;
    if (!m_iterator || !m_iterator->nextWord(&word)) return nullptr;
    // One unit more than the word keeps the closing zero: a word of 3 units gets a buffer of 4,
    // the last staying 0. If the text cannot be read the word comes back empty, not null, so the
    // caller's loop goes on to the next word.
    m_buffer.assign(static_cast<size_t>(word.length) + 1, 0);
    if (!m_iterator->getWordText(&word, m_buffer.data(), word.length)) m_buffer[0] = 0;
    return m_buffer.data();
}

// --- images -------------------------------------------------------------------------------------

quorsdk::SharedPtr<quorsdk::IResource> RenderImageNodeImpl::findResource()
{
    quorsdk::SharedPtr<quorsdk::IResource> resource;
    if (contentKind() != kNodeKindImage) return resource;
    std::shared_ptr<const ImageData> image = getContent()->getImageData();
    quorsdk::SharedPtr<quorsdk::IBookContent> content = nodeBookContent(getBook());
    // Any failed step, a resource name of 0 included, ends in the same empty answer. Nothing is
    // cached, so each image getter repeats this lookup.
    if (!image || image->resourceName == 0 || !content ||
        content->getResource(resource, static_cast<quorsdk::SymbolID>(image->resourceName)) != 0)
        resource.reset();
    return resource;
}

std::shared_ptr<RenderDataStream> RenderImageNodeImpl::openDataStream()
{
    quorsdk::SharedPtr<quorsdk::IResource> resource = findResource();
    quorsdk::SharedPtr<quorsdk::__ISimpleIStream> stream;
    if (!resource || resource->getContentStream(stream) != 0 || !stream) return nullptr;
    return std::make_shared<RenderDataStreamImpl>(stream);
}

int32_t RenderImageNodeImpl::getFormat()
{
    quorsdk::SharedPtr<quorsdk::IResource> resource = findResource();
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = resource ? resource->getPropertyList() : nullptr;
    quorsdk::PropertyValue format = list ? list->getProperty(quorsdk::kSym_format) : quorsdk::PropertyValue();
    return format.isSymbol() ? format.getPayload() : static_cast<int32_t>(quorsdk::kSym_null);
}

const char *RenderImageNodeImpl::getLocation()
{
    quorsdk::SharedPtr<quorsdk::IResource> resource = findResource();
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = resource ? resource->getPropertyList() : nullptr;
    quorsdk::IDigitalBook *book = getBook();
    if (!list || !book) return nullptr;
    const char *text = list->getProperty(quorsdk::kSym_location).getCString(book->getStringTable());
    // An empty location counts as none, like a missing one.
    return text && *text ? text : nullptr;
}

bool RenderImageNodeImpl::getSize(int32_t &width, int32_t &height)
{
    quorsdk::SharedPtr<quorsdk::IResource> resource = findResource();
    quorsdk::SharedPtr<quorsdk::__PropertyList> list = resource ? resource->getPropertyList() : nullptr;
    if (!list) return false;
    quorsdk::PropertyValue w = list->getProperty(quorsdk::kSym_resource_width);
    quorsdk::PropertyValue h = list->getProperty(quorsdk::kSym_resource_height);
    // Both values are tested before either is written, so a false answer leaves width and height
    // untouched.
    if (!w.isNumeric() || !h.isNumeric()) return false;
    width = w.getInt();
    height = h.getInt();
    return true;
}

// --- vectors and streams ------------------------------------------------------------------------

QshObject *RenderVectorNodeImpl::getVectorImage()
{
    return contentKind() == kNodeKindVector ? getContent()->getQshObject() : nullptr;
}

// A missing stream counts as closed, so the other methods need only this test before they touch
// m_stream.
bool RenderDataStreamImpl::isOpen() { return m_stream && m_stream->isValid(); }

int32_t RenderDataStreamImpl::getSize() { return isOpen() ? static_cast<int32_t>(m_stream->getSize()) : 0; }

int32_t RenderDataStreamImpl::read(void *buffer, int32_t length)
{
    return isOpen() ? m_stream->read(buffer, length) : -1;
}

bool RenderDataStreamImpl::seek(uint32_t position) { return isOpen() && m_stream->seek(position); }

int32_t RenderDataStreamImpl::tell() { return isOpen() ? static_cast<int32_t>(m_stream->tell()) : 0; }

int32_t symbolIdOfText(RenderNode &node, const char *text)
{
    // A null text leaves the book null, so the test below also keeps strlen from being called with
    // null.
    quorsdk::IDigitalBook *book = text ? node.getBook() : nullptr;
    if (!book || !book->getSymbolTable()) return 0;
    return static_cast<int32_t>(book->getSymbolTable()->findSymbol(text, static_cast<int32_t>(std::strlen(text))));
}

}  // namespace quor
