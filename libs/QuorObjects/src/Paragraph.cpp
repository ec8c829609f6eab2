/*
 * Handles paragraph content: text, text taken from a block by index, embedded structures, and
 * style events that mark character ranges. Elements write themselves to an Ion writer or refuse
 * with 15. Paragraphs can be cut into sub-ranges and can take inline objects, each standing as one
 * placeholder character with an event over it. A free function spreads events measured over a
 * whole run of paragraphs onto the individual ones.
 */
#include "Paragraph.h"

#include <algorithm>

#include "IBookContent.h"
#include "IDigitalBook.h"
#include "IIonWriter.h"
#include "PropertyList.h"

namespace quorsdk {

// Offset and length start as empty byte values of no fixed kind, which plainNumber reads as 0. The
// style list is made only when a book is given.
EventsData::EventsData(IDigitalBook *book)
{
    offset.kind = PositionValue::kFromBytes;
    offset.tagged.assignBytes(nullptr, 0);
    length.kind = PositionValue::kFromBytes;
    length.tagged.assignBytes(nullptr, 0);
    if (book)
        style = __PropertyList::create(book);
}

// Creates the style on first use. The result refers to the member, so it must not outlive the
// event, and it is empty if there is neither a style nor a book.
const SharedPtr<__PropertyList> &EventsData::getStyle(IDigitalBook *book)
{
    if (!style && book)
        style = __PropertyList::create(book);
    return style;
}

int TextElement::serialize(const SharedPtr<IIonWriter> &writer, bool)
{
    const unsigned char *bytes = m_text.data();
    // The writer gets an empty string in place of a null pointer when the buffer has no data.
    return writer->writeString(0, bytes ? reinterpret_cast<const char *>(bytes) : "", m_text.getLength());
}

int TextBlockElement::serialize(const SharedPtr<IIonWriter> &, bool)
{
    return 15;
}

void TextBlockElement::getText(SharedUnicodeBuf &out) const
{
    // Cleared first, so every early return leaves an empty text instead of the caller's old one.
    out = SharedUnicodeBuf();
    SharedPtr<IBookContent> content;
    if (!m_book || m_book->getBookContent(content) != 0 || !content)
        return;
    SharedPtr<__TextBlock> block;
    if (content->getTextBlock(block, m_name) != 0 || !block)
        return;
    // The cast makes one comparison enough for both ends: an index of -1 becomes 4294967295 and
    // fails the bound.
    if (static_cast<uint32_t>(m_index) < block->strings.size())
        out = block->strings[static_cast<uint32_t>(m_index)];
}

// Inline mode writes the whole structure; otherwise only its id symbol is written as a reference,
// or symbol 0 when it has no id.
int EmbeddedElement::serialize(const SharedPtr<IIonWriter> &writer, bool inlineChildren)
{
    if (!m_structure)
        return 15;
    if (inlineChildren)
        return m_structure->serialize(writer, inlineChildren);
    SharedPtr<IUlxId> id;
    SymbolID value = 0;
    static_cast<IUlxObject *>(m_structure.get())->getId(id);
    if (id)
        id->getValue(value);
    return writer->writeSymbol(0, value);
}

__Paragraph::__Paragraph(int32_t start, const SharedPtr<__PropertyList> &style, int32_t structureId)
    : style(style), structureId(structureId), start(start)
{
}

void __Paragraph::assignRange(const __Paragraph &source, int32_t from, int32_t count)
{
    subRange(source, from, count, true);
    // When the source is this paragraph, the remaining fields already hold the right values.
    if (&source == this)
        return;
    style = source.style;
    styleEvents = source.styleEvents;
    structureId = source.structureId;
    start = source.start;
}

SharedPtr<__Paragraph> __Paragraph::subParagraph(int32_t from, int32_t count)
{
    const int32_t characters = getCharacterCount();
    // The sum is taken in 64 bits so that a very large count cannot overflow. With 10 characters,
    // from 7 and count 5, the sum 12 exceeds 10 and count becomes 3.
    if (int64_t(from) + count > characters)
        count = characters - from;
    SharedPtr<__Paragraph> paragraph(new __Paragraph(start, style, structureId));
    paragraph->assignRange(*this, from, count);
    return paragraph;
}

void __Paragraph::appendInlineObject(const SharedPtr<IStructure> &structure)
{
    // The UTF-8 form of U+FFFC, the object replacement character: three bytes, but one character.
    static const unsigned char kObjectReplacement[] = {0xEF, 0xBF, 0xBC};
    append(kObjectReplacement, 3);
    const int32_t n = getCharacterCount();
    EventsData event;
    event.structure = structure;
    event.offset.kind = PositionValue::kOffset;
    // The count is read after the append, so n - 1 is the placeholder itself: with 5 characters
    // before it, n is 6 and the event covers offset 5, length 1.
    event.offset.tagged.setWord(static_cast<uint32_t>(n - 1));
    event.length.kind = PositionValue::kOffset;
    event.length.tagged.setWord(1);
    styleEvents.push_back(event);
}

namespace {

// One word, or exactly four owned bytes; anything else is 0.
int32_t plainNumber(const PositionValue &value)
{
    if (value.tagged.tag == TaggedValue::kOneWord)
        return static_cast<int32_t>(value.tagged.first);
    if (value.tagged.tag == TaggedValue::kBytes && value.tagged.second == 4 && value.tagged.bytes) {
        uint32_t word;
        std::copy(value.tagged.bytes, value.tagged.bytes + 4, reinterpret_cast<unsigned char *>(&word));
        return static_cast<int32_t>(word);
    }
    return 0;
}

void setPlain(PositionValue &value, int32_t number)
{
    value.kind = PositionValue::kOffset;
    value.tagged.setWord(static_cast<uint32_t>(number));
}

}  // namespace

// Offsets count characters from the start of the first paragraph, and base is the number of
// characters before the cursor paragraph. The cursor never moves back, so events must come in
// ascending order of offset. With paragraphs of 5 and 10 characters, an event at 3 of length 6
// becomes offset 3, length 2 in the first and offset 0, length 4 in the second.
void distributeStyleEvents(ParagraphVector &paragraphs, const EventsVector &events)
{
    if (paragraphs.empty())
        return;
    std::size_t cursor = 0;
    int64_t n = paragraphs[0]->getCharacterCount();
    int64_t base = 0;
    for (const EventsData &event : events) {
        int64_t rel = int64_t(plainNumber(event.offset)) - base;
        while (rel >= n) {
            base += n;
            rel -= n;
            // An event starting past the last paragraph ends the whole run, since later events in
            // ascending order would start there too.
            if (++cursor >= paragraphs.size())
                return;
            n = paragraphs[cursor]->getCharacterCount();
        }
        int64_t remaining = plainNumber(event.length);
        if (remaining <= 0)
            continue;
        // The walk uses its own index because the next event may start in the same paragraph as
        // this one.
        for (std::size_t i = cursor; i < paragraphs.size() && remaining > 0; ++i) {
            __Paragraph &paragraph = *paragraphs[i];
            const int64_t available = (i == cursor ? n : paragraph.getCharacterCount()) - rel;
            const int64_t take = std::min(available, remaining);
            // An empty paragraph takes no piece; the event goes on at the start of the next one.
            if (take <= 0) {
                rel = 0;
                continue;
            }
            EventsData piece = event;
            setPlain(piece.offset, static_cast<int32_t>(rel));
            setPlain(piece.length, static_cast<int32_t>(take));
            paragraph.styleEvents.push_back(piece);
            remaining -= take;
            rel = 0;
        }
    }
}

}  // namespace quorsdk
