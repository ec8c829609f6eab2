// The framework's word iterator over an SDK word iterator: every operation forwards to the
// SDK cursor, and each word that comes back becomes a framework word with adapter positions.
// No locks: use one iterator from one thread at a time.
#ifndef QUORADAPTER_WORDITERATORQUOR_H
#define QUORADAPTER_WORDITERATORQUOR_H

#include <boost/shared_ptr.hpp>

#include <Vesk/Types/WordIterator.h>

#include "ICUWordIterator.h"
#include "IDigitalBook.h"
#include "SharedPtr.h"

namespace Vesk {
namespace Plugin {

class WordIteratorQuor : public Types::WordIterator {
public:
    WordIteratorQuor(quorsdk::SharedPtr<quorsdk::IWordIterator> words, quorsdk::SharedPtr<quorsdk::IDigitalBook> book);
    ~WordIteratorQuor() override;

    WordIteratorQuor(const WordIteratorQuor &) = delete;
    WordIteratorQuor &operator=(const WordIteratorQuor &) = delete;

    // True when the SDK moved.
    bool moveToFirst() override;
    // To the end, then one word back, so that the last word comes next.
    bool moveToLast() override;
    // False also when the SDK call fails.
    bool hasNext() override;
    // Null, after a line on standard output, when the SDK gives no word (past the end) or a
    // word it cannot describe.
    boost::shared_ptr<Types::Word> next() override;
    bool hasPrevious() override;
    boost::shared_ptr<Types::Word> previous() override;
    // True when the SDK found the position.
    bool seek(Types::Position const &position) override;
    // False for null, without asking the SDK.
    bool seek(boost::shared_ptr<Types::Position> position);

private:
    typedef int (quorsdk::IWordIterator::*Step)(quorsdk::SharedPtr<quorsdk::IWord> &);
    boost::shared_ptr<Types::Word> step(Step step, const char *failure);

    quorsdk::SharedPtr<quorsdk::IWordIterator> m_words;
    quorsdk::SharedPtr<quorsdk::IDigitalBook> m_book;
};

}  // namespace Plugin
}  // namespace Vesk

#endif
