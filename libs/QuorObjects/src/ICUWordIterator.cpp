/*
 * Splits the text of one structure at a time into words and steps over them in both directions.
 * create prepares an iterator with a break iterator for the document's language; setStructure or
 * setStructureAt then attaches a structure and must come before any stepping. Paragraphs are split
 * one by one as the cursor reaches them, either by ICU or by the word marks in their style events.
 * The stepping and seeking methods share the current paragraph index, its words and a cursor that
 * stands between words. A word carried in from outside is joined to the first paragraph, and
 * getTrailingHyphenatedWord finds the word that a final hyphen leaves open.
 */
#include "ICUWordIterator.h"

#include <algorithm>
#include <utility>

#include <boost/make_shared.hpp>

#include <unicode/uchar.h>
#include <unicode/uclean.h>
#include <unicode/utf8.h>

#include "DocumentData.h"
#include "IBookContent.h"
#include "IDigitalBook.h"
#include "PropertyList.h"
#include "StringTable.h"

namespace quorsdk {

namespace {

Position wordPosition(uint32_t id, int32_t value)
{
    Position p;
    p.elementId = id;
    p.value.kind = PositionValue::kOffset;
    p.value.tagged.setWord(static_cast<uint32_t>(value));
    return p;
}

// A value as an integer: its 32-bit word, 0 when it has none.
int32_t integerOf(const PositionValue &value)
{
    uint32_t word = 0;
    return valueWord(value, word) ? static_cast<int32_t>(word) : 0;
}

int32_t valueOf(const Position &p) { return integerOf(p.value); }

// Code points of a paragraph's UTF-8 text.
Vector<UChar32> codePoints(const SharedUnicodeBuf &text)
{
    Vector<UChar32> out;
    const uint8_t *bytes = text.data();
    const int32_t length = text.getLength();
    // The byte length is an upper bound, as each code point takes at least one byte.
    out.reserve(static_cast<std::size_t>(std::max(length, 0)));
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        // U8_NEXT gives a negative value for ill-formed bytes and still moves on, so such a
        // sequence takes one entry and the loop ends.
        U8_NEXT(bytes, i, length, c);
        out.push_back(c);
    }
    return out;
}

// Gives -1 for empty text, which isContinuingHyphen never accepts, so callers need no separate
// test.
UChar32 lastCodePoint(const SharedUnicodeBuf &text)
{
    const uint8_t *bytes = text.data();
    int32_t i = text.getLength();
    if (!bytes || i <= 0)
        return -1;
    UChar32 c;
    U8_PREV(bytes, 0, i, c);
    return c;
}

// The soft hyphen and the non-breaking hyphen. An ordinary hyphen-minus (U+002D) does not make a
// word continue.
bool isContinuingHyphen(UChar32 c) { return c == 0x00AD || c == 0x2011; }

}  // namespace

