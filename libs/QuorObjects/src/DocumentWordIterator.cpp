/*
 * Walks the words of a whole reading order by pairing two cursors: a content iterator that selects
 * the structure and a word iterator that steps through the words inside it. When the words run
 * out, the content cursor moves to the neighbouring structure with text and the word iterator is
 * reloaded from there. A word hyphenated across structures is withheld at its first part and
 * delivered joined in the later structure. Lookahead, carried words and text extraction all borrow
 * the same content cursor, so each has to put it back before the word iterator is used again.
 */
#include "DocumentWordIterator.h"

#include <algorithm>

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "BookPositionInfo.h"
#include "IDigitalBook.h"
#include "Paragraph.h"
#include "PropertyList.h"

namespace quorsdk {

namespace {

// A value as an integer: its 32-bit word, 0 when it has none.
int32_t offsetOf(const Position &p)
{
    uint32_t word = 0;
    return valueWord(p.value, word) ? static_cast<int32_t>(word) : 0;
}

UChar32 firstCodePoint(const SharedUnicodeBuf &text)
{
    const uint8_t *bytes = text.data();
    // Gives -1 for missing or empty text. U8_NEXT also yields a negative value for malformed
    // UTF-8, so callers test for a value of at least 0.
    const int32_t length = text.getLength();
    if (!bytes || length <= 0)
        return -1;
    int32_t i = 0;
    UChar32 c;
    U8_NEXT(bytes, i, length, c);
    return c;
}

int positionFromId(IBookPositionInfo &info, uint32_t positionId, Position &out)
{
    // The concrete class has a lookup with an extra argument that the interface lacks, so it is
    // preferred whenever the object allows it.
    if (BookPositionInfo *book = dynamic_cast<BookPositionInfo *>(&info))
        return book->positionFromPositionId(positionId, out, true);
    return info.getPositionFromPositionId(positionId, out);
}

// The first paragraph that holds the offset or starts after it.
ParagraphVector::const_iterator paragraphAt(const ParagraphVector &paragraphs, int32_t offset)
{
    // Binary search, so the paragraphs must be ordered by start. With paragraphs at 0 (10
    // characters) and 12 (5 characters), offset 4 gives the first, and offset 10, which lies in
    // the gap, gives the second. An empty paragraph starting exactly at the offset is kept, and an
    // offset past the last paragraph gives end().
    return std::partition_point(paragraphs.begin(), paragraphs.end(), [offset](const SharedPtr<__Paragraph> &p) {
        return !(offset < p->start + p->getCharacterCount() || p->start >= offset);
    });
}

}  // namespace

int createDocumentWordIterator(IDigitalBook *book, const SharedPtr<IReadingOrder> &order, int32_t flags,
                               SharedPtr<IWordIterator> &out)
{
    if (!book || !order)
        return 17;
    SharedPtr<IContentIterator> contentIterator;
    if (ContentIterator::createForReadingOrder(book, order, contentIterator) != 0 || !contentIterator)
        return 17;
    return DocumentWordIterator::create(book, order, contentIterator, flags, out);
}

// An id of -1 means that the neighbouring text structure is not known, not that there is none.
DocumentWordIterator::DocumentWordIterator(IDigitalBook *book, const SharedPtr<IReadingOrder> &order)
    : m_book(book), m_readingOrder(order), m_previousStructureId(-1), m_nextStructureId(-1)
{
}

int DocumentWordIterator::create(IDigitalBook *book, const SharedPtr<IReadingOrder> &order,
                                 const SharedPtr<IContentIterator> &contentIterator, int32_t flags,
                                 SharedPtr<IWordIterator> &out)
{
    if (!book || !order || !contentIterator)
        return 17;
    SharedPtr<DocumentWordIterator> made;
    if (!adoptShared(made, new DocumentWordIterator(book, order)))
        return 17;
    made->m_contentIterator = contentIterator;
    if (createICUWordIterator(book, flags, made->m_wordIterator) != 0)
        return 17;
    SharedPtr<IStructure> first = contentIterator->current();
    if (!first)
        return 17;
    // The first structure has nothing before it, so no carried word is passed. It may hold no
    // text; next() then moves on to one that does.
    made->m_wordIterator->setStructure(first, true, SharedPtr<Word>());
    out = made;
    return 0;
}

int32_t DocumentWordIterator::currentId()
{
    SharedPtr<IStructure> s = m_contentIterator->current();
    return s ? static_cast<int32_t>(s->getId()) : -1;
}

bool DocumentWordIterator::isTextStructure(const SharedPtr<IStructure> &structure)
{
    // Alternative text counts as well, so a structure without paragraphs can still supply words.
    return structure && (!structure->getParagraphs().empty() || m_wordIterator->hasAltText(structure));
}

bool DocumentWordIterator::seekTo(int32_t structureId)
{
    // On failure the cursor may have moved, so callers that carry on have to seek back themselves.
    if (m_contentIterator->seek(structureId) != 0)
        return false;
    // The content iterator answers 0 for an id of a loaded section that it does not list,
    // leaving no structure under the cursor.
    return currentId() == structureId;
}

// Searches from the current structure for the nearest one with text. With move set, the id found
// is remembered and the cursor returns to where it was; without it, the cursor stays on the find
// and the starting id is remembered as the way back. Given 5 with text, 6 without and 7 with, a
// forward search from 5 either sets m_nextStructureId to 7 and stays at 5, or stops at 7 and sets
// m_previousStructureId to 5. A failed search also returns to the start.
bool DocumentWordIterator::findTextStructure(bool forward, bool move)
{
    SharedPtr<IStructure> here = m_contentIterator->current();
    if (!here)
        return false;
    const int32_t startId = static_cast<int32_t>(here->getId());
    int32_t &ahead = forward ? m_nextStructureId : m_previousStructureId;
    int32_t &behind = forward ? m_previousStructureId : m_nextStructureId;
    for (;;) {
        SharedPtr<IStructure> s = forward ? m_contentIterator->next() : m_contentIterator->previous();
        if (!s) {
            ahead = -1;
            seekTo(startId);
            return false;
        }
        if (isTextStructure(s)) {
            if (move) {
                ahead = static_cast<int32_t>(s->getId());
                seekTo(startId);
            } else {
                behind = startId;
            }
            return true;
        }
    }
}

// Builds the part of a word that earlier structures leave hanging at the start of the current one.
// It walks back over trailing fragments, then forward again to join them. For "a big ex-", "tra-",
// "ordinary", seen from the third, it collects "tra-", which starts at offset 0 and so may
// continue a word, then "ex-", which starts later and ends the walk.
int DocumentWordIterator::computeCarriedWord(SharedPtr<Word> &out)
{
    out.reset();
    if (!(m_wordIterator->getFlags() & kWordJoinPunctuation))
        return 0;
    const int32_t startId = currentId();
    SharedPtr<Word> carried;
    int counter = 0;
    for (;;) {
        SharedPtr<IStructure> before = m_contentIterator->previous();
        if (!before)
            break;
        SharedPtr<Word> found;
        if (m_wordIterator->getTrailingHyphenatedWord(before, SharedPtr<Word>(), found) != 0) {
            // This structure adds no fragment, so the cursor steps forward again onto the earliest
            // one that did; the joining loop relies on starting there.
            m_contentIterator->next();
            break;
        }
        carried = found;
        ++counter;
        Position start;
        // A fragment that fills its structure from the start may itself continue a word.
        if (found->getStartPosition(start) != 0 || offsetOf(start) != 0)
            break;
    }
    // The earliest fragment is already in carried, so one step fewer than the number found
    // remains: two fragments need a single join.
    for (--counter; counter > 0; --counter) {
        SharedPtr<IStructure> s = m_contentIterator->next();
        if (!s)
            break;
        SharedPtr<Word> longer;
        if (carried && m_wordIterator->getTrailingHyphenatedWord(s, carried, longer) == 0)
            carried = longer;
    }
    // The walk usually ends on an earlier structure. Failing to get back is an error, because
    // callers take the current structure next.
    if (currentId() != startId && !seekTo(startId))
        return 10;
    out = carried;
    return 0;
}

int DocumentWordIterator::loadCurrentStructure(bool atStart)
{
    SharedPtr<Word> carried;
    // The carried word is worked out first because doing so moves the content cursor; the current
    // structure is read only once the cursor is back.
    int rc = computeCarriedWord(carried);
    if (rc != 0)
        return rc;
    SharedPtr<IStructure> s = m_contentIterator->current();
    if (!s)
        return 10;
    return m_wordIterator->setStructure(s, atStart, carried);
}

// Moves both cursors to a saved place; seek, the two end moves and getText use it to undo a move.
int DocumentWordIterator::loadStructureAt(int32_t structureId, const WordLocation &location)
{
    if (!seekTo(structureId))
        return 10;
    SharedPtr<Word> carried;
    int rc = computeCarriedWord(carried);
    if (rc != 0)
        return rc;
    return m_wordIterator->setStructureAt(m_contentIterator->current(), location, carried);
}

bool DocumentWordIterator::nextStructureContinuesWord()
{
    // Looks only at the structure directly after this one and steps back afterwards. A word joins
    // when the text there begins with a non-space character: "tra" continues "ex-", while " tra"
    // does not.
    SharedPtr<IStructure> s = m_contentIterator->next();
    if (!s)
        return false;
    ParagraphVector paragraphs = s->getParagraphs();
    // An empty first paragraph has nothing to join to: the word is given on its own.
    const UChar32 first = paragraphs.empty() ? -1 : firstCodePoint(*paragraphs.front());
    bool continues = first >= 0 && !u_isUWhiteSpace(first);
    m_contentIterator->previous();
    return continues;
}

int DocumentWordIterator::hasNext(bool &out)
{
    int rc = m_wordIterator->hasNext(out);
    if (rc != 0)
        return rc;
    // The search only peeks and leaves its result in m_nextStructureId, so a following next() can
    // go straight there without searching again.
    if (!out && (m_nextStructureId != -1 || findTextStructure(true, true)))
        out = true;
    return 0;
}

int DocumentWordIterator::hasPrevious(bool &out)
{
    int rc = m_wordIterator->hasPrevious(out);
    if (rc != 0)
        return rc;
    if (!out && (m_previousStructureId != -1 || findTextStructure(false, true)))
        out = true;
    return 0;
}

int DocumentWordIterator::next(SharedPtr<IWord> &out)
{
    for (;;) {
        SharedPtr<IWord> word;
        if (m_wordIterator->next(word) == 0) {
            Word *w = static_cast<Word *>(word.get());
            // Skipping the fragment is safe only because loading the next structure calls
            // computeCarriedWord, which picks the same fragment up again and hands it to the word
            // iterator.
            if (w && w->continuesAfter() && nextStructureContinuesWord())
                continue;  // comes back joined to the next structure's first word
            out = word;
            return 0;
        }
        const int32_t here = currentId();
        bool moved = false;
        // Going to a remembered structure also records the one just left, so a change of direction
        // needs no search. If the seek fails after moving the cursor, it is put back so that the
        // search starts from the right place.
        if (m_nextStructureId != -1) {
            moved = seekTo(m_nextStructureId);
            if (moved)
                m_previousStructureId = here;
            else if (currentId() != here)
                seekTo(here);
        }
        // A remembered structure that cannot be reached falls back to a search, so that the
        // current structure is not walked again.
        m_nextStructureId = -1;
        if (!moved && !findTextStructure(true, false))
            return 9;
        loadCurrentStructure(true);
        m_nextStructureId = -1;
    }
}

int DocumentWordIterator::previous(SharedPtr<IWord> &out)
{
    for (;;) {
        SharedPtr<IWord> word;
        if (m_wordIterator->previous(word) == 0) {
            Word *w = static_cast<Word *>(word.get());
            // The fragment belongs to a word that the later structure delivers whole, so returning
            // it here would give part of that word twice.
            if (w && w->continuesAfter() && nextStructureContinuesWord())
                continue;  // already given joined, as the next structure's first word
            out = word;
            return 0;
        }
        const int32_t here = currentId();
        bool moved = false;
        if (m_previousStructureId != -1) {
            moved = seekTo(m_previousStructureId);
            if (moved)
                m_nextStructureId = here;
            else if (currentId() != here)
                seekTo(here);
        }
        m_previousStructureId = -1;
        if (!moved && !findTextStructure(false, false))
            return 9;
        // Going backwards, the structure is entered at its end, so its last word comes first.
        loadCurrentStructure(false);
        m_previousStructureId = -1;
    }
}

int DocumentWordIterator::nextWords(int32_t count, IWordVector &out)
{
    return stepWords(count, out, &IWordIterator::next);
}

int DocumentWordIterator::previousWords(int32_t count, IWordVector &out)
{
    return stepWords(count, out, &IWordIterator::previous);
}

bool DocumentWordIterator::isRemapped(const SharedPtr<IStructure> &structure)
{
    if (!structure || !structure->getPropertyList())
        return false;
    PropertyValue render = structure->getPropertyList()->getProperty(kSym_render);
    // Only the lowest bit counts: 1 and 3 mark a remapped structure, 2 does not. A missing
    // property list or a value that is not a number means not remapped.
    return render.isNumeric() && (render.getInt() & 1) != 0;
}

// Converts the position to a position id and back, which can land it on another element. The
// argument changes only when both conversions succeed.
int DocumentWordIterator::remap(Position &position)
{
    SharedPtr<IBookPositionInfo> info;
    if (m_book->getBookPositionInfo(info) != 0 || !info)
        return 10;
    uint32_t positionId = 0;
    int rc = info->getPositionIdFromPosition(position, positionId);
    if (rc != 0)
        return rc;
    Position mapped;
    rc = positionFromId(*info, positionId, mapped);
    if (rc != 0)
        return rc;
    position = mapped;
    return 0;
}

int DocumentWordIterator::seek(Position position)
{
    const int32_t savedId = currentId();
    WordLocation savedLocation;
    // The location is saved before anything moves, since loading another structure replaces the
    // state it describes.
    m_wordIterator->getLocation(savedLocation);

    bool reached = true;
    if (static_cast<int32_t>(position.elementId) != savedId) {
        reached = seekTo(static_cast<int32_t>(position.elementId));
        // A remapped structure is not the final target: the position is translated and the cursor
        // sent to the element it then names. Words are loaded only after that.
        if (reached && isRemapped(m_contentIterator->current())) {
            int rc = remap(position);
            if (rc != 0) {
                loadStructureAt(savedId, savedLocation);
                return rc;
            }
            reached = seekTo(static_cast<int32_t>(position.elementId));
        }
        if (reached)
            reached = loadCurrentStructure(true) == 0;
    }
    if (reached) {
        // A value without a usable offset, by its tag or as kBytes with second equal to 0, means
        // the start of the structure, so the first word is chosen.
        const TaggedValue &tagged = position.value.tagged;
        if ((tagged.tag == TaggedValue::kBytes && tagged.second == 0) || tagged.tag < TaggedValue::kOneWord ||
            tagged.tag > TaggedValue::kBytes)
            m_wordIterator->moveToFirst();
        else
            reached = m_wordIterator->seek(position) == 0;
    }
    // A failed seek restores the earlier structure and word, provided there was one, and leaves
    // the remembered neighbours alone.
    if (!reached) {
        if (savedId != -1)
            loadStructureAt(savedId, savedLocation);
        return 10;
    }
    // The remembered neighbours belonged to the old place and would send next() or previous() to
    // the wrong structure.
    m_previousStructureId = -1;
    m_nextStructureId = -1;
    return 0;
}

int DocumentWordIterator::moveToFirst()
{
    const int32_t savedId = currentId();
    WordLocation savedLocation;
    m_wordIterator->getLocation(savedLocation);
    SharedPtr<IStructure> s;
    if (m_contentIterator->moveToFirst() == 0 && (s = m_contentIterator->current())) {
        m_wordIterator->setStructure(s, true, SharedPtr<Word>());
        m_previousStructureId = -1;
        m_nextStructureId = -1;
        return 0;
    }
    if (savedId != -1)
        loadStructureAt(savedId, savedLocation);
    return 1;
}

int DocumentWordIterator::moveToLast()
{
    const int32_t savedId = currentId();
    WordLocation savedLocation;
    m_wordIterator->getLocation(savedLocation);
    if (m_contentIterator->moveToLast() == 0 && m_contentIterator->current()) {
        // Unlike the first structure, the last one can begin with a word carried over from before,
        // so it is loaded through computeCarriedWord.
        loadCurrentStructure(false);
        m_previousStructureId = -1;
        m_nextStructureId = -1;
        return 0;
    }
    if (savedId != -1)
        loadStructureAt(savedId, savedLocation);
    return 1;
}

int DocumentWordIterator::getText(Position start, Position end, SharedPtr<SharedUnicodeBuf> &out)
{
    SharedUnicodeBuf space;
    space.append(" ", 1);
    return getText(start, end, space, out);
}

int DocumentWordIterator::getText(Position start, Position end, const SharedUnicodeBuf &separator,
                                  SharedPtr<SharedUnicodeBuf> &out)
{
    SharedPtr<IBookPositionInfo> info;
    if (m_book->getBookPositionInfo(info) != 0 || !info)
        return 1;
    uint32_t startId = 0, endId = 0;
    if (info->getPositionIdFromPosition(start, startId) != 0 || info->getPositionIdFromPosition(end, endId) != 0 ||
        startId > endId)
        return 1;

    // A missing current structure (-1) becomes 0, which below means that there is no place to
    // return to.
    const int32_t savedId = std::max(currentId(), 0);
    WordLocation savedLocation;
    bool restoreLocation = false;
    if (savedId != 0) {
        uint32_t here = 0, startSection = 0, endSection = 0;
        int rc = info->getSectionIdForElement(static_cast<uint32_t>(savedId), here);
        if (rc == 0)
            rc = info->getSectionIdForElement(start.elementId, startSection);
        if (rc == 0)
            rc = info->getSectionIdForElement(end.elementId, endSection);
        if (rc != 0)
            return rc;
        // If the range stays within the current section, seeking the content cursor back is enough
        // afterwards. If either end lies in another section, the word iterator is also reloaded at
        // its saved location: being in section 3 with a range from 3 to 4 requires that.
        if (here != startSection || here != endSection) {
            m_wordIterator->getLocation(savedLocation);
            restoreLocation = true;
        }
    }
    // The end is taken back from its id in every case, the start only if its structure is
    // remapped. Returning here needs no restoring, as the cursor has not moved yet.
    int rc = positionFromId(*info, endId, end);
    if (rc != 0)
        return rc;

    // Reaches the start's structure; the walk below moves only the content iterator.
    if (!seekTo(static_cast<int32_t>(start.elementId))) {
        // From here errors are kept in rc instead of being returned, so that the code below still
        // puts the cursor back.
        rc = 10;
    } else if (isRemapped(m_contentIterator->current())) {
        rc = positionFromId(*info, startId, start);
        if (rc == 0 && !seekTo(static_cast<int32_t>(start.elementId)))
            rc = 10;
    }

    SharedPtr<SharedUnicodeBuf> text(new SharedUnicodeBuf());
    if (rc == 0) {
        bool separatorPending = false;
        for (;;) {
            SharedPtr<IStructure> s = m_contentIterator->current();
            if (!s)
                break;
            if (!s->getParagraphs().empty()) {
                // The separator goes between structures, never before the first. It is left out
                // after a structure that ends in a hyphenated word, so the two parts of that word
                // stay together.
                if (separatorPending && !separator.isEmpty())
                    text->append(separator.data(), separator.getLength());
                if (appendStructureText(start, end, *text) != 0)
                    break;
                SharedPtr<Word> trailing;
                separatorPending = m_wordIterator->getTrailingHyphenatedWord(s, SharedPtr<Word>(), trailing) != 0;
            }
            if (static_cast<uint32_t>(s->getId()) == end.elementId || !m_contentIterator->next())
                break;
        }
    }

    int back = 0;
    if (savedId != 0) {
        if (restoreLocation)
            back = loadStructureAt(savedId, savedLocation);
        else if (!seekTo(savedId))
            back = 10;
    }
    // The reading error is reported ahead of a failure to return to the old place, and out is
    // assigned only when both went well and there is text.
    if (rc != 0)
        return rc;
    if (back != 0)
        return back;
    if (text->isEmpty())
        return 1;
    out = text;
    return 0;
}

int DocumentWordIterator::appendStructureText(const Position &start, const Position &end, SharedUnicodeBuf &buffer)
{
    SharedPtr<IStructure> s = m_contentIterator->current();
    if (!s)
        return 13;
    const uint32_t id = s->getId();
    const int32_t startOffset = offsetOf(start);
    const int32_t endOffset = offsetOf(end);
    const bool startHere = start.elementId == id;
    const bool endHere = end.elementId == id;

    ParagraphVector paragraphs = s->getParagraphs();
    // Only the structure that holds the start is entered partway; later ones are copied from their
    // first paragraph.
    ParagraphVector::const_iterator it = startHere ? paragraphAt(paragraphs, startOffset) : paragraphs.begin();
    if (it == paragraphs.end())
        return 13;
    // Characters to leave out of the first paragraph, counted from its start; the loop resets this
    // to 0 for the paragraphs that follow.
    int32_t skip = startHere && (*it)->start < startOffset ? startOffset - (*it)->start : 0;
    for (; it != paragraphs.end(); ++it, skip = 0) {
        __Paragraph &p = **it;
        const int32_t count = p.getCharacterCount();
        int32_t take = count;
        // The end's paragraph is the one that holds its character; the copy takes that
        // character and never runs past the paragraph.
        const bool last = endHere && endOffset < p.start + count;
        // The end offset is inclusive, hence the 1. For a paragraph at 10 with 20 characters and a
        // range of 14 to 18, skip is 4 and take is 9, which copies five characters. An end in the
        // gap before the paragraph, such as 8, gives 0 and copies nothing.
        if (last)
            take = std::min(std::max(endOffset - p.start + 1, 0), count);
        if (take > skip && p.data()) {
            // Offsets count characters while the buffer is UTF-8, so both limits are converted to
            // bytes before copying.
            const int32_t from = p.byteOffsetOfCharacter(skip);
            const int32_t to = p.byteOffsetOfCharacter(take);
            if (to > from)
                appendWithoutSoftHyphens(buffer, p.data() + from, to - from);
        }
        if (last)
            break;
    }
    return 0;
}

}  // namespace quorsdk
