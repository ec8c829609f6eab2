/*
 * Models a node of a book's content tree: properties, child structures, style events and an
 * ordered list of elements that hold text, references to text blocks or inline structures.
 * Paragraphs are derived from the elements by cutting the text at carriage returns and then
 * spreading the style events over the result. They are rebuilt for each request until a paragraph
 * edit creates a cache, which then answers instead. Serialization works from the properties, style
 * events, elements and children, not from the paragraphs, so edits to the cached paragraphs are
 * not written.
 */
#include "Structure.h"

#include <algorithm>

#include <boost/make_shared.hpp>

#include "DigitalBook.h"
#include "IIonWriter.h"
#include "PropertyList.h"
#include "SDKLog.h"

namespace quorsdk {

namespace {

// An index at or past the end appends, so inserting has no failure case; with 3 items, index 3 and
// index 50 both add a fourth.
template <class V, class T>
void insertAt(V &vector, const T &item, uint32_t index)
{
    if (index >= vector.size())
        vector.push_back(item);
    else
        vector.insert(vector.begin() + index, item);
}

// Returns 1 and changes nothing when the index does not exist.
template <class V>
int removeAt(V &vector, uint32_t index)
{
    if (index >= vector.size())
        return 1;
    vector.erase(vector.begin() + index);
    return 0;
}

}  // namespace

Structure::Structure(IDigitalBook *book, SymbolID id)
    : UlxObject(book, SharedPtr<IUlxId>(new UlxIdBase(id, book))),
      m_properties(__PropertyList::create(book)),
      m_cachedId(0),
      m_cachedType(0),
      m_versionInfoResult(0),
      m_styleEvents(new EventsVector())
{
    // Id 0 means that no id was given. The property is then left out, and getId has to find or
    // make one later.
    if (id != 0)
        m_properties->setProperty(kSym_ulx_id, PropertyValue::initSymbol(id), false);
}

// The copy is shallow. Properties, style events and the paragraph cache are shared through their
// pointers, so changing them in one copy shows in the other. The lists of children and elements
// are separate, but their entries point to the same objects. The cached id and type are loaded by
// hand because atomics cannot be copied.
Structure::Structure(const Structure &other)
    : IUlxObject(other),
      IStructure(other),
      UlxObject(other),
      m_properties(other.m_properties),
      m_cachedId(other.m_cachedId.load(std::memory_order_acquire)),
      m_cachedType(other.m_cachedType.load(std::memory_order_acquire)),
      m_versionInfoResult(other.m_versionInfoResult),
      m_children(other.m_children),
      m_styleEvents(other.m_styleEvents),
      m_elements(other.m_elements),
      m_paragraphCache(other.m_paragraphCache)
{
}

Structure::~Structure() {}

SharedPtr<IStructure> Structure::clone()
{
    return SharedPtr<IStructure>(boost::make_shared<Structure>(*this));
}

// Looks in order at the cached value, the kSym_ulx_id property if it is a symbol, the kSym_id
// property, and last a temporary id from the book. The result is cached, so a temporary id stays
// the same for later calls. The result is 0, and is not cached, when none of these gives an id.
SymbolID Structure::getId()
{
    SymbolID cached = m_cachedId.load(std::memory_order_acquire);
    if (cached != 0)
        return cached;
    PropertyValue value = m_properties->getProperty(kSym_ulx_id);
    SymbolID id = value.isSymbol() ? static_cast<SymbolID>(value.getPayload()) : 0;
    if (id == 0) {
        value = m_properties->getProperty(kSym_id);
        if (value.isUnset()) {
            // Temporary ids are taken from the DigitalBook class; with a null or different book
            // the cast gives null and the id stays 0.
            DigitalBook *book = dynamic_cast<DigitalBook *>(m_book);
            if (book)
                id = static_cast<SymbolID>(book->nextTemporaryId());
        } else if (value.isSymbol() || value.isIntegerKind()) {
            id = static_cast<SymbolID>(value.getPayload());
        } else if (value.isFloatKind()) {
            id = static_cast<SymbolID>(value.getInt());
        }
    }
    // Another reader may have given it one meanwhile (a temporary id differs per call).
    SymbolID expected = 0;
    // If the exchange fails, it puts the value that is already stored into expected. Returning
    // that gives all threads the same id.
    if (id != 0 && !m_cachedId.compare_exchange_strong(expected, id, std::memory_order_acq_rel))
        return expected;
    return id;
}

SymbolID Structure::getType()
{
    SymbolID cached = m_cachedType.load(std::memory_order_acquire);
    if (cached == 0) {
        PropertyValue value = m_properties->getProperty(kSym_type);
        if (value.isSymbol())
            m_cachedType.store(cached = static_cast<SymbolID>(value.getPayload()), std::memory_order_release);
    }
    // The default is returned without being cached, so a type property that is set later is still
    // picked up.
    return cached != 0 ? cached : static_cast<SymbolID>(kSym_container);
}

void Structure::appendChild(const SharedPtr<IStructure> &child)
{
    insertChild(child, static_cast<uint32_t>(m_children.size()));
}

void Structure::insertChild(const SharedPtr<IStructure> &child, uint32_t index)
{
    insertAt(m_children, child, index);
}

int Structure::removeChild(uint32_t index)
{
    return removeAt(m_children, index);
}

void Structure::addText(int32_t length, const char *text)
{
    SharedUnicodeBuf range;
    // Assigning copies the bytes and drops one final NUL. Null or empty text still adds an
    // element, one with no content.
    range.assign(text, length, SharedUnicodeBuf::kUtf8);
    addParagraphElement(SharedPtr<ParagraphElement>(new TextElement(range)));
}

void Structure::addTextElement(const SharedUnicodeBuf &text)
{
    addParagraphElement(SharedPtr<ParagraphElement>(new TextElement(text)));
}

void Structure::addInlineChild(const SharedPtr<IStructure> &child)
{
    // The child goes into both lists. If addParagraphElement refuses the element, it remains an
    // ordinary child.
    appendChild(child);
    addParagraphElement(SharedPtr<ParagraphElement>(new EmbeddedElement(child)));
}

// Text-block elements stay; just those of kind kText are removed, and the rest keep their order.
void Structure::removeTextElements()
{
    m_elements.erase(std::remove_if(m_elements.begin(), m_elements.end(),
                                    [](const SharedPtr<ParagraphElement> &e) {
                                        return e->getKind() == ParagraphElement::kText;
                                    }),
                     m_elements.end());
}

void Structure::removeInlineChildren()
{
    // This test must come before the erase below, which can empty m_elements. When there are
    // elements, the whole child list is cleared; without elements, the children are ordinary
    // content and are kept.
    if (!m_elements.empty())
        m_children.clear();
    m_elements.erase(std::remove_if(m_elements.begin(), m_elements.end(),
                                    [](const SharedPtr<ParagraphElement> &e) {
                                        return e->getKind() == ParagraphElement::kEmbedded;
                                    }),
                     m_elements.end());
}

void Structure::addParagraphElement(const SharedPtr<ParagraphElement> &element)
{
    if (!element)
        return;
    switch (element->getKind()) {
    case ParagraphElement::kText:
    case ParagraphElement::kTextBlock:
        m_elements.push_back(element);
        break;
    case ParagraphElement::kEmbedded:
        // An inline structure needs an element before it or a parent of type text. Otherwise it is
        // logged and not added, so an embedded element cannot come first in, for example, a
        // container.
        if (!m_elements.empty() || getType() == kSym_text) {
            m_elements.push_back(element);
        } else {
            const SharedPtr<IStructure> &child = static_cast<EmbeddedElement *>(element.get())->getStructure();
            sdkLog(0, __FILE__, __LINE__,
                   "%s:Structure [id : %d] is not marked as inline element of structure [id : %d], either because it "
                   "is not followed by inline content (or) doesn't belong to text container\r",
                   kLogWarn, child ? static_cast<int>(child->getId()) : 0, static_cast<int>(getId()));
        }
        break;
    default:
        break;
    }
}

// Text goes on in the last paragraph until that one ends with a break. A new paragraph starts
// where the last one ends, counted in characters: after one with start 0 and 12 characters, the
// next has start 12.
SharedPtr<__Paragraph> Structure::openParagraph(ParagraphVector &paragraphs)
{
    if (!paragraphs.empty() && !paragraphs.back()->endsWithParagraphBreak())
        return paragraphs.back();
    int32_t start = 0;
    if (!paragraphs.empty())
        start = paragraphs.back()->start + paragraphs.back()->getCharacterCount();
    SharedPtr<__Paragraph> paragraph(new __Paragraph(start, m_properties, static_cast<int32_t>(getId())));
    paragraphs.push_back(paragraph);
    return paragraph;
}

void Structure::appendTextToParagraphs(ParagraphVector &paragraphs, const SharedUnicodeBuf &text)
{
    const unsigned char *bytes = text.data();
    const int32_t length = text.getLength();
    int32_t from = 0;
    // Empty text has a null pointer and skips the loop, so it does not open a paragraph.
    while (bytes && from < length) {
        // In UTF-8 the byte 0x0D cannot occur inside a longer character, so searching single bytes
        // is enough there.
        const unsigned char *cr = static_cast<const unsigned char *>(std::memchr(bytes + from, '\r', length - from));
        // The '\r' stays with the paragraph it ends. The text "ab\rcd" is cut into bytes 0 to 2
        // and 3 to 4, and a following element then continues the "cd" paragraph.
        const int32_t end = cr ? static_cast<int32_t>(cr - bytes) + 1 : length;
        openParagraph(paragraphs)->append(bytes + from, end - from);
        from = end;
    }
}

void Structure::appendInlineToParagraphs(ParagraphVector &paragraphs, const SharedPtr<IStructure> &child)
{
    openParagraph(paragraphs)->appendInlineObject(child);
}

void Structure::buildParagraphs(ParagraphVector &paragraphs)
{
    for (const SharedPtr<ParagraphElement> &element : m_elements) {
        switch (element->getKind()) {
        case ParagraphElement::kText:
            appendTextToParagraphs(paragraphs, static_cast<TextElement *>(element.get())->getText());
            break;
        // The block's text is fetched at each build, not when the element is added.
        case ParagraphElement::kTextBlock: {
            SharedUnicodeBuf text;
            static_cast<TextBlockElement *>(element.get())->getText(text);
            appendTextToParagraphs(paragraphs, text);
            break;
        }
        case ParagraphElement::kEmbedded:
            appendInlineToParagraphs(paragraphs, static_cast<EmbeddedElement *>(element.get())->getStructure());
            break;
        default:
            break;
        }
    }
    // Style events are spread after the loop because they are applied to the complete list of
    // paragraphs, and for text and list items alone.
    if (!paragraphs.empty() && m_styleEvents && !m_styleEvents->empty()) {
        const SymbolID type = getType();
        if (type == kSym_text || type == kSym_listitem)
            distributeStyleEvents(paragraphs, *m_styleEvents);
    }
}

// The vector is returned by value, so adding or removing entries in it does not affect this
// structure. With a cache, its entries are the cached paragraph objects; without one, each call
// builds new ones and stores nothing.
ParagraphVector Structure::getParagraphs()
{
    if (m_paragraphCache)
        return *m_paragraphCache;
    ParagraphVector paragraphs;
    buildParagraphs(paragraphs);
    return paragraphs;
}

void Structure::buildCache()
{
    // An existing cache is kept as it is, so elements and style events added after it was built do
    // not show up in it.
    if (m_paragraphCache)
        return;
    m_paragraphCache.reset(new ParagraphVector());
    buildParagraphs(*m_paragraphCache);
}

void Structure::insertParagraph(const SharedPtr<__Paragraph> &paragraph, uint32_t index)
{
    // The cache has to exist before the insertion, as index refers to the paragraphs built from
    // the elements.
    buildCache();
    insertAt(*m_paragraphCache, paragraph, index);
}

int Structure::removeParagraph(uint32_t index)
{
    buildCache();
    return removeAt(*m_paragraphCache, index);
}

void Structure::removeAllParagraphs()
{
    // An empty cache is not the same as none: it makes getParagraphs return no paragraphs, where a
    // missing one would have them rebuilt from the elements.
    if (!m_paragraphCache)
        m_paragraphCache.reset(new ParagraphVector());
    m_paragraphCache->clear();
}

void Structure::insertStyleEvent(EventsData event, uint32_t index)
{
    if (!m_styleEvents)
        m_styleEvents.reset(new EventsVector());
    insertAt(*m_styleEvents, event, index);
}

int Structure::removeStyleEvent(uint32_t index)
{
    if (!m_styleEvents)
        return 1;
    return removeAt(*m_styleEvents, index);
}

void Structure::removeAllStyleEvents()
{
    if (m_styleEvents)
        m_styleEvents->clear();
}

int Structure::setProperty(SymbolID property, const PropertyValue &value)
{
    // Only the property list is changed here; an id already cached by getId stays in use.
    m_properties->setProperty(property, value, false);
    return 0;
}

int Structure::getProperty(SymbolID property, PropertyValue &out)
{
    out = m_properties->getProperty(property);
    return 0;
}

namespace {

// An offset or a length: raw bytes as a blob, a plain number as an integer, a pair as a
// struct of two numbers. Pair members are written as stored, the scale they are read in.
int writePosition(const SharedPtr<IIonWriter> &writer, SymbolID field, const PositionValue &value, bool isOffset)
{
    const TaggedValue &tagged = value.tagged;
    if (value.kind == PositionValue::kFromBytes)
        return writer->writeBlob(field, tagged.data(), static_cast<int32_t>(tagged.size()));
    if (value.kind == PositionValue::kOffset) {
        int32_t number = 0;
        // A number given as bytes must be exactly 4 long and is copied in the machine's own byte
        // order; any other size is written as 0.
        if (tagged.tag != TaggedValue::kBytes)
            number = static_cast<int32_t>(tagged.first);
        else if (tagged.size() == 4 && tagged.bytes)
            std::memcpy(&number, tagged.bytes, 4);
        return writer->writeInt(field, number);
    }
    int32_t words[2] = {0, 0};
    // A pair is two 4-byte integers in a row, and any other size leaves both at 0.
    if (tagged.size() == 8)
        std::memcpy(words, tagged.data(), 8);
    int rc = writer->startContainer(field, tid_STRUCT);
    if (rc != 0)
        return rc;
    // The field names depend on the use: the pair 100 and 40 becomes left 100 and top 40 for an
    // offset, but width 100 and height 40 for a length.
    if ((rc = writer->writeFloat(isOffset ? kSym_left : kSym_width, static_cast<float>(words[0]))) != 0)
        return rc;
    if ((rc = writer->writeFloat(isOffset ? kSym_top : kSym_height, static_cast<float>(words[1]))) != 0)
        return rc;
    return writer->finishContainer();
}

}  // namespace

// The caller must have checked that m_styleEvents is not null. On a failed write the code is
// returned at once, and containers already started are not finished.
int Structure::writeStyleEvents(const SharedPtr<IIonWriter> &writer)
{
    int rc = writer->startContainer(kSym_style_events, tid_LIST);
    if (rc != 0)
        return rc;
    for (EventsData &event : *m_styleEvents) {
        if ((rc = writer->startContainer(0, tid_STRUCT)) != 0)
            return rc;
        if ((rc = writePosition(writer, kSym_offset, event.offset, true)) != 0)
            return rc;
        if ((rc = writePosition(writer, kSym_length, event.length, false)) != 0)
            return rc;
        // An event without a style is written with its offset and length alone.
        if (event.style && (rc = writer->writePropertyList(0, event.style, false)) != 0)
            return rc;
        if ((rc = writer->finishContainer()) != 0)
            return rc;
    }
    return writer->finishContainer();
}

int Structure::serialize(const SharedPtr<IIonWriter> &writer, bool inlineChildren)
{
    if (!writer)
        return 20;
    int rc = 0;
    // The annotation has to precede the value it belongs to. The root of a story line gets none
    // here, since StoryLine::serialize adds its annotation before calling this.
    if (getType() != kSym_storyline && (rc = writer->addAnnotationSymbol(kSym_structure)) != 0)
        return rc;
    if ((rc = writer->startContainer(0, tid_STRUCT)) != 0)
        return rc;
    if ((rc = writer->writePropertyList(0, m_properties, false)) != 0)
        return rc;
    if (m_styleEvents && !m_styleEvents->empty() && (rc = writeStyleEvents(writer)) != 0)
        return rc;

    // The content takes one of three forms: without elements, a list of the children; with a
    // single text or text-block element, one content field; otherwise, a list of the elements.
    // When there are elements, m_children is not written separately.
    if (m_elements.empty()) {
        if (!m_children.empty()) {
            if ((rc = writer->startContainer(kSym_content_list, tid_LIST)) != 0)
                return rc;
            for (const SharedPtr<IStructure> &child : m_children) {
                // With inlineChildren the whole child is nested here, and its own children in
                // turn; otherwise its id alone is written as a symbol.
                if (inlineChildren)
                    rc = child->serialize(writer, inlineChildren);
                else
                    rc = writer->writeSymbol(0, child->getId());
                if (rc != 0)
                    return rc;
            }
            if ((rc = writer->finishContainer()) != 0)
                return rc;
        }
    } else if (m_elements.size() == 1 && m_elements[0]->getKind() != ParagraphElement::kEmbedded) {
        if (m_elements[0]->getKind() == ParagraphElement::kText) {
            // The field name must come before the value. The || chain stops at the first failure,
            // with its code in rc.
            if ((rc = writer->writeFieldSid(kSym_content)) != 0 || (rc = m_elements[0]->serialize(writer, inlineChildren)) != 0)
                return rc;
        } else {
            // The only element is a text-block string: written back as its reference.
            const TextBlockElement *block = static_cast<const TextBlockElement *>(m_elements[0].get());
            if ((rc = writer->startContainer(kSym_content, tid_STRUCT)) != 0 ||
                (rc = writer->writeSymbol(kSym_name, block->getName())) != 0 ||
                (rc = writer->writeInt(kSym_index, block->getIndex())) != 0 || (rc = writer->finishContainer()) != 0)
                return rc;
        }
    } else {
        if ((rc = writer->startContainer(kSym_content_list, tid_LIST)) != 0)
            return rc;
        // Remembers that something was left out, so that the warning is logged once after the
        // loop, however many blocks were skipped.
        bool skipped = false;
        for (const SharedPtr<ParagraphElement> &element : m_elements) {
            if (element->getKind() == ParagraphElement::kTextBlock) {
                skipped = true;
                continue;
            }
            if ((rc = element->serialize(writer, inlineChildren)) != 0)
                return rc;
        }
        if (skipped)
            sdkLog(0, __FILE__, __LINE__, "%s:Text-block content of structure [id : %d] among other content is not written\r",
                   kLogWarn, static_cast<int>(getId()));
        if ((rc = writer->finishContainer()) != 0)
            return rc;
    }
    return writer->finishContainer();
}

// Entries are appended to out, which is not cleared first. A set resource name or style is listed
// by its payload, taken as a symbol id.
int Structure::getReferences(UlxObjectInfoList &out)
{
    auto add = [&out](SymbolID id, SymbolID type) {
        out.push_back(SharedPtr<UlxObjectInfo>(new UlxObjectInfo(static_cast<int32_t>(id), static_cast<int32_t>(type))));
    };
    PropertyValue value = m_properties->getProperty(kSym_resource_name);
    if (!value.isUnset())
        add(static_cast<SymbolID>(value.getPayload()), kSym_external_resource);
    value = m_properties->getProperty(kSym_style);
    if (!value.isUnset())
        add(static_cast<SymbolID>(value.getPayload()), kSym_style);
    for (const SharedPtr<IStructure> &child : m_children)
        add(child->getId(), kSym_structure);
    // A child added through addInlineChild is also in m_children, so its id can appear twice in
    // out; duplicates are not filtered.
    for (const SharedPtr<ParagraphElement> &element : m_elements) {
        if (element->getKind() == ParagraphElement::kEmbedded) {
            const SharedPtr<IStructure> &child = static_cast<EmbeddedElement *>(element.get())->getStructure();
            if (child)
                add(child->getId(), kSym_structure);
        }
    }
    return addAuxiliaryDataReference(out);
}

}  // namespace quorsdk