// Makes one word from each style event whose model is kSym_word, in the order of the events; text
// outside such events gives no word. words and boundaries stay parallel, and a boundary holds the
// first and last code point of its word, both inclusive, counted from the paragraph's start.
void splitMarkedWords(__Paragraph &paragraph, uint32_t structureId, int32_t flags, bool lastParagraph,
                      const SharedPtr<Word> &carriedWord, WordVector &words, WordBoundaries &boundaries)
{
    words.clear();
    boundaries.clear();
    const Vector<UChar32> chars = codePoints(paragraph);
    const int32_t count = static_cast<int32_t>(chars.size());
    const unsigned char *bytes = paragraph.data();
    bool carrying = static_cast<bool>(carriedWord);
    for (const EventsData &event : paragraph.styleEvents) {
        if (!event.style)
            continue;
        PropertyValue model = event.style->getProperty(kSym_model);
        if (!model.isSymbol() || static_cast<SymbolID>(model.getPayload()) != kSym_word)
            continue;
        // Offset and length are clamped to the text. With 10 code points, offset 8 and length 5
        // give o = 8 and t = 2; offset 12 gives o = 10 and t = 0, and the event is skipped.
        const int32_t o = std::min(std::max(integerOf(event.offset), 0), count);
        const int32_t t = std::min(std::max(integerOf(event.length), 0), count - o);
        if (t == 0)
            continue;  // an event outside the paragraph's text
        SharedPtr<SharedUnicodeBuf> buf(boost::make_shared<SharedUnicodeBuf>());
        SharedPtr<Word> word(boost::make_shared<Word>(buf));
        // Only the first word made can take the carried text, and only if it begins the paragraph.
        // It then keeps the carried word's start, so its start and end may lie in different
        // elements.
        if (carrying && o == 0) {
            SharedPtr<SharedUnicodeBuf> carriedText;
            carriedWord->getText(carriedText);
            if (carriedText && !carriedText->isEmpty())
                appendWithoutSoftHyphens(*buf, carriedText->data(), carriedText->getLength());
            Position start;
            carriedWord->getStartPosition(start);
            word->setStart(start);
        } else {
            word->setStart(wordPosition(structureId, paragraph.start + o));
        }
        if (bytes && t > 0) {
            // o and t count code points while the text is appended by bytes. After a leading
            // two-byte character, character 1 is at byte 2.
            const int32_t from = paragraph.byteOffsetOfCharacter(o);
            const int32_t to = paragraph.byteOffsetOfCharacter(o + t);
            appendWithoutSoftHyphens(*buf, bytes + from, to - from);
        }
        // The end is the last code point of the word, not the one after it: a paragraph start of
        // 100 with o = 3 and t = 4 gives 103 to 106.
        word->setEnd(wordPosition(structureId, paragraph.start + o + t - 1));
        // A word at the very start of the paragraph has no character before it and is never marked
        // as following a space.
        word->setPrecededBySpace(o > 0 && u_isUWhiteSpace(chars[static_cast<std::size_t>(o - 1)]));
        words.push_back(std::move(word));
        boundaries.push_back(std::make_pair(o, o + t - 1));
        carrying = false;
    }
    if ((flags & kWordJoinPunctuation) && lastParagraph && !words.empty() && count > 0 &&
        isContinuingHyphen(chars.back()))
        words.back()->setContinuesAfter(true);
}

int createICUWordIterator(IDigitalBook *book, int32_t flags, SharedPtr<ICUWordIterator> &out)
{
    return ICUWordIterator::create(book, flags, out);
}

ICUWordIterator::ICUWordIterator(IDigitalBook *book, int32_t flags)
    : m_book(book),
      m_currentStructureId(0),
      m_usesOffsets(true),
      m_flags(flags),
      m_currentParagraph(0),
      m_cursor(0),
      m_mode(kICUMode)
{
}

ICUWordIterator::~ICUWordIterator() {}

// The two flags exclude each other, so asking for both fails. out is assigned only after
// initialize has succeeded; on any failure it keeps what the caller had in it.
int ICUWordIterator::create(IDigitalBook *book, int32_t flags, SharedPtr<ICUWordIterator> &out)
{
    if ((flags & kWordPlain) && (flags & kWordJoinPunctuation))
        return 17;
    SharedPtr<ICUWordIterator> made;
    if (!adoptShared(made, new ICUWordIterator(book, flags)))
        return 17;
    int rc = made->initialize();
    if (rc != 0)
        return rc;
    out = made;
    return 0;
}

int ICUWordIterator::initialize()
{
    if (!m_book)
        return 17;
    SharedPtr<IBookContent> content;
    if (m_book->getBookContent(content) != 0 || !content)
        return 17;
    SharedPtr<IDocumentData> data;
    if (content->getDocumentData(data) != 0 || !data)
        return 17;
    std::string language = defaultLanguageText();
    ImmutableString text;
    // The document's own language replaces the default only when it can be read.
    if (data->getLanguage(text) == 0 && text.c_str())
        language.assign(text.c_str(), static_cast<std::size_t>(std::max(text.length(), 0)));

    UErrorCode status = U_ZERO_ERROR;
    u_init(&status);
    if (U_FAILURE(status))
        return 17;
    icu::BreakIterator *raw = nullptr;
    m_language = language.empty() ? defaultLanguageText() : language;
    m_breakIteratorFactory.createWordBreakIterator(language, raw, status);
    // Ownership is taken before the status is tested, so an iterator handed back together with an
    // error is still released.
    m_breakIterator.reset(raw);
    if (U_FAILURE(status) || !m_breakIterator)
        return 17;
    m_mode = kICUMode;
    m_currentParagraph = m_paragraphs.size();
    return 0;
}

