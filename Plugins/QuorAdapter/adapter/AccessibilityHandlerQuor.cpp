/*
 * Reads the current page's text by page, paragraph, line, word or character, forwards or
 * backwards, and lists the positions where speech can break. All units but the whole page move one
 * shared word cursor: enterNode collects a text node's words, stepWord takes the next one in a
 * direction, and gatherWords repeats that up to a line or paragraph edge. m_lastRead holds the
 * last unit and direction, so that a reader can tell when the direction turns. The cursor is set
 * up anew once the adapter's position differs from m_cursorPage.
 */
#include "AccessibilityHandlerQuor.h"

#include <boost/make_shared.hpp>
#include <boost/thread/lock_guard.hpp>

#include "ContentIterator.h"
#include "IBookContent.h"
#include "IReadingOrder.h"
#include "IStructure.h"
#include "PageElementProviderQuor.h"
#include "Paragraph.h"
#include "PositionQuor.h"
#include "QuorDocumentRenderAdapter.h"
#include "render/container/ContainerIterator.h"
#include "interface/TextIterator.h"

namespace Vesk {
namespace Plugin {
namespace {

// The renderer's kind of text content.
constexpr uint32_t kTextKind = 9;
const char kSeparator[] = " ";

// Surrogates (0xD800 to 0xDFFF) and values above 0x10FFFF have no valid UTF-8 form.
uint32_t validCodePoint(uint32_t c) { return c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF) ? 0xFFFD : c; }

std::string utf8Of(std::vector<uint32_t> const &codePoints)
{
    return PageElementProviderQuor::utf8Of(codePoints.data(), codePoints.size());
}

// The word's code points up to the first zero, at most the limit, invalid ones as U+FFFD;
// false when the text cannot be read.
bool readWordText(quor::TextIterator &words, quor::TextWord const &word, size_t limit, std::vector<uint32_t> &out)
{
    // Cleared first, so a word that cannot be read comes out empty.
    out.clear();
    // Filled with zeros, so a word shorter than the limit ends at the first place left unwritten.
    std::vector<uint32_t> buffer(limit + 1, 0);
    if (!words.getWordText(&word, buffer.data(), static_cast<uint32_t>(limit))) return false;
    buffer[limit] = 0;
    for (size_t i = 0; i < limit && buffer[i] != 0; ++i) out.push_back(validCodePoint(buffer[i]));
    return true;
}

// Trims one side only: with atEnd "a b  " becomes "a b", without it the leading separators go.
void stripSeparators(std::string &text, bool atEnd)
{
    if (atEnd) {
        while (!text.empty() && text.back() == kSeparator[0]) text.pop_back();
    } else {
        size_t n = 0;
        while (n < text.size() && text[n] == kSeparator[0]) ++n;
        text.erase(0, n);
    }
}

bool isNull(quor::ContentNodePtr const &node) { return !node || node->isNull(); }

}  // namespace

size_t const AccessibilityHandlerQuor::kMaxWordCodePoints = PageElementProviderQuor::kMaxWordCodePoints;

std::string AccessibilityHandlerQuor::Step::text() const { return utf8Of(codePoints); }

AccessibilityHandlerQuor::AccessibilityHandlerQuor(boost::weak_ptr<QuorDocumentRenderAdapter> adapter)
    : m_adapter(adapter)
{
    // The largest element id marks both pages as not set yet.
    m_cursorPage.elementId = static_cast<uint32_t>(-1);
    m_breakerPage.elementId = static_cast<uint32_t>(-1);
}

AccessibilityHandlerQuor::~AccessibilityHandlerQuor() {}

// Answers an empty string, not a null pointer, when the adapter is gone, the unit is unknown or
// there is no more text.
boost::shared_ptr<std::string> AccessibilityHandlerQuor::getText(unsigned int unit, bool forward)
{
    boost::shared_ptr<std::string> text = boost::make_shared<std::string>();
    boost::shared_ptr<QuorDocumentRenderAdapter> adapter = m_adapter.lock();
    if (!adapter || unit > kCharacter) return text;
    // Held for the whole read, because the cursor moves in several steps. The mutex is recursive,
    // so this thread can take it again further down.
    boost::lock_guard<boost::recursive_mutex> hold(adapter->lock());
    switch (unit) {
    case kPage:
        *text = readPage(*adapter);
        break;
    case kParagraph:
        *text = readParagraph(*adapter, forward);
        break;
    case kLine:
        *text = readLine(*adapter, forward);
        break;
    case kWord: {
        // Set before the step, since stepWord may put it back to kNothing on a new page or when
        // the end is met twice running.
        m_lastRead = forward ? kWordForward : kWordBackward;
        Step step;
        if (stepWord(*adapter, forward, step)) *text = step.text();
        break;
    }
    default:
        *text = readCharacter(*adapter, forward);
        break;
    }
    return text;
}

// Moves to a neighbouring word for readCharacter. After a turn the first step gives the word just
// left: with "ab cd" read up to d, the cursor is behind "cd", so a step back yields "cd" again and
// a second one "ab". Without hadWord, a position left over from before the end of the text could
// cause a needless second step.
void AccessibilityHandlerQuor::stepCharacterWord(QuorDocumentRenderAdapter &adapter, bool forward)
{
    std::pair<uint64_t, size_t> const left = m_currentWordAt;
    bool const hadWord = !m_currentWord.empty();
    Step step;
    if (stepWord(adapter, forward, step) && hadWord && m_currentWordAt == left) stepWord(adapter, forward, step);
}

// Goes to the next text node in the direction and reads all its words at once, passing over nodes
// without any. On success there is at least one word and the cursor stands at the side the reading
// comes from.
bool AccessibilityHandlerQuor::enterNode(bool forward)
{
    for (;;) {
        m_textNode = forward ? m_pageIterator->nextOfKind(kTextKind) : m_pageIterator->previousOfKind(kTextKind);
        // m_nodeWords still holds the previous node's words here, so stepWord looks at m_textNode
        // before it uses them.
        if (isNull(m_textNode)) return false;
        std::shared_ptr<quor::TextIterator> iterator = m_textNode->createTextIterator();
        if (!iterator) continue;
        std::unique_ptr<NodeWords> words(new NodeWords);
        quor::TextWord word;
        while (iterator->nextWord(&word)) {
            // Added before its text is read: an unreadable word stays as an empty one and keeps
            // its line flags and position id.
            words->words.push_back(NodeWords::Word{word, std::vector<uint32_t>()});
            readWordText(*iterator, word, kMaxWordCodePoints, words->words.back().codePoints);
        }
        if (words->words.empty()) continue;
        // The cursor lies between words: 0 is before the first, the word count is behind the last.
        words->cursor = forward ? 0 : words->words.size();
        // A new number for each node entered, so that equal word indexes in different nodes are
        // not taken for the same word.
        words->serial = ++m_nodeSerial;
        m_nodeWords = std::move(words);
        return true;
    }
}

// Takes one word in the direction and makes it the current word; the other readers reach the text
// through it. False means there is no page iterator or no further text that way.
bool AccessibilityHandlerQuor::stepWord(QuorDocumentRenderAdapter &adapter, bool forward, Step &out)
{
    quorsdk::Position const current = adapter.getCurrentPosition();
    // The page has changed, or this is the first use: the old node, the direction and the
    // paragraph no longer apply.
    if (!m_pageIterator || current != m_cursorPage) {
        m_textNode.reset();
        m_nodeWords.reset();
        m_pageIterator = adapter.getPageContainerIterator();
        if (!m_pageIterator) return false;
        m_cursorPage = current;
        m_lastRead = kNothing;
        m_paragraphKey = 0;
        // Before the first word of the page's first text.
        enterNode(true);
    }

    // Back from the end of the text (or its start): the last node in the direction again.
    if (isNull(m_textNode)) enterNode(forward);

    NodeWords::Word const *word = nullptr;
    NodeWords *words = m_textNode && !m_textNode->isNull() ? m_nodeWords.get() : nullptr;
    // Forward takes the word at the cursor and then moves, backward moves and then takes. With the
    // cursor at 2 of 3 words, forward gives index 2 and backward index 1, so turning round repeats
    // a word.
    if (words && forward && words->cursor < words->words.size()) word = &words->words[words->cursor++];
    if (words && !forward && words->cursor > 0) word = &words->words[--words->cursor];
    if (!word) {
        if (!enterNode(forward)) {
            // Line and paragraph reading lose their direction at the first end, words and
            // characters only at a second one in a row. The range test needs the line and
            // paragraph values to stay together in the enum.
            if (m_atEnd || (m_lastRead >= kLineForward && m_lastRead <= kParagraphBackward)) m_lastRead = kNothing;
            m_atEnd = true;
            m_currentWord.clear();
            return false;
        }
        words = m_nodeWords.get();
        // No bounds check is needed, as enterNode succeeded and left the cursor on the right side.
        word = forward ? &words->words[words->cursor++] : &words->words[--words->cursor];
    }
    m_atEnd = false;
    out.codePoints = word->codePoints;
    out.firstOnLine = (word->record.flags & quor::TextWord::kFirstOnLine) != 0;
    out.lastOnLine = (word->record.flags & quor::TextWord::kLastOnLine) != 0;
    out.key = static_cast<uint32_t>(word->record.positionId);
    m_currentWord = out.codePoints;
    // The index comes from the word's address because the cursor has already moved.
    m_currentWordAt = std::make_pair(words->serial, static_cast<size_t>(word - words->words.data()));
    // No character of the new word is chosen yet; readCharacter sets the index itself after a
    // step.
    m_characterIndex = -2;
    return true;
}

// Joins words in reading order whatever the direction. The line modes stop on the word that
// carries the edge flag; the paragraph mode notices the edge only at the first word beyond it and
// must step back. Empty words add no separator.
std::string AccessibilityHandlerQuor::gatherWords(QuorDocumentRenderAdapter &adapter, bool forward, Gather mode)
{
    std::string text;
    bool reported = false;
    uint32_t lastKey = 0;
    for (;;) {
        Step step;
        bool const got = stepWord(adapter, forward, step);
        std::string const word = got ? step.text() : std::string();
        if (mode == kToLineStart) {
            if (!got) break;
            // The separator behind the last word stays, so that readLine can put its own word
            // straight after: "a b " and "c".
            text = word + (word.empty() ? "" : kSeparator) + text;
            if (step.firstOnLine) break;
        } else if (mode == kToLineEnd) {
            if (!got) break;
            text += word;
            if (!step.lastOnLine && !word.empty()) text += kSeparator;
            if (step.lastOnLine) break;
        } else {
            if (got) {
                reported = true;
                lastKey = step.key;
            }
            // The word beyond the edge has been taken already. One step the other way returns the
            // same word and leaves the cursor between the two paragraphs.
            if (got && step.key != m_paragraphKey) {
                // Back to the paragraph's side of its edge.
                Step back;
                if (stepWord(adapter, !forward, back)) lastKey = back.key;
                stripSeparators(text, forward);
                break;
            }
            if (!got) {
                stripSeparators(text, forward);
                break;
            }
            if (forward) {
                text += word;
                if (!word.empty()) text += kSeparator;
            } else {
                text = word + (!word.empty() && !text.empty() ? kSeparator : "") + text;
            }
        }
    }
    // Holds the neighbour's key after an edge: with keys 5, 5, 7 read forward, the step onto 7 and
    // back leaves 7.
    if (mode == kWholeParagraph && reported) m_paragraphKey = lastKey;
    return text;
}

// Walks the page with an iterator of its own and leaves the word cursor where it is. A word that
// cannot be read becomes a line break.
std::string AccessibilityHandlerQuor::readPage(QuorDocumentRenderAdapter &adapter)
{
    std::shared_ptr<quor::ContainerIterator> containers = adapter.getPageContainerIterator();
    if (!containers) return std::string();
    std::string text;
    for (quor::ContentNodePtr node = containers->nextOfKind(kTextKind); !isNull(node); node = containers->next()) {
        std::shared_ptr<quor::TextIterator> words = node->createTextIterator();
        if (!words) continue;
        quor::TextWord word;
        std::vector<uint32_t> codePoints;
        while (words->nextWord(&word)) {
            if (readWordText(*words, word, kMaxWordCodePoints, codePoints))
                text += utf8Of(codePoints) + kSeparator;
            else
                text += '\n';
        }
    }
    // Not a line, paragraph or character value, so the next such read does not treat itself as a
    // continuation.
    m_lastRead = kWholePage;
    return text;
}

std::string AccessibilityHandlerQuor::readParagraph(QuorDocumentRenderAdapter &adapter, bool forward)
{
    if ((forward && m_lastRead == kParagraphBackward) || (!forward && m_lastRead == kParagraphForward))
        gatherWords(adapter, forward, kWholeParagraph);
    Step step;
    if (!stepWord(adapter, forward, step)) return std::string();
    std::string word = step.text();
    uint32_t key = step.key;
    // 0 means that no paragraph is known yet, as on a new page. An equal key means the cursor may
    // be anywhere inside the paragraph.
    if (m_paragraphKey == 0 || m_paragraphKey == step.key) {
        // Inside the paragraph: back to its start in the direction, then read it whole.
        Step back;
        if (stepWord(adapter, !forward, back)) {
            key = back.key;
            m_paragraphKey = back.key;
        }
        gatherWords(adapter, !forward, kWholeParagraph);
        // The word is read again with the whole paragraph and would otherwise appear twice.
        word.clear();
    }
    // Needed again because gatherWords has just set the key to that of the neighbouring paragraph,
    // and the next call would stop at its first word.
    m_paragraphKey = key;
    std::string text;
    if (forward) {
        text = word + (word.empty() ? "" : kSeparator) + gatherWords(adapter, true, kWholeParagraph);
        m_lastRead = kParagraphForward;
    } else {
        // Outside the branch above, the word already taken is not met again, so it is joined on
        // here; going backward it is the paragraph's last.
        std::string const tail = (word.empty() ? "" : kSeparator) + word;
        text = gatherWords(adapter, false, kWholeParagraph) + tail;
        m_lastRead = kParagraphBackward;
    }
    stripSeparators(text, forward);
    return text;
}

std::string AccessibilityHandlerQuor::readLine(QuorDocumentRenderAdapter &adapter, bool forward)
{
    // After a turn the cursor stands at the near edge of the line read last. Passing over that
    // line first makes the read below give the one beyond it.
    if (forward && m_lastRead == kLineBackward) gatherWords(adapter, true, kToLineEnd);
    if (!forward && m_lastRead == kLineForward) gatherWords(adapter, false, kToLineStart);
    Step step;
    if (!stepWord(adapter, forward, step)) return std::string();
    std::string text;
    // The word opens the line in this direction, so only the rest has to be gathered.
    if (forward ? step.firstOnLine : step.lastOnLine) {
        text = step.text();
        if (forward && !step.lastOnLine) text += kSeparator + gatherWords(adapter, true, kToLineEnd);
        if (!forward && !step.firstOnLine) text = gatherWords(adapter, false, kToLineStart) + text;
    } else {
        // Inside a line: back over the word to the line's edge, then the whole line.
        gatherWords(adapter, !forward, forward ? kToLineStart : kToLineEnd);
        // For "a b c" with the cursor behind a, the forward step took b; going back over b and a
        // reaches the start, and the whole line is read from there.
        text = gatherWords(adapter, forward, forward ? kToLineEnd : kToLineStart);
        stripSeparators(text, true);
    }
    m_lastRead = forward ? kLineForward : kLineBackward;
    // Equal flags, a one-word line or a start in mid-line, leave no direction behind, so the next
    // call passes over no line first.
    if (step.firstOnLine == step.lastOnLine) m_lastRead = kNothing;
    return text;
}

// Between calls m_characterIndex already points at the next character in the direction last read,
// and may lie just outside the word.
std::string AccessibilityHandlerQuor::readCharacter(QuorDocumentRenderAdapter &adapter, bool forward)
{
    Step step;
    // Signed, because it is compared with an index that can be negative.
    auto wordLength = [this] { return static_cast<int>(m_currentWord.size()); };
    if (m_lastRead != kCharacterForward && m_lastRead != kCharacterBackward) {
        stepWord(adapter, forward, step);
        if (m_currentWord.empty()) return std::string();
        m_characterIndex = forward ? 0 : wordLength() - 1;
    }
    // Evaluated after the step above, which has brought m_cursorPage up to date, so a fresh page
    // is not stepped into twice.
    bool const turned = adapter.getCurrentPosition() != m_cursorPage;
    if (forward) {
        // Undoes the move made in advance: in "abc", reading b backward leaves the index at 0, and
        // the next character forward is c at 2.
        if (m_lastRead == kCharacterBackward) m_characterIndex += 2;
        if (m_characterIndex > wordLength() - 1 || turned) {
            stepCharacterWord(adapter, true);
            m_characterIndex = 0;
        }
    } else {
        if (m_lastRead == kCharacterForward) m_characterIndex -= 2;
        if (m_characterIndex < 0 || turned) {
            stepCharacterWord(adapter, false);
            m_characterIndex = wordLength() - 1;
        }
    }
    // An empty word or the end of the text: one more step is tried before giving up.
    if (m_currentWord.empty()) {
        stepWord(adapter, forward, step);
        if (m_currentWord.empty()) return std::string();
        m_characterIndex = forward ? 0 : wordLength() - 1;
    }
    if (m_characterIndex < 0 || m_characterIndex >= wordLength()) return std::string();
    m_lastRead = forward ? kCharacterForward : kCharacterBackward;
    // One whole code point per call.
    std::vector<uint32_t> const character(1, m_currentWord[static_cast<size_t>(m_characterIndex)]);
    m_characterIndex += forward ? 1 : -1;
    return utf8Of(character);
}

// The list is kept until the page's first position changes. The reference is to the member itself,
// so a later call may replace its content.
std::vector<Core::SpeechBreaker> &AccessibilityHandlerQuor::getSpeechBreakers()
{
    boost::shared_ptr<QuorDocumentRenderAdapter> adapter = m_adapter.lock();
    if (!adapter) {
        m_breakers.clear();
        m_breakersValid = false;
        return m_breakers;
    }
    quorsdk::Position const first = adapter->getCurrentPosition();
    if (m_breakersValid && first == m_breakerPage) return m_breakers;
    m_breakerPage = first;
    m_breakers.clear();
    // Set before the lookups: if one of them fails, the empty list stays in force for this page
    // and is not tried again.
    m_breakersValid = true;

    quorsdk::SharedPtr<quorsdk::IDigitalBook> book = adapter->getBook();
    quorsdk::SharedPtr<quorsdk::IBookContent> content;
    quorsdk::SharedPtr<quorsdk::IReadingOrder> order;
    quorsdk::SharedPtr<quorsdk::IContentIterator> contents;
    // Each call supplies what the next one needs, so the order matters and the first failure ends
    // the chain.
    if (!book || book->getBookContent(content) != 0 || !content || content->getDefaultReadingOrder(order) != 0 ||
        !order || quorsdk::ContentIterator::createForReadingOrder(book.get(), order, contents) != 0 || !contents)
        return m_breakers;
    collectSpeechBreakers(*contents, *book, first, adapter->getLastVisiblePosition());
    return m_breakers;
}

// Walks the content from the page's first element. With a page from 100 to 200 and paragraphs at
// 80, 100, 150, 210 and 250, the list gets 150 and 210.
void AccessibilityHandlerQuor::collectSpeechBreakers(quorsdk::IContentIterator &contents, quorsdk::IDigitalBook &book,
                                                     quorsdk::Position const &first, quorsdk::Position const &last)
{
    if (contents.seek(static_cast<int32_t>(first.elementId)) != 0) return;
    PositionQuor const from(first, book);
    PositionQuor const to(last, book);
    for (;;) {
        if (quorsdk::SharedPtr<quorsdk::IStructure> structure = contents.current()) {
            for (quorsdk::SharedPtr<quorsdk::__Paragraph> const &piece : structure->getParagraphs()) {
                if (!piece) continue;
                quorsdk::Position start;
                start.elementId = static_cast<uint32_t>(structure->getId());
                start.value.kind = quorsdk::PositionValue::kOffset;
                start.value.tagged.setWord(static_cast<uint32_t>(piece->start));
                PositionQuor const at(start, book);
                // Strictly after the page's start, so a paragraph that begins exactly there adds
                // no breaker.
                if (at > from) m_breakers.push_back(Core::SpeechBreaker(Core::SpeechBreaker::eBreak, at));
                // The first breaker past the page stays.
                if (to < at) return;
            }
        }
        if (!contents.hasNext() || !contents.next()) return;
    }
}

}  // namespace Plugin
}  // namespace Vesk
