/*
 * Walks a book's words by forwarding each move to an SDK cursor, whose calls answer 0 for success,
 * and rebuilds the words that come back as framework words. Both directions share one stepping
 * routine, which gathers the word's two positions and its text before it builds anything, so a
 * caller gets a complete word or null. The book turns SDK positions into adapter positions and
 * back; without it words carry default positions and seeking fails. Without an SDK cursor every
 * move and question answers false or null.
 */
#include "WordIteratorQuor.h"

#include <cstdio>
#include <string>

#include <boost/make_shared.hpp>

#include "PositionQuor.h"
#include "SharedUnicodeBuf.h"
#include "Word.h"

namespace Vesk {
namespace Plugin {
namespace {

boost::shared_ptr<Types::Position> adapted(quorsdk::Position const &position,
                                           quorsdk::SharedPtr<quorsdk::IDigitalBook> const &book)
{
    if (!book) return boost::make_shared<Types::Position>();
    return boost::make_shared<PositionQuor>(position, *book);
}

// The bytes the text object designates, or false when its range does not lie inside its
// buffer (nothing is read then).
bool copyText(quorsdk::SharedUnicodeBuf const &text, std::string &out)
{
    if (text.getLength() < 0) return false;
    // An empty text is answered before the buffer is asked for, so it needs none.
    if (text.getLength() == 0) {
        out.clear();
        return true;
    }
    const quorsdk::SharedPtr<quorsdk::UnicodeBytes> &buffer = text.getBuffer();
    if (!buffer) return false;
    uint64_t const end = static_cast<uint64_t>(text.getOffset()) + static_cast<uint64_t>(text.getLength());
    // An end equal to the size still fits: offset 6 with length 4 needs a buffer of at least 10
    // bytes.
    if (end > buffer->size()) return false;
    out.assign(reinterpret_cast<const char *>(buffer->data()) + text.getOffset(), static_cast<size_t>(text.getLength()));
    return true;
}

}  // namespace

WordIteratorQuor::WordIteratorQuor(quorsdk::SharedPtr<quorsdk::IWordIterator> words,
                                   quorsdk::SharedPtr<quorsdk::IDigitalBook> book)
    : m_words(words), m_book(book)
{
}

WordIteratorQuor::~WordIteratorQuor() {}

bool WordIteratorQuor::moveToFirst() { return m_words && m_words->moveToFirst() == 0; }

bool WordIteratorQuor::moveToLast()
{
    if (!m_words) return false;
    bool const moved = m_words->moveToLast() == 0;
    // Only the cursor's move matters here, so the word is dropped. A step back that fails still
    // leaves the answer true, since that reports the SDK's move alone.
    if (hasPrevious()) previous();
    return moved;
}

bool WordIteratorQuor::hasNext()
{
    bool answer = false;
    return m_words && m_words->hasNext(answer) == 0 && answer;
}

bool WordIteratorQuor::hasPrevious()
{
    bool answer = false;
    return m_words && m_words->hasPrevious(answer) == 0 && answer;
}

boost::shared_ptr<Types::Word> WordIteratorQuor::step(Step stepWord, const char *failure)
{
    quorsdk::SharedPtr<quorsdk::IWord> word;
    quorsdk::Position start, end;
    quorsdk::SharedPtr<quorsdk::SharedUnicodeBuf> text;
    boost::shared_ptr<std::string> copied = boost::make_shared<std::string>();
    // The order matters: each check guards the ones after it, so the word and the text are
    // dereferenced only once they are known to be there. When the SDK has stepped and a later
    // check fails, the cursor is not moved back.
    if (!m_words || (m_words.get()->*stepWord)(word) != 0 || !word || word->getStartPosition(start) != 0 ||
        word->getEndPosition(end) != 0 || word->getText(text) != 0 || !text || !copyText(*text, *copied)) {
        std::printf("ERROR:  %s\n", failure);
        std::fflush(stdout);
        return boost::shared_ptr<Types::Word>();
    }
    return boost::make_shared<Types::Word>(adapted(start, m_book), adapted(end, m_book), copied,
                                           word->isPrecededBySpace());
}

boost::shared_ptr<Types::Word> WordIteratorQuor::next()
{
    return step(&quorsdk::IWordIterator::next, "WordIteratorQuor::next() fails.");
}

boost::shared_ptr<Types::Word> WordIteratorQuor::previous()
{
    return step(&quorsdk::IWordIterator::previous, "WordIteratorQuor::previous() fails.");
}

bool WordIteratorQuor::seek(Types::Position const &position)
{
    if (!m_words || !m_book) return false;
    return m_words->seek(PositionQuor::createQuorPositionFromVeskPosition(position, *m_book)) == 0;
}

bool WordIteratorQuor::seek(boost::shared_ptr<Types::Position> position)
{
    if (!position) return false;
    return seek(*position);
}

}  // namespace Plugin
}  // namespace Vesk
