// Walks the words of a book in reading order, forward and backward, across every text
// structure of one reading order; a word hyphenated across structures comes out once,
// joined. It also copies the text between two positions.
#ifndef QUORSDK_DOCUMENTWORDITERATOR_H
#define QUORSDK_DOCUMENTWORDITERATOR_H

#include <cstdint>

#include "ContentIterator.h"
#include "ICUWordIterator.h"
#include "IReadingOrder.h"

namespace quorsdk {

class IDigitalBook;

class QUORSDK_API DocumentWordIterator : public IWordIterator {
public:
    // Over the content iterator (standing on the structure to start at): 0, or 17 when a
    // piece is missing or the inner iterator cannot be made.
    static int create(IDigitalBook *book, const SharedPtr<IReadingOrder> &order,
                      const SharedPtr<IContentIterator> &contentIterator, int32_t flags,
                      SharedPtr<IWordIterator> &out);

    int hasNext(bool &out) override;
    int nextWords(int32_t count, IWordVector &out) override;
    int next(SharedPtr<IWord> &out) override;
    int hasPrevious(bool &out) override;
    int previousWords(int32_t count, IWordVector &out) override;
    int previous(SharedPtr<IWord> &out) override;
    // 0; 10 when the structure or the place in it cannot be reached (the iterator stays
    // where it was); a position conversion's code.
    int seek(Position position) override;
    // 1 for a range that does not convert, runs backwards or holds no text.
    int getText(Position start, Position end, const SharedUnicodeBuf &separator,
                SharedPtr<SharedUnicodeBuf> &out) override;
    int getText(Position start, Position end, SharedPtr<SharedUnicodeBuf> &out) override;
    int moveToFirst() override;
    int moveToLast() override;

private:
    DocumentWordIterator(IDigitalBook *book, const SharedPtr<IReadingOrder> &order);

    int32_t currentId();
    bool isTextStructure(const SharedPtr<IStructure> &structure);
    // Whether the content iterator reached exactly that structure.
    bool seekTo(int32_t structureId);
    // Looks for the nearest text structure ahead (forward or back). With move, remembers it
    // and stays put; without, stands on it and remembers the structure left.
    bool findTextStructure(bool forward, bool move);
    int computeCarriedWord(SharedPtr<Word> &out);
    int loadCurrentStructure(bool atStart);
    int loadStructureAt(int32_t structureId, const WordLocation &location);
    bool nextStructureContinuesWord();
    bool isRemapped(const SharedPtr<IStructure> &structure);
    int remap(Position &position);
    int appendStructureText(const Position &start, const Position &end, SharedUnicodeBuf &buffer);

    IDigitalBook *m_book;
    SharedPtr<IReadingOrder> m_readingOrder;
    SharedPtr<IContentIterator> m_contentIterator;
    SharedPtr<ICUWordIterator> m_wordIterator;
    int32_t m_previousStructureId;
    int32_t m_nextStructureId;
};

// Over a reading order of the book: 0, or 17.
QUORSDK_API int createDocumentWordIterator(IDigitalBook *book, const SharedPtr<IReadingOrder> &order,
                                           int32_t flags, SharedPtr<IWordIterator> &out);

}  // namespace quorsdk

#endif