bool ICUWordIterator::hasAltText(const SharedPtr<IStructure> &structure) const
{
    if (!(m_flags & kWordAltText) || !structure)
        return false;
    SharedPtr<__PropertyList> &props = structure->getPropertyList();
    return props && props->hasProperty(kSym_alt_text, false);
}

// Anything but the symbol kSym_model, including a missing property list, means splitting by ICU.
// The structure must not be null here, unlike in hasAltText.
int ICUWordIterator::modeOf(const SharedPtr<IStructure> &structure) const
{
    SharedPtr<__PropertyList> &props = structure->getPropertyList();
    if (!props)
        return kICUMode;
    PropertyValue type = props->getProperty(kSym_word_iteration_type);
    return type.isSymbol() && static_cast<SymbolID>(type.getPayload()) == kSym_model ? kWordModelMode : kICUMode;
}

// Real paragraphs win; the alternative text is used only when there are none and the flag asks for
// it. It becomes a single paragraph, which is added even if its string can't be found, and then
// stays empty.
ParagraphVector ICUWordIterator::paragraphsOf(const SharedPtr<IStructure> &structure) const
{
    ParagraphVector paragraphs = structure->getParagraphs();
    if (!paragraphs.empty() || !(m_flags & kWordAltText))
        return paragraphs;
    SharedPtr<__PropertyList> &props = structure->getPropertyList();
    if (!props)
        return paragraphs;
    PropertyValue alt = props->getProperty(kSym_alt_text);
    if (!alt.isString() || !m_book)
        return paragraphs;
    int32_t length = 0;
    const char *text = m_book->getStringTable()
                           ? m_book->getStringTable()->getText(static_cast<int32_t>(alt.getPayload()), &length)
                           : nullptr;
    SharedPtr<__Paragraph> paragraph(
        new __Paragraph(0, structure->getPropertyList(), static_cast<int32_t>(structure->getId())));
    if (text && length > 0)
        paragraph->append(text, length);
    paragraphs.push_back(paragraph);
    return paragraphs;
}

// Resets the whole reading state but splits nothing yet. The carried word is held until
// loadParagraph reaches the first paragraph.
void ICUWordIterator::attach(const SharedPtr<IStructure> &structure, const SharedPtr<Word> &carried)
{
    m_currentStructureId = static_cast<int32_t>(structure->getId());
    m_usesOffsets = !hasAltText(structure);
    m_mode = modeOf(structure);
    m_paragraphs = paragraphsOf(structure);
    // An index equal to the number of paragraphs means that none is loaded. seek relies on it to
    // load the paragraph it finds, and hasPrevious treats it as the place after the last word.
    m_currentParagraph = m_paragraphs.size();
    m_words.clear();
    m_boundaries.clear();
    m_carriedWord = carried;
    m_cursor = 0;
}

// A null structure is refused before any state changes. A structure without paragraphs is accepted
// and simply has no words.
int ICUWordIterator::setStructure(const SharedPtr<IStructure> &structure, bool atStart, const SharedPtr<Word> &carried)
{
    if (!structure)
        return 1;
    attach(structure, carried);
    if (!m_paragraphs.empty()) {
        if (atStart)
            moveToFirst();
        else
            moveToLast();
    }
    return 0;
}

// Goes back to a place in the form getLocation gives. The structure is attached before the
// location is checked, so a refused location still leaves the iterator on the new structure.
int ICUWordIterator::setStructureAt(const SharedPtr<IStructure> &structure, const WordLocation &location,
                                    const SharedPtr<Word> &carried)
{
    if (!structure)
        return 1;
    attach(structure, carried);
    const int32_t count = static_cast<int32_t>(m_paragraphs.size());
    // A paragraph index equal to the count is allowed and stands for no loaded paragraph. With 3
    // paragraphs (3, 0) is accepted, while (3, 1) fails below because there are no boundaries, and
    // (4, 0) fails here.
    if (location.first < 0 || location.first > count || location.second < 0)
        return 1;
    if (location.first < count && loadParagraph(static_cast<std::size_t>(location.first)) != 0)
        return 1;
    // The cursor may equal the number of words, which places it after the last one.
    if (static_cast<std::size_t>(location.second) > m_boundaries.size())
        return 1;
    m_cursor = static_cast<std::size_t>(location.second);
    return 0;
}

