// Words of a structure's text and the ICU pieces that split it: the word, the soft-hyphen
// filter for word texts, word break iterators by locale and the ISO 639-1 language table.
#ifndef QUORSDK_WORD_H
#define QUORSDK_WORD_H

#include <cstdint>
#include <string>
#include <utility>

#include <unicode/brkiter.h>

#include "Position.h"
#include "SDKExport.h"
#include "SDKMemory.h"
#include "SharedPtr.h"
#include "SharedUnicodeBuf.h"

namespace quorsdk {

class QUORSDK_API IWord {
public:
    QUORSDK_DECLARE_ALLOCATION
    virtual ~IWord() {}
    // The word's own buffer, shared; 0.
    virtual int getText(SharedPtr<SharedUnicodeBuf> &out) = 0;
    virtual int getStartPosition(Position &out) = 0;
    virtual int getEndPosition(Position &out) = 0;
    virtual bool isPrecededBySpace() = 0;
};

// A word's characters (soft hyphens removed) and the positions of its first and last
// character: the structure's id and the paragraph's start plus a code-point index.
class QUORSDK_API Word : public IWord {
public:
    explicit Word(const SharedPtr<SharedUnicodeBuf> &text);

    int getText(SharedPtr<SharedUnicodeBuf> &out) override;
    int getStartPosition(Position &out) override;
    int getEndPosition(Position &out) override;
    bool isPrecededBySpace() override { return m_precededBySpace; }
    // The word ends with a hyphen that continues it in the next structure.
    bool continuesAfter() const { return m_continuesAfter; }

    void setStart(const Position &p) { m_start = p; }
    void setEnd(const Position &p) { m_end = p; }
    void setPrecededBySpace(bool b) { m_precededBySpace = b; }
    void setContinuesAfter(bool b) { m_continuesAfter = b; }

private:
    SharedPtr<SharedUnicodeBuf> m_text;
    Position m_start;
    Position m_end;
    bool m_precededBySpace;
    bool m_continuesAfter;
};

typedef Vector<SharedPtr<Word>> WordVector;
// UTF-16 indices of a word's first and last code unit in its paragraph.
typedef Vector<std::pair<int32_t, int32_t>> WordBoundaries;

// Word-iterator option bits.
enum WordFlags { kWordPlain = 1, kWordJoinPunctuation = 2, kWordAltText = 4 };

// Appends UTF-8 bytes with every U+00AD left out.
QUORSDK_API void appendWithoutSoftHyphens(SharedUnicodeBuf &buffer, const unsigned char *bytes, int32_t length);

// The language used when a book names none: "en".
QUORSDK_API const std::string &defaultLanguageText();

// Creates word break iterators; holds no state.
class QUORSDK_API BreakIteratorFactory {
public:
    // A word break iterator for the locale (a language code or a locale id, "_" or "-"; the
    // default language when empty); success is in status. 0.
    int createWordBreakIterator(const std::string &locale, icu::BreakIterator *&out, UErrorCode &status) const;
    // 1-based position of a two-letter code in the table: 0, or 16 with index unchanged.
    static int languageIndexForCode(const std::string &code, int32_t &index);
    // A word break iterator for the language at a 1-based table position (the default
    // language outside the table). 0.
    int createWordBreakIteratorForLanguage(icu::BreakIterator *&out, int32_t index, UErrorCode &status) const;
};

// Splits one paragraph's UTF-8 text into words with the break iterator. Positions are
// (structureId, base + code-point index); boundaries are UTF-16. A carried word is joined to
// the paragraph's first word. lastParagraph lets a final joining hyphen mark the word as
// continuing. The lists are replaced.
QUORSDK_API void splitParagraphWords(icu::BreakIterator &breakIterator, const unsigned char *utf8, int32_t length,
                                     uint32_t structureId, int32_t base, int32_t flags, bool lastParagraph,
                                     const SharedPtr<Word> &carriedWord, WordVector &words, WordBoundaries &boundaries);

}  // namespace quorsdk

#endif
