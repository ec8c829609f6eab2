// Word iteration: the word-iterator interface and the iterator that splits the paragraphs of
// one structure with an ICU word break iterator (or, for structures that mark their words,
// takes the marked words), one paragraph at a time.
#ifndef QUORSDK_ICUWORDITERATOR_H
#define QUORSDK_ICUWORDITERATOR_H

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "IStructure.h"
#include "Paragraph.h"
#include "Position.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "SharedUnicodeBuf.h"
#include "Word.h"

namespace quorsdk {

class IDigitalBook;

typedef Vector<SharedPtr<IWord>> IWordVector;

// Results: 0 success, 1 bad argument or nowhere to move, 9 no further word, 10 failed seek,
// 15 not provided by this iterator.
class QUORSDK_API IWordIterator {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IWordIterator() {}
    virtual int hasNext(bool &out) = 0;
    // Appends up to count words: 1 for a count below 1, 9 when not one word could be read.
    virtual int nextWords(int32_t count, IWordVector &out) = 0;
    virtual int next(SharedPtr<IWord> &out) = 0;
    virtual int hasPrevious(bool &out) = 0;
    // Appends nearest first.
    virtual int previousWords(int32_t count, IWordVector &out) = 0;
    virtual int previous(SharedPtr<IWord> &out) = 0;
    virtual int seek(Position position) = 0;
    // The text from start to end inclusive, structures joined by the separator.
    virtual int getText(Position start, Position end, const SharedUnicodeBuf &separator,
                        SharedPtr<SharedUnicodeBuf> &out) = 0;
    // As above with one space between structures.
    virtual int getText(Position start, Position end, SharedPtr<SharedUnicodeBuf> &out) = 0;
    virtual int moveToFirst() = 0;
    virtual int moveToLast() = 0;

protected:
    // nextWords and previousWords over one step (next or previous).
    int stepWords(int32_t count, IWordVector &out, int (IWordIterator::*step)(SharedPtr<IWord> &))
    {
        if (count < 1)
            return 1;
        for (int32_t k = 0; k < count; ++k) {
            SharedPtr<IWord> word;
            if ((this->*step)(word) != 0)
                return k == 0 ? 9 : 0;
            out.push_back(word);
        }
        return 0;
    }
};

// (paragraph index, word index) inside the attached structure.
typedef std::pair<int32_t, int32_t> WordLocation;

class QUORSDK_API ICUWordIterator : public IWordIterator {
public:
    enum Mode { kICUMode = 0, kWordModelMode = 1 };

    // 17 for flags 1 and 2 together, without a book, its content or document data, or when
    // ICU fails. The break iterator follows the book's language ("en" when it has none).
    static int create(IDigitalBook *book, int32_t flags, SharedPtr<ICUWordIterator> &out);
    ~ICUWordIterator() override;
    ICUWordIterator(const ICUWordIterator &) = delete;
    ICUWordIterator &operator=(const ICUWordIterator &) = delete;

    int hasNext(bool &out) override;
    int nextWords(int32_t count, IWordVector &out) override;
    int next(SharedPtr<IWord> &out) override;
    int hasPrevious(bool &out) override;
    int previousWords(int32_t count, IWordVector &out) override;
    int previous(SharedPtr<IWord> &out) override;
    // A position of the attached structure: the word that holds or follows the offset is
    // next. 1 for another structure, a kind-2 or unusable value, or an offset past the text.
    int seek(Position position) override;
    // 15: ranges are read through the document iterator.
    int getText(Position start, Position end, const SharedUnicodeBuf &separator,
                SharedPtr<SharedUnicodeBuf> &out) override;
    int getText(Position start, Position end, SharedPtr<SharedUnicodeBuf> &out) override;
    int moveToFirst() override;
    int moveToLast() override;

    // Attaches a structure, before its first word or after its last. The carried word is
    // joined to the first word of the first paragraph. 0.
    int setStructure(const SharedPtr<IStructure> &structure, bool atStart, const SharedPtr<Word> &carried);
    // Attaches a structure at a location; 1 when the location lies outside it.
    int setStructureAt(const SharedPtr<IStructure> &structure, const WordLocation &location,
                       const SharedPtr<Word> &carried);
    int getLocation(WordLocation &out) const;
    // The word that ends the structure with a hyphen continuing into the next one (the
    // carried word joined when the structure is one paragraph): 0, or 13.
    int getTrailingHyphenatedWord(const SharedPtr<IStructure> &structure, const SharedPtr<Word> &carried,
                                  SharedPtr<Word> &out);
    // Flag 4 is set and the structure has alt_text.
    bool hasAltText(const SharedPtr<IStructure> &structure) const;

    int32_t getFlags() const { return m_flags; }
    int getMode() const { return m_mode; }
    int32_t getCurrentStructureId() const { return m_currentStructureId; }
    // The language text the break iterator was made for.
    const std::string &getLanguage() const { return m_language; }

private:
    ICUWordIterator(IDigitalBook *book, int32_t flags);
    int initialize();
    ParagraphVector paragraphsOf(const SharedPtr<IStructure> &structure) const;
    int modeOf(const SharedPtr<IStructure> &structure) const;
    void attach(const SharedPtr<IStructure> &structure, const SharedPtr<Word> &carried);
    int loadParagraph(std::size_t index);
    void split(__Paragraph &paragraph, uint32_t structureId, int mode, bool lastParagraph,
               const SharedPtr<Word> &carried, WordVector &words, WordBoundaries &boundaries);

    IDigitalBook *m_book;
    int32_t m_currentStructureId;
    bool m_usesOffsets;
    int32_t m_flags;
    std::size_t m_currentParagraph;
    std::size_t m_cursor;
    ParagraphVector m_paragraphs;
    WordBoundaries m_boundaries;
    WordVector m_words;
    BreakIteratorFactory m_breakIteratorFactory;
    std::unique_ptr<icu::BreakIterator> m_breakIterator;
    SharedPtr<Word> m_carriedWord;
    int m_mode;
    std::string m_language;
};

QUORSDK_API int createICUWordIterator(IDigitalBook *book, int32_t flags, SharedPtr<ICUWordIterator> &out);

// Splits a paragraph into the style events its structure marks as words (model word):
// offsets and lengths count characters from the paragraph start. The lists are replaced.
QUORSDK_API void splitMarkedWords(__Paragraph &paragraph, uint32_t structureId, int32_t flags, bool lastParagraph,
                                  const SharedPtr<Word> &carriedWord, WordVector &words,
                                  WordBoundaries &boundaries);

}  // namespace quorsdk

#endif