int ICUWordIterator::getLocation(WordLocation &out) const
{
    if (m_paragraphs.empty()) {
        out = WordLocation(0, 0);
        return 0;
    }
    out = WordLocation(static_cast<int32_t>(m_currentParagraph),
                       m_words.empty() ? 0 : static_cast<int32_t>(m_cursor));
    return 0;
}

// Writes only to the vectors it is given, so getTrailingHyphenatedWord can split a paragraph
// without disturbing the current words or the cursor.
void ICUWordIterator::split(__Paragraph &paragraph, uint32_t structureId, int mode, bool lastParagraph,
                            const SharedPtr<Word> &carried, WordVector &words, WordBoundaries &boundaries)
{
    if (mode == kWordModelMode)
        splitMarkedWords(paragraph, structureId, m_flags, lastParagraph, carried, words, boundaries);
    else
        splitParagraphWords(*m_breakIterator, paragraph.data(), paragraph.getLength(), structureId, paragraph.start,
                            m_flags, lastParagraph, carried, words, boundaries);
}

// Leaves the cursor before the first word, so callers that move backwards must set it to the end
// themselves. The carried word is kept, and is joined again whenever paragraph 0 is reloaded.
int ICUWordIterator::loadParagraph(std::size_t index)
{
    if (index >= m_paragraphs.size())
        return 1;
    SharedPtr<Word> carried = index == 0 ? m_carriedWord : SharedPtr<Word>();
    m_currentParagraph = index;
    split(*m_paragraphs[index], static_cast<uint32_t>(m_currentStructureId), m_mode,
          index + 1 == m_paragraphs.size(), carried, m_words, m_boundaries);
    m_cursor = 0;
    return 0;
}

// Not a mere query: it loads following paragraphs until one has a word, passing over empty ones.
// After the last paragraph loadParagraph fails without changing anything, so previous still works
// from there.
int ICUWordIterator::hasNext(bool &out)
{
    for (;;) {
        if (m_cursor < m_words.size()) {
            out = true;
            return 0;
        }
        if (m_paragraphs.empty() || m_currentParagraph >= m_paragraphs.size() ||
            loadParagraph(m_currentParagraph + 1) != 0) {
            out = false;
            return 0;
        }
    }
}

int ICUWordIterator::hasPrevious(bool &out)
{
    for (;;) {
        if (m_cursor > 0) {
            out = true;
            return 0;
        }
        if (m_paragraphs.empty() || m_currentParagraph == 0) {
            out = false;
            return 0;
        }
        // The index is in range here, so the load can't fail. The cursor goes behind the last
        // word; if there are no words it is 0 and the loop moves on to the paragraph before.
        loadParagraph(m_currentParagraph - 1);
        m_cursor = m_words.size();
    }
}

// Returns 9 at the end and leaves out alone. As the cursor stands between words, next followed by
// previous gives the same word twice.
int ICUWordIterator::next(SharedPtr<IWord> &out)
{
    bool more = false;
    if (hasNext(more) != 0 || !more)
        return 9;
    out = m_words[m_cursor++];
    return 0;
}

int ICUWordIterator::previous(SharedPtr<IWord> &out)
{
    bool more = false;
    if (hasPrevious(more) != 0 || !more)
        return 9;
    out = m_words[--m_cursor];
    return 0;
}

int ICUWordIterator::nextWords(int32_t count, IWordVector &out)
{
    return stepWords(count, out, &IWordIterator::next);
}

int ICUWordIterator::previousWords(int32_t count, IWordVector &out)
{
    return stepWords(count, out, &IWordIterator::previous);
}

int ICUWordIterator::moveToFirst()
{
    if (m_paragraphs.empty())
        return 1;
    loadParagraph(0);
    return 0;
}

int ICUWordIterator::moveToLast()
{
    if (m_paragraphs.empty())
        return 1;
    loadParagraph(m_paragraphs.size() - 1);
    // Behind the last word, so that the first call of previous returns it.
    m_cursor = m_words.size();
    return 0;
}

// Places the cursor so that next returns the word at the position or the one following it.
// Positions in another structure, pairs and values without a usable tag are refused.
int ICUWordIterator::seek(Position position)
{
    if (static_cast<int32_t>(position.elementId) != m_currentStructureId)
        return 1;
    const TaggedValue &tagged = position.value.tagged;
    if ((tagged.tag == TaggedValue::kBytes && !tagged.bytes) || tagged.tag < TaggedValue::kOneWord ||
        tagged.tag > TaggedValue::kBytes || position.value.kind == PositionValue::kPair)
        return 1;
    const int32_t off = valueOf(position);

    std::size_t index = 0;
    if (m_usesOffsets) {
        // The first paragraph that holds the offset or starts after it.
        auto found = std::partition_point(m_paragraphs.begin(), m_paragraphs.end(),
                                          [off](const SharedPtr<__Paragraph> &p) {
                                              // The second test is for an empty paragraph that
                                              // starts exactly at the offset, which holds no
                                              // character and would otherwise be passed over. The
                                              // search needs paragraphs in ascending order of
                                              // start.
                                              return !(off < p->start + p->getCharacterCount() || p->start >= off);
                                          });
        index = static_cast<std::size_t>(found - m_paragraphs.begin());
    }
    // Behind all the text there is nothing to seek to; only offset 0 in a structure without
    // paragraphs counts as found.
    if (index >= m_paragraphs.size())
        return m_paragraphs.empty() && off == 0 ? 0 : 1;
    if (index != m_currentParagraph)
        loadParagraph(index);
    if (m_words.empty()) {
        m_cursor = 0;
        return 0;
    }
    // Offsets do not apply to alternative text, so any accepted position leads to its first word.
    if (!m_usesOffsets) {
        m_cursor = 0;
        return 0;
    }
    // The first word that ends at or after the offset; positions count code points.
    auto word = std::partition_point(m_words.begin(), m_words.end(), [off](const SharedPtr<Word> &w) {
        Position end;
        w->getEndPosition(end);
        // Ends are compared because the start of a joined word may belong to another element. With
        // words ending at 4 and 9, offset 5 gives the second word even if 5 is a space; offset 10
        // puts the cursor behind both.
        return valueOf(end) < off;
    });
    m_cursor = static_cast<std::size_t>(word - m_words.begin());
    return 0;
}

int ICUWordIterator::getText(Position, Position, const SharedUnicodeBuf &, SharedPtr<SharedUnicodeBuf> &)
{
    return 15;
}

int ICUWordIterator::getText(Position, Position, SharedPtr<SharedUnicodeBuf> &) { return 15; }

// Returns 13 when no word is left open at the structure's end. If that structure's last paragraph
// is already loaded, its words are used and the carried argument plays no part, since loading has
// already joined a carried word where there was one.
int ICUWordIterator::getTrailingHyphenatedWord(const SharedPtr<IStructure> &structure, const SharedPtr<Word> &carried,
                                               SharedPtr<Word> &out)
{
    if (!structure)
        return 13;
    const uint32_t id = structure->getId();
    if (!m_paragraphs.empty() && static_cast<uint32_t>(m_paragraphs.back()->structureId) == id &&
        static_cast<uint32_t>(m_currentStructureId) == id && m_currentParagraph + 1 == m_paragraphs.size() &&
        !m_words.empty()) {
        if (!m_words.back()->continuesAfter())
            return 13;
        out = m_words.back();
        return 0;
    }
    if (!(m_flags & kWordJoinPunctuation))
        return 13;
    ParagraphVector paragraphs = paragraphsOf(structure);
    if (paragraphs.empty())
        return 13;
    __Paragraph &last = *paragraphs.back();
    // A lone hyphen has no word to continue. Testing the last character first also saves splitting
    // a paragraph that can't qualify.
    if (last.getCharacterCount() <= 1 || !isContinuingHyphen(lastCodePoint(last)))
        return 13;
    WordVector words;
    WordBoundaries boundaries;
    // A carried word reaches only the structure's first paragraph.
    split(last, id, modeOf(structure), true, paragraphs.size() == 1 ? carried : SharedPtr<Word>(), words,
          boundaries);
    if (words.empty())
        return 13;
    out = words.back();
    return 0;
}

}  // namespace quorsdk
